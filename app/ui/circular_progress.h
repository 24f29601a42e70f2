// Circular progress display: a ring in the outer colour filling with the
// position, a marquee highlight running round it while shown, and the
// position in its centre as a whole number and "%".
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace duz::ui {

class TCircularProgress : public QWidget {
  Q_OBJECT
 public:
  explicit TCircularProgress(QWidget* parent = nullptr);

  int Position() const { return position_; }
  void SetPosition(int position);  // clamped to 0..Maximum
  int Maximum() const { return maximum_; }
  void SetMaximum(int maximum);
  int Step() const { return step_; }
  void SetStep(int step) { step_ = step; }
  void StepIt();  // position + step, wrapping to 0 past the maximum

  QColor OuterColor() const { return outer_; }
  void SetOuterColor(const QColor& colour);

  bool Marquee() const { return marquee_; }
  void SetMarquee(bool on);

  // The centre text: "42%".
  QString CentreText() const;
  QFont CentreFont() const;
  static QColor CentreColor() { return QColor(255, 0, 0); }

  QSize sizeHint() const override { return {102, 94}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  int position_ = 0;
  int maximum_ = 100;
  int step_ = 10;
  QColor outer_{31, 95, 168};
  bool marquee_ = true;
  int marqueeAngle_ = 0;
  QTimer marqueeTimer_;
};

}  // namespace duz::ui
