// Fonts of the windows. The designs name Tahoma and Segoe UI; where those
// faces are missing a narrow sans face stands in, so texts keep roughly the
// width their label boxes were sized for.
#pragma once

#include <QFont>
#include <QString>

namespace duz::ui {

QFont UiFont(const QString& family, int pointSize, bool bold = false);
inline QFont Tahoma(int pointSize, bool bold = false) { return UiFont(QStringLiteral("Tahoma"), pointSize, bold); }
inline QFont SegoeUI(int pointSize, bool bold = false) { return UiFont(QStringLiteral("Segoe UI"), pointSize, bold); }

// Registers the stand-ins for missing faces (once, at start).
void InstallFontSubstitutes();

}  // namespace duz::ui
