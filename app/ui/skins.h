// The three button skins ("Blue", "iMaginary", "Lilian") as style sheets,
// and the skin controller that gives the rest of the window the
// application-wide skin.
#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace duz::ui {

// Style sheet for a push button in the named skin; empty for an unknown name.
QString ButtonSkinStyleSheet(const QString& skin);
bool IsKnownSkin(const QString& skin);

// Gives a window's generic controls (edit boxes, drop-downs, scroll bars,
// message boxes) the look of one skin.
class TSkinController : public QObject {
  Q_OBJECT
 public:
  explicit TSkinController(QObject* parent = nullptr);
  QString SkinName() const { return skin_; }
  void SetSkinName(const QString& skin) { skin_ = skin; }
  void ApplyTo(QWidget* window) const;

 private:
  QString skin_ = QStringLiteral("Blue");
};

// Applies `skin` to a button and records it (property "skinName").
void SetButtonSkin(QWidget* button, const QString& skin);

}  // namespace duz::ui
