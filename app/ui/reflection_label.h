// A title with its mirror image below it, fading out downwards.
#pragma once

#include <QWidget>

namespace duz::ui {

class TReflectionLabel : public QWidget {
  Q_OBJECT
 public:
  explicit TReflectionLabel(const QString& text, QWidget* parent = nullptr);

  QString text() const { return text_; }
  void setText(const QString& text);
  QColor TextColor() const { return colour_; }
  void SetTextColor(const QColor& colour);

  // Text height plus the reflection's.
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void changeEvent(QEvent* event) override;

 private:
  QString text_;
  QColor colour_{Qt::white};
};

}  // namespace duz::ui
