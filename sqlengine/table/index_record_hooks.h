// Maintenance of a table's field indexes around its record writes, and the
// key questions its unique and primary constraints ask. Keys are built from
// memory records through the record layout; every change is made in the
// writing session so it commits or rolls back with the record.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "sqlengine/table/constraint_manager.h"
#include "sqlengine/table/table_metadata.h"
#include "sqlengine/storage/btree/btree_record_index.h"
#include "sqlengine/storage/records/record_hooks.h"
#include "sqlengine/storage/records/record_layout.h"

namespace duz {

class TORQPageManager;

// Reads a stored record into a memory record of the table's layout; false
// when the slot holds none.
using TORQMemoryRecordReader = std::function<bool(int32_t sessionId, const TORQRecordId& id, std::vector<uint8_t>& out)>;
// Visits every record of a table in physical order.
using TORQRecordVisitor = std::function<void(const TORQRecordId& id, const uint8_t* record)>;
using TORQRecordWalker = std::function<void(int32_t sessionId, const TORQRecordVisitor& visit)>;

// The key columns of an index definition: base type and size from the
// field, indexed length from the column's maximum indexed size. "Cannot
// find index field '%s'" (20043) for a column that is not a field.
std::vector<TORQIndexField> IndexFieldsOf(const TORQIndexDef& index, const TORQFieldDefs& fields);

class TORQIndexRecordHooks : public TORQRecordHooks, public TORQKeyChecker {
 public:
  // Every index of the metadata that has a root page is maintained.
  TORQIndexRecordHooks(TORQPageManager& pages, const TORQTableMetadata& meta, const TORQRecordLayout& layout,
                       TORQMemoryRecordReader read);

  // Allocates an empty tree for the definition; returns its root page.
  static int32_t CreateTree(TORQPageManager& pages, int32_t sessionId, const TORQIndexDef& index,
                            const TORQFieldDefs& fields);

  size_t Count() const { return indexes_.size(); }
  TORQBTreeRecordIndex& Index(size_t i) { return *indexes_[i].Tree; }
  // nullptr when the table has no maintained index of that name / id.
  TORQBTreeRecordIndex* Find(const std::string& name);
  TORQBTreeRecordIndex* FindById(int32_t objectId);
  // The values of an index's columns in a memory record.
  std::vector<TORQVariant> KeyValues(const TORQBTreeRecordIndex& index, const uint8_t* record) const;

  // Called for every record before its key goes into a new index, with
  // whether the key duplicates one already there (unique and primary indexes
  // only); raises to refuse the record.
  using TORQKeyAdmission = std::function<void(const uint8_t* record, bool duplicate)>;
  // Maintains a new index from now on: its tree must exist and be empty.
  // Inserts the key of every record in physical order. When admit raises,
  // the index is not kept; the caller rolls the session back, which frees
  // what was built.
  void AddIndex(int32_t sessionId, const TORQIndexDef& def, const TORQFieldDefs& fields, const TORQRecordWalker& walk,
                const TORQKeyAdmission& admit);

  void AfterInsert(int32_t sessionId, const uint8_t* record, const TORQRecordId& id) override;
  // Only indexes whose columns change lose their old key here and get the
  // new one in AfterUpdate.
  void BeforeUpdate(int32_t sessionId, const uint8_t* oldRecord, uint8_t* newRecord, const TORQRecordId& id) override;
  void AfterUpdate(int32_t sessionId, const uint8_t* newRecord, const TORQRecordId& id) override;
  void BeforeDelete(int32_t sessionId, const uint8_t* record, const TORQRecordId& id) override;
  void OnEmptyTable(int32_t sessionId) override;
  // Frees every tree (table drop).
  void DropAll(int32_t sessionId);

  bool CanInsertKey(int32_t sessionId, int32_t indexId, const uint8_t* record) override;
  bool CanChangeKey(int32_t sessionId, int32_t indexId, const uint8_t* oldRecord, const uint8_t* newRecord,
                    const TORQRecordId& id) override;

 private:
  struct Entry {
    std::string Name;
    int32_t ObjectId = -1;
    std::vector<int> Columns;  // field positions in the record
    std::unique_ptr<TORQBTreeRecordIndex> Tree;
  };
  Entry MakeEntry(const TORQIndexDef& def, const TORQFieldDefs& fields) const;
  Entry* EntryById(int32_t objectId);
  std::vector<TORQVariant> Values(const Entry& e, const uint8_t* record) const;
  bool ColumnsChanged(const Entry& e, const uint8_t* a, const uint8_t* b) const;
  // Full column values of a stored record, for keys equal only by prefix.
  TORQIndexValuesOf FullValues(int32_t sessionId, const Entry& e);

  TORQPageManager& pages_;
  const TORQRecordLayout& layout_;
  TORQMemoryRecordReader read_;
  std::vector<Entry> indexes_;
  std::vector<bool> changed_;  // per index, between BeforeUpdate and AfterUpdate
};

}  // namespace duz
