/*
 * Maps a skin name to a fixed colour palette and turns that palette into Qt style sheets: one for
 * push buttons, and one for a window's combo boxes, tree views and the frame named
 * Combo_Path_DropDown. Names are matched exactly, letter case included, against the three entries
 * of kSkins. An unknown name gives an empty button sheet and leaves a window's sheet untouched.
 * TSkinController only holds a name, "Blue" until changed; nothing is restyled until ApplyTo is
 * called.
 */
#include "app/ui/skins.h"

#include <QWidget>

namespace duz::ui {
namespace {

// One palette: each field is a CSS colour string substituted, in declaration order from top, into
// the numbered placeholders of the sheets below.
struct Skin {
  const char* name;
  const char* top;       // gradient top
  const char* bottom;    // gradient bottom
  const char* border;
  const char* text;
  const char* hoverTop;
  const char* hoverBottom;
  const char* pressed;
  const char* focus;
};

// Blue: cool blue glass; iMaginary: white and silver; Lilian: soft lilac.
constexpr Skin kSkins[] = {
    {"Blue", "#f2f8ff", "#b9d3f2", "#5f8fcf", "#0f2f5c", "#ffffff", "#cfe2fa", "#9fbfe8", "#2f6fc8"},
    {"iMaginary", "#ffffff", "#dde2e9", "#9aa5b4", "#1f2d3d", "#ffffff", "#e9f1fb", "#cdd5df", "#6b8fbf"},
    {"Lilian", "#fbf7fe", "#dccbeb", "#9c7cbc", "#3a2452", "#ffffff", "#ebdcf6", "#c9b2de", "#7e56a8"},
};

// Linear, case-sensitive search; any other spelling, the empty string included, gives nullptr.
const Skin* Find(const QString& skin) {
  for (const Skin& s : kSkins)
    if (skin == QLatin1String(s.name)) return &s;
  return nullptr;
}

}  // namespace

bool IsKnownSkin(const QString& skin) { return Find(skin) != nullptr; }

// %1 fills both the first and the 0.48 stop, and %2 the 0.52 and last stops, so the gradient
// splits sharply in the middle instead of blending top to bottom. Pressed padding 6+2 keeps the
// normal 4+4 total and moves the label down 2 px. The disabled colours are the same for every
// skin.
QString ButtonSkinStyleSheet(const QString& skin) {
  const Skin* s = Find(skin);
  if (!s) return {};
  return QStringLiteral(
             "QPushButton {"
             " color: %4; border: 1px solid %3; border-radius: 5px; padding: 4px 10px;"
             " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:0.48 %1, stop:0.52 %2, stop:1 %2); }"
             "QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
             " stop:0 %5, stop:1 %6); }"
             "QPushButton:pressed { background: %7; padding-top: 6px; padding-bottom: 2px; }"
             "QPushButton:focus { border: 1px solid %8; }"
             "QPushButton:disabled { color: #8a94a3; border: 1px solid #b8c0cb;"
             " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f2f4f7, stop:1 #dde2e8); }")
      .arg(QLatin1String(s->top), QLatin1String(s->bottom), QLatin1String(s->border),
           QLatin1String(s->text), QLatin1String(s->hoverTop), QLatin1String(s->hoverBottom),
           QLatin1String(s->pressed), QLatin1String(s->focus));
}

// For an unknown name the empty sheet clears any earlier button sheet, while the property still
// records the unknown name.
void SetButtonSkin(QWidget* button, const QString& skin) {
  button->setProperty("skinName", skin);
  button->setStyleSheet(ButtonSkinStyleSheet(skin));
}

TSkinController::TSkinController(QObject* parent) : QObject(parent) {}

void TSkinController::ApplyTo(QWidget* window) const {
  const Skin* s = Find(skin_);
  if (!s) return;
  // Replaces the window's whole style sheet; %1 (border) and %2 (focus) are each used more than
  // once, and the arrow image is set to nothing with zero size.
  window->setStyleSheet(
      QStringLiteral(
          "QComboBox { color: #10253f; background: #ffffff; border: 1px solid %1; border-radius: 3px;"
          " padding: 1px 6px; }"
          "QComboBox:focus { border: 1px solid %2; }"
          "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: top right; width: 20px;"
          " border-left: 1px solid %1; border-top-right-radius: 3px; border-bottom-right-radius: 3px;"
          " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %3, stop:1 %4); }"
          "QComboBox::down-arrow { image: none; width: 0; height: 0; }"
          "QTreeView { background: #ffffff; color: #10253f; selection-background-color: %2;"
          " selection-color: #ffffff; border: none; }"
          "QFrame#Combo_Path_DropDown { background: #ffffff; border: 1px solid %1; }")
          .arg(QLatin1String(s->border), QLatin1String(s->focus), QLatin1String(s->top),
               QLatin1String(s->bottom)));
  // This sheet draws no arrow, so the skin's text colour is stored as the window property
  // skinArrowColor.
  window->setProperty("skinArrowColor", QLatin1String(s->text));
}

}  // namespace duz::ui
