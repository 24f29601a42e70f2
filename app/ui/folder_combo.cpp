#include "app/ui/folder_combo.h"

#include <QDir>
#include <QFileSystemModel>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTreeView>
#include <QVBoxLayout>

namespace duz::ui {

TFolderComboBox::TFolderComboBox(QWidget* parent)
    : QComboBox(parent), model_(new QFileSystemModel(this)), popup_(new QFrame(this, Qt::Popup)),
      tree_(new QTreeView(popup_)) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  lineEdit()->setPlaceholderText(QStringLiteral("Choisissez le dossier d'installation..."));

  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  model_->setRootPath(QDir::rootPath());
  model_->setReadOnly(true);

  popup_->setObjectName(QStringLiteral("Combo_Path_DropDown"));
  popup_->setFrameShape(QFrame::StyledPanel);
  auto* layout = new QVBoxLayout(popup_);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->addWidget(tree_);
  tree_->setModel(model_);
  tree_->setRootIndex(model_->index(QDir::rootPath()));
  tree_->setHeaderHidden(true);
  for (int column = 1; column < model_->columnCount(); ++column) tree_->hideColumn(column);
  tree_->setUniformRowHeights(true);
  tree_->setAnimated(false);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(tree_, &QTreeView::clicked, this, &TFolderComboBox::Choose);
  connect(tree_, &QTreeView::activated, this, &TFolderComboBox::Choose);
}

void TFolderComboBox::SetPath(const QString& path) { setEditText(path); }

void TFolderComboBox::showPopup() {
  // Open the tree on the folder the text names, when it exists.
  const QString current = Path();
  if (!current.isEmpty() && QDir(current).exists()) {
    const QModelIndex index = model_->index(QDir(current).absolutePath());
    tree_->setCurrentIndex(index);
    tree_->scrollTo(index);
  }
  const QPoint below = mapToGlobal(QPoint(0, height()));
  popup_->setGeometry(below.x(), below.y(), dropDownWidth_, 260);
  popup_->show();
  tree_->setFocus();
}

void TFolderComboBox::hidePopup() {
  popup_->hide();
  QComboBox::hidePopup();
}

void TFolderComboBox::paintEvent(QPaintEvent* event) {
  QComboBox::paintEvent(event);
  // The drop-down arrow, drawn here so it follows the skin's text colour.
  QStyleOptionComboBox option;
  initStyleOption(&option);
  const QRect button = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
  const QVariant skinColour = window()->property("skinArrowColor");
  const QColor colour = skinColour.isValid() ? QColor(skinColour.toString()) : palette().color(QPalette::ButtonText);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(isEnabled() ? colour : palette().color(QPalette::Disabled, QPalette::ButtonText));
  const QPointF c = QRectF(button).center();
  p.drawPolygon(QPolygonF({c + QPointF(-4, -2), c + QPointF(4, -2), c + QPointF(0, 3)}));
}

bool TFolderComboBox::PopupVisible() const { return popup_->isVisible(); }

void TFolderComboBox::Choose(const QModelIndex& index) {
  if (!index.isValid()) return;
  const QString path = QDir::toNativeSeparators(model_->filePath(index));
  setEditText(path);
  hidePopup();
  emit FolderChosen(path);
}

}  // namespace duz::ui
