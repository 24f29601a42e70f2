#include "app/ui/fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace duz::ui {
namespace {

bool Installed(const QString& family) {
  return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

}  // namespace

QFont UiFont(const QString& family, int pointSize, bool bold) {
  QFont f(family, pointSize);
  f.setBold(bold);
  // The common stand-ins (DejaVu, Liberation) are wider than Tahoma and
  // Segoe UI: their condensed cut, narrowed a little more, gives about the
  // designed text widths.
  if (!Installed(family)) f.setStretch(82);
  return f;
}

void InstallFontSubstitutes() {
  const QStringList candidates = {QStringLiteral("Tahoma"), QStringLiteral("Segoe UI"),
                                  QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
  for (const QString& face : {QStringLiteral("Tahoma"), QStringLiteral("Segoe UI")}) {
    if (Installed(face)) continue;
    QStringList list;
    for (const QString& c : candidates)
      if (c != face && Installed(c)) list << c;
    QFont::insertSubstitutions(face, list);
  }
}

}  // namespace duz::ui
