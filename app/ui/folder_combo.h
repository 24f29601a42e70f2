// Folder picker: an editable combo box whose drop-down is the folder tree of
// the file system. Picking a folder puts its full path in the text.
#pragma once

#include <QComboBox>

class QFileSystemModel;
class QFrame;
class QTreeView;

namespace duz::ui {

class TFolderComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TFolderComboBox(QWidget* parent = nullptr);

  // The chosen folder's full path (the edit text).
  QString Path() const { return currentText(); }
  void SetPath(const QString& path);

  int DropDownWidth() const { return dropDownWidth_; }
  void SetDropDownWidth(int px) { dropDownWidth_ = px; }

  void showPopup() override;
  void hidePopup() override;
  bool PopupVisible() const;
  QTreeView* Tree() const { return tree_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 signals:
  void FolderChosen(const QString& path);

 private:
  void Choose(const QModelIndex& index);
  void RevealCurrent();

  QFileSystemModel* model_;
  QFrame* popup_;
  QTreeView* tree_;
  int dropDownWidth_ = 434;
};

}  // namespace duz::ui
