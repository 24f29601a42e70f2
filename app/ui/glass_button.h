// A glossy, captionless button: decoration only.
#pragma once

#include <QAbstractButton>

namespace duz::ui {

class TGlassButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit TGlassButton(QWidget* parent = nullptr);

  QSize sizeHint() const override { return {140, 46}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  // Set when the pointer enters and cleared when it leaves; paintEvent uses it to choose the
  // lighter top colour.
  bool hover_ = false;
};

}  // namespace duz::ui
