#include "app/ui/progress_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace duz::ui {

TProgressWindow::TProgressWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      message_(new QLabel(this)),
      bar_(new QProgressBar(this)),
      abort_(new QPushButton(QStringLiteral("Abort"), this)) {
  setObjectName(QStringLiteral("ProgressWindow"));
  setWindowModality(Qt::ApplicationModal);
  setMinimumWidth(360);
  bar_->setRange(0, 100);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(message_);
  layout->addWidget(bar_);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(abort_);
  layout->addLayout(row);
  connect(abort_, &QPushButton::clicked, this, [this] { aborted_ = true; });
}

void TProgressWindow::Begin(const QString& caption, const QString& message) {
  aborted_ = false;
  setWindowTitle(caption);
  message_->setText(message);
  bar_->setValue(0);
  show();
  raise();
}

void TProgressWindow::SetProgress(int percent, const QString& message) {
  bar_->setValue(std::clamp(percent, 0, 100));
  if (!message.isEmpty()) message_->setText(message);
}

void TProgressWindow::reject() { aborted_ = true; }

}  // namespace duz::ui
