// TCoveTable: the dataset over one table of a store. Opens from a file path
// (DatabaseName), a password and a table name; reads and posts records
// through TCoveTableIO; current index, ranges, bookmarks, Refresh.
#pragma once

#include <string>
#include <vector>

#include "configstore/cove_dataset.h"
#include "dataset/index_defs.h"

namespace duz::cove {

class TCoveTable : public TCDEDataSet {
 public:
  TCoveTable() = default;
  ~TCoveTable() override;

  // Allowed only while closed; also clears TableName and IndexName.
  void SetDatabaseName(const std::string& name) override;
  const std::string& TableName() const { return tableName_; }
  void SetTableName(const std::string& name);
  const std::string& IndexName() const { return indexName_; }
  // While open: leaves edit mode, selects the index (an unknown name falls
  // back to the primary index or physical order) and moves to the first record.
  void SetIndexName(const std::string& name);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  TIndexDefs& IndexDefs() { return indexDefs_; }
  // -1 = physical order.
  int CurrentIndex() const { return index_; }
  std::function<void(int percent)>& OnFilterProgress() { return onFilterProgress_; }

  // Ranges over the current index ("No index currently active"): key values
  // in key-field order, compared as the index compares them; both ends
  // inclusive.
  void SetRange(const std::vector<Variant>& start, const std::vector<Variant>& end);
  void CancelRange();
  bool RangeActive() const { return rangeActive_; }

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  bool GetCanModify() override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalAddRecord(const char* buffer, bool append) override;
  void InternalRefresh() override;
  void RebuildList() override;

 private:
  void SelectIndex();
  void Store(char* buffer, bool modify);
  KeyValues KeyFromVariants(const std::vector<Variant>& values);
  // Where a reference goes in list_ by the current index's key.
  int PlaceInList(const RecordRef& ref);

  std::string tableName_, indexName_;
  bool readOnly_ = false;
  TIndexDefs indexDefs_;
  int index_ = -1;
  bool rangeActive_ = false;
  KeyValues rangeStart_, rangeEnd_;
};

}  // namespace duz::cove
