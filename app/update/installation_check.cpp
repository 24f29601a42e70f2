/*
 * Reads the product record of the installation's configuration store and shows four of its fields;
 * a missing store only shows a warning.
 */
#include "app/update/installation_check.h"

#include "app/update/install_files.h"
#include "app/update/messages.h"
#include "platform/file.h"

namespace duz::app {

void CheckInstallation(IMainView& view, ICoveTable& db) {
  std::string store = view.InstallFolder() + "\\" + kStoreFile;
  if (!os::FileExists(store)) {
    ShowMessage(kMsgPathWithoutInstallation);
    return;
  }
  db.Close();  // a previous failed operation may have left it open
  db.SetDatabaseName(store);
  db.SetPassword(kStorePassword);
  db.SetTableName(kStoreTable);
  // If a read below throws, the closing call at the end is skipped and the table stays open.
  db.Open();
  view.SetValueLabel(ValueLabel::Name, db.FieldAsText("Product_Name"));
  view.SetValueLabel(ValueLabel::Type, db.FieldAsText("Product_Type"));
  view.SetValueLabel(ValueLabel::Version, db.FieldAsText("Version"));
  view.SetValueLabel(ValueLabel::Build, db.FieldAsText("Build"));
  db.Close();
}

}  // namespace duz::app
