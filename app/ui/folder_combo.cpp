/*
 * Replaces the combo box's own list with a pop-up frame holding a tree view over a file-system
 * model that lists only folders and drives. Opening the pop-up selects and scrolls to the folder
 * that the edit text names. The model reads folders in the background, so that reveal is tried
 * again after each directory load and once more after a short delay, but only while the pop-up is
 * open. Clicking or activating a row writes its native path into the edit text, closes the pop-up
 * and emits FolderChosen. The arrow is painted over the base drawing in the window's skin colour
 * when one is set.
 */
#include "app/ui/folder_combo.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QLinearGradient>
#include <QPainterPath>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QStyleOptionComboBox>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace duz::ui {
namespace {

// A plain folder glyph, so the tree looks the same with or without an icon theme.
class FolderIcons : public QFileIconProvider {
 public:
  // Draws one 32 by 32 picture, a rounded tab behind a gradient body, once per provider and keeps
  // it as the only icon handed out.
  FolderIcons() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(176, 128, 24));
    p.setBrush(QColor(236, 186, 70));
    QPainterPath tab;
    tab.addRoundedRect(QRectF(3, 6, 12, 6), 1.5, 1.5);
    p.drawPath(tab);
    QLinearGradient body(0, 9, 0, 28);
    body.setColorAt(0, QColor(255, 214, 110));
    body.setColorAt(1, QColor(238, 180, 54));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(2.5, 9.5, 27, 18), 2, 2);
    folder_ = QIcon(pm);
  }
  // Both overloads return the same picture, whatever the icon type or file, so drives and folders
  // look alike.
  QIcon icon(IconType) const override { return folder_; }
  QIcon icon(const QFileInfo&) const override { return folder_; }

 private:
  QIcon folder_;
};

}  // namespace

TFolderComboBox::TFolderComboBox(QWidget* parent)
    : QComboBox(parent), model_(new QFileSystemModel(this)), popup_(new QFrame(this, Qt::Popup)),
      tree_(new QTreeView(popup_)) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  lineEdit()->setPlaceholderText(QStringLiteral("Choisissez le dossier d'installation..."));

  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  model_->setRootPath(QDir::rootPath());
  model_->setReadOnly(true);
  // Static, so one provider is shared by every combo box and outlives all their models; the model
  // only holds the pointer and does not take ownership.
  static FolderIcons icons;
  model_->setIconProvider(&icons);
  // Folders are read in the background: bring the chosen one into view once
  // its parent has been read.
  connect(model_, &QFileSystemModel::directoryLoaded, this, [this] {
    // Deferred to the next turn of the event loop, so the lookup runs after the model has finished
    // handling the load.
    QTimer::singleShot(0, this, [this] {
      if (PopupVisible()) RevealCurrent();
    });
  });

  popup_->setObjectName(QStringLiteral("Combo_Path_DropDown"));
  popup_->setFrameShape(QFrame::StyledPanel);
  auto* layout = new QVBoxLayout(popup_);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->addWidget(tree_);
  tree_->setModel(model_);
  tree_->setRootIndex(model_->index(QDir::rootPath()));
  tree_->setHeaderHidden(true);
  // Only column 0, the name, stays visible; the model's size, type and date columns are hidden.
  for (int column = 1; column < model_->columnCount(); ++column) tree_->hideColumn(column);
  tree_->setUniformRowHeights(true);
  tree_->setAnimated(false);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(tree_, &QTreeView::clicked, this, &TFolderComboBox::Choose);
  connect(tree_, &QTreeView::activated, this, &TFolderComboBox::Choose);
}

void TFolderComboBox::SetPath(const QString& path) { setEditText(path); }

void TFolderComboBox::RevealCurrent() {
  const QString current = Path();
  // Leaves the tree as it is when the text is empty or names a folder that does not exist.
  if (current.isEmpty() || !QDir(current).exists()) return;
  const QModelIndex index = model_->index(QDir(current).absolutePath());
  if (!index.isValid()) return;
  // Compared first, so repeated reveals from the timers leave an unchanged selection alone.
  if (tree_->currentIndex() != index) tree_->setCurrentIndex(index);
  tree_->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void TFolderComboBox::showPopup() {
  // Open the tree on the folder the text names, when it exists.
  tree_->setCurrentIndex(QModelIndex());
  RevealCurrent();
  // Below the box, or above it when the screen ends first.
  const int popupHeight = 260;
  QPoint at = mapToGlobal(QPoint(0, height()));
  if (QScreen* s = screen()) {
    const QRect area = s->availableGeometry();
    // Example: with the box's bottom edge at y 900 and the available area ending at 1039, 900 +
    // 260 = 1160 is more than 1040, so the pop-up moves to 260 pixels above the box's top.
    if (at.y() + popupHeight > area.bottom() + 1) at.setY(mapToGlobal(QPoint(0, 0)).y() - popupHeight);
    // Pulls the pop-up back inside the screen horizontally. The max keeps the upper bound from
    // falling below the left edge when the pop-up is wider than the screen, which would give clamp
    // an invalid range.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - dropDownWidth_)));
  }
  popup_->setGeometry(at.x(), at.y(), dropDownWidth_, popupHeight);
  popup_->show();
  tree_->setFocus();
  // The model sorts what it has read a moment later: look again then.
  QTimer::singleShot(150, this, [this] {
    if (PopupVisible()) RevealCurrent();
  });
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
  // When the window carries this property, its string value names the arrow colour; otherwise the
  // palette's button-text colour is used.
  const QVariant skinColour = window()->property("skinArrowColor");
  const QColor colour = skinColour.isValid() ? QColor(skinColour.toString()) : palette().color(QPalette::ButtonText);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(isEnabled() ? colour : palette().color(QPalette::Disabled, QPalette::ButtonText));
  const QPointF c = QRectF(button).center();
  // A downward triangle, 8 pixels wide and 5 high, around the centre of the arrow area.
  p.drawPolygon(QPolygonF({c + QPointF(-4, -2), c + QPointF(4, -2), c + QPointF(0, 3)}));
}

bool TFolderComboBox::PopupVisible() const { return popup_->isVisible(); }

void TFolderComboBox::Choose(const QModelIndex& index) {
  if (!index.isValid()) return;
  // The model gives paths with forward slashes; the edit text shows the platform's own separators.
  const QString path = QDir::toNativeSeparators(model_->filePath(index));
  setEditText(path);
  // The text is set and the pop-up closed before the signal, so receivers already see the new
  // Path().
  hidePopup();
  emit FolderChosen(path);
}

}  // namespace duz::ui
