// The SQL engine's database password form: the database name centred on
// top, a masked password edit, OK (the default button) and Cancel, laid out
// in pixels on a fixed 216 x 118 client area.
#pragma once

#include <QDialog>

class QLineEdit;

namespace duz::ui {

class TPasswordForm : public QDialog {
  Q_OBJECT
 public:
  static constexpr const char* kCaption = "Database authentication";

  explicit TPasswordForm(const QString& databaseName, QWidget* parent = nullptr);

  QString Password() const;

 private:
  QLineEdit* password_;
};

}  // namespace duz::ui
