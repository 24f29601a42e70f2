// The program's dialogs: standard message boxes with French buttons, an
// input box, the engines' own password forms (the SQL engine's and the
// configuration store's, chosen by their captions; any other caption gets a
// plain password box) and the engines' progress window.
// Texts arrive in Windows-1252.
#pragma once

#include <QPointer>
#include <QString>
#include <string>

#include "app/ui/progress_window.h"
#include "platform/dialogs.h"

class QMessageBox;
class QWidget;

namespace duz::ui {

class TQtDialogs : public IDialogs {
 public:
  TQtDialogs();
  ~TQtDialogs() override;

  MsgResult MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                       MsgIcon icon) override;
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
  bool PasswordDialog(const std::string& caption, const std::string& databaseName,
                      std::string& password) override;
  void ProgressBegin(const std::string& caption, const std::string& message) override;
  bool ProgressUpdate(int percent, const std::string& message) override;
  void ProgressEnd() override;
  void ProcessMessages() override;

  TProgressWindow* Progress() const { return progress_; }

  // Builds the message box MessageBox shows (exposed so its buttons and icon
  // can be checked); `answers` maps each button to its result.
  static QMessageBox* BuildMessageBox(const QString& text, const QString& caption, MsgButtons buttons,
                                      MsgIcon icon, QWidget* owner);
  static MsgResult ResultOf(const QMessageBox& box);

 private:
  QPointer<TProgressWindow> progress_;
};

// Windows-1252 bytes to and from Qt text.
QString FromCp1252(const std::string& text);
std::string ToCp1252(const QString& text);

}  // namespace duz::ui
