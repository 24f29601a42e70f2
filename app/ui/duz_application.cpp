/*
 * Sets the application's names and sends every event delivery through RunHandler, so an exception
 * escaping a handler is shown in the error box and the program keeps running.
 */
#include "app/ui/duz_application.h"

#include <QIcon>

#include "app/ui/artwork.h"
#include "app/ui/error_display.h"
#include "app/ui/fonts.h"

namespace duz::ui {

TDuzApplication::TDuzApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QString::fromLatin1(kApplicationTitle));
  setOrganizationName(QStringLiteral("Software VORTALIS"));
}

bool TDuzApplication::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  // When the handler threw, true is returned, so the event counts as handled.
  if (!RunHandler([&] { handled = QApplication::notify(receiver, event); })) return true;
  return handled;
}

void InstallUiDefaults() {
  InstallFontSubstitutes();
  QApplication::setFont(Tahoma(8));
  QApplication::setWindowIcon(QIcon(Emblem(64)));
}

}  // namespace duz::ui
