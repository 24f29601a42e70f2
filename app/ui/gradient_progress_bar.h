// Horizontal percentage bar with a gradient fill and the percentage in bold
// in its middle.
#pragma once

#include <QWidget>

namespace duz::ui {

class TGradientProgressBar : public QWidget {
  Q_OBJECT
 public:
  explicit TGradientProgressBar(QWidget* parent = nullptr);

  int Percent() const { return percent_; }
  void SetPercent(int percent);  // clamped to 0..100
  QString Text() const { return QString::number(percent_) + QLatin1Char('%'); }
  QFont TextFont() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int percent_ = 0;
};

}  // namespace duz::ui
