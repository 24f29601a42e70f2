// The application object: a last line of the default error display for
// exceptions that escape an event handler not wrapped by RunHandler.
#pragma once

#include <QApplication>

namespace duz::ui {

class TDuzApplication : public QApplication {
  Q_OBJECT
 public:
  TDuzApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Font substitutes for the faces the windows name (Tahoma, Segoe UI) on
// systems without them, and the application-wide defaults.
void InstallUiDefaults();

}  // namespace duz::ui
