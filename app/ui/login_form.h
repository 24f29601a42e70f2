// The configuration store's login form: a bevelled panel holding the store
// name (read-only) and a masked password edit, then "&OK" and "&Cancel".
// Its size is given as the outer size of the window, 281 x 154; the client
// area is that less a standard dialog frame (3 pixels a side) and caption.
#pragma once

#include <QDialog>
#include <QFrame>

class QLineEdit;

namespace duz::ui {

// A panel drawn with a lowered outer and a raised inner bevel, one pixel each.
class TBevelPanel : public QFrame {
  Q_OBJECT
 public:
  explicit TBevelPanel(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class TLoginForm : public QDialog {
  Q_OBJECT
 public:
  static constexpr const char* kCaption = "Database Login";
  static constexpr QSize kOuterSize{281, 154};
  static constexpr QSize kClientSize{kOuterSize.width() - 2 * 3, kOuterSize.height() - 2 * 3 - 21};

  explicit TLoginForm(const QString& databaseName, QWidget* parent = nullptr);

  QString Password() const;

 private:
  QLineEdit* password_;
};

}  // namespace duz::ui
