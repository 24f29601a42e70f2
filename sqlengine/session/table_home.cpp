/*
 * Sends each table operation to the one store the home was built on: a disk database with a
 * session id, the TEMP pseudo-database or the MEMORY pseudo-database. The three factory functions
 * each set exactly one store pointer, so every method tests the pointers in turn and delegates to
 * the store that is set. Only the disk branches pass the session id along.
 */
#include "sqlengine/session/table_home.h"

#include "platform/text.h"
#include "sqlengine/storage/disk_database_data.h"
#include "sqlengine/table/disk_table.h"
#include "sqlengine/table/temp/pseudo_database_data.h"

namespace duz {

bool TORQTableHome::Exists(const std::string& name) const {
  if (temporary_) return temporary_->FindTable(name) != nullptr;
  if (memory_) return memory_->FindTable(name) != nullptr;
  // The name is compared with SameText against every table name listed in the disk database.
  for (const std::string& n : disk_->TableNames())
    if (SameText(n, name)) return true;
  return false;
}

std::unique_ptr<TORQCursorTableAccess> TORQTableHome::Open(const std::string& name, bool exclusive,
                                                           bool repair) const {
  if (disk_) return DiskTableAccess(*disk_, session_, name, exclusive, repair);
  // The table that is found is cast to the pseudo-table type that PseudoTableAccess takes. A name
  // that is not found gives nullptr rather than an error.
  TORQPseudoTableData* t = temporary_ ? static_cast<TORQPseudoTableData*>(temporary_->FindTable(name))
                                      : static_cast<TORQPseudoTableData*>(memory_->FindTable(name));
  return t ? PseudoTableAccess(*t) : nullptr;
}

void TORQTableHome::Create(const std::string& name, const TORQTableMetadata& metadata) const {
  if (disk_)
    TORQDiskTable::Create(*disk_, name, metadata);
  else if (temporary_)
    temporary_->CreateTable(name, metadata);
  else
    memory_->CreateTable(name, metadata);
}

void TORQTableHome::Drop(const std::string& name) const {
  if (disk_) {
    // Opening it for exclusive use refuses a table in use.
    DiskTableAccess(*disk_, session_, name, true).reset();
    TORQDiskTable::Drop(*disk_, name);
  } else if (temporary_) {
    temporary_->DropTable(name);
  } else {
    memory_->DropTable(name);
  }
}

void TORQTableHome::Replace(const std::string& name, const std::string& by) const {
  // Without a disk file there is no single commit: the old table is dropped first, and then `by`
  // takes its name, as two separate steps.
  if (!disk_) {
    Drop(name);
    Rename(by, name);
    return;
  }
  DiskTableAccess(*disk_, session_, name, true).reset();
  TORQDiskTable::Replace(*disk_, name, by);
}

void TORQTableHome::Rename(const std::string& oldName, const std::string& newName) const {
  if (disk_)
    disk_->RenameTable(oldName, newName);
  else if (temporary_)
    temporary_->RenameTable(oldName, newName);
  else
    memory_->RenameTable(oldName, newName);
}

}  // namespace duz
