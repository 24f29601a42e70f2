/*
 * Keeps a table's index B-trees in step with its record writes. The constructor opens a tree for
 * each index that has a root page and records the field positions of its columns. The insert,
 * update, delete and empty hooks turn a record image into key values through the layout and add or
 * remove keys. An update takes two calls that share changed_: BeforeUpdate removes old keys only
 * where index columns differ and marks those trees, and AfterUpdate inserts new keys for the
 * marked trees, so the calls must come in that order. AddIndex builds a new tree from existing
 * records, and CanInsertKey and CanChangeKey ask a tree whether a key may go in.
 */
#include "sqlengine/table/index_record_hooks.h"

#include <cstring>

#include "sqlengine/orq_raise.h"

namespace duz {

// Each column takes its field's storage type and size plus its own indexed length and order flags.
// The field's own name replaces the column's spelling, and a column whose field is not found
// raises 20043.
std::vector<TORQIndexField> IndexFieldsOf(const TORQIndexDef& index, const TORQFieldDefs& fields) {
  std::vector<TORQIndexField> out;
  for (const TORQIndexColumn& c : index.Columns) {
    const int i = fields.IndexOf(c.FieldName);
    if (i < 0) RaiseORQFmt(20043, "Cannot find index field '%s'", c.FieldName.c_str());
    TORQIndexField f;
    f.Name = fields[i].Name;
    f.BaseType = fields[i].StorageType;
    f.Size = fields[i].Size;
    f.IndexedLength = c.MaxIndexedSize;
    f.Descending = c.Descending;
    f.CaseInsensitive = c.CaseInsensitive;
    out.push_back(f);
  }
  return out;
}

TORQIndexRecordHooks::TORQIndexRecordHooks(TORQPageManager& pages, const TORQTableMetadata& meta,
                                           const TORQRecordLayout& layout, TORQMemoryRecordReader read)
    : pages_(pages), layout_(layout), read_(std::move(read)) {
  // Definitions with RootPageNo < 0 get no entry, so no hook, Find or key check ever reaches them.
  for (int i = 0; i < meta.Indexes.Count(); ++i)
    if (meta.Indexes[i].RootPageNo >= 0) indexes_.push_back(MakeEntry(meta.Indexes[i], meta.Fields));
}

// Columns holds field positions in index column order, which Values reads in the same order. A
// missing field makes IndexFieldsOf raise before the entry is returned.
TORQIndexRecordHooks::Entry TORQIndexRecordHooks::MakeEntry(const TORQIndexDef& def,
                                                            const TORQFieldDefs& fields) const {
  Entry e;
  e.Name = def.Name;
  e.ObjectId = def.ObjectId;
  for (const TORQIndexColumn& c : def.Columns) e.Columns.push_back(fields.IndexOf(c.FieldName));
  e.Tree = std::make_unique<TORQBTreeRecordIndex>(pages_, IndexFieldsOf(def, fields), def.RootPageNo, def.Unique,
                                                  def.Primary);
  return e;
}

int32_t TORQIndexRecordHooks::CreateTree(TORQPageManager& pages, int32_t sessionId, const TORQIndexDef& index,
                                         const TORQFieldDefs& fields) {
  // A temporary tree object with root -1 only serves to allocate the new structure in the session;
  // Create's result is returned.
  return TORQBTreeRecordIndex(pages, IndexFieldsOf(index, fields), -1).Create(sessionId);
}

// Looks up by SameText; nullptr when no open entry has that name.
TORQBTreeRecordIndex* TORQIndexRecordHooks::Find(const std::string& name) {
  for (Entry& e : indexes_)
    if (SameText(e.Name, name)) return e.Tree.get();
  return nullptr;
}

TORQIndexRecordHooks::Entry* TORQIndexRecordHooks::EntryById(int32_t objectId) {
  for (Entry& e : indexes_)
    if (e.ObjectId == objectId) return &e;
  return nullptr;
}

TORQBTreeRecordIndex* TORQIndexRecordHooks::FindById(int32_t objectId) {
  Entry* e = EntryById(objectId);
  return e ? e->Tree.get() : nullptr;
}

std::vector<TORQVariant> TORQIndexRecordHooks::Values(const Entry& e, const uint8_t* record) const {
  std::vector<TORQVariant> values;
  values.reserve(e.Columns.size());
  for (int f : e.Columns) values.push_back(layout_.GetValue(record, f));
  return values;
}

// Finds the entry by the tree's address; a tree not held here gives an empty vector.
std::vector<TORQVariant> TORQIndexRecordHooks::KeyValues(const TORQBTreeRecordIndex& index,
                                                         const uint8_t* record) const {
  for (const Entry& e : indexes_)
    if (e.Tree.get() == &index) return Values(e, record);
  return {};
}

// Compares only the index's columns. A change in NULL state counts as a change, two NULLs count as
// equal, and non-null values are compared byte for byte over the field's memory size.
bool TORQIndexRecordHooks::ColumnsChanged(const Entry& e, const uint8_t* a, const uint8_t* b) const {
  for (int f : e.Columns) {
    const bool nullA = layout_.IsNull(a, f), nullB = layout_.IsNull(b, f);
    if (nullA != nullB) return true;
    if (nullA) continue;
    const int32_t off = layout_.MemoryOffset(f);
    if (std::memcmp(a + off, b + off, static_cast<size_t>(layout_.MemoryFieldSize(f))) != 0) return true;
  }
  return false;
}

// Returns a callback only when a record reader exists and the keys have a prefix column; otherwise
// returns an empty function. The callback yields the record's column values, or an empty vector
// when the read fails. It holds e by reference, so it must not outlive the entry.
TORQIndexValuesOf TORQIndexRecordHooks::FullValues(int32_t sessionId, const Entry& e) {
  if (!read_ || !e.Tree->Keys().HasPrefixColumn()) return {};
  return [this, sessionId, &e](TORQRecordId rid) {
    std::vector<uint8_t> record;
    if (!read_(sessionId, rid, record)) return std::vector<TORQVariant>{};
    return Values(e, record.data());
  };
}

void TORQIndexRecordHooks::AfterInsert(int32_t sessionId, const uint8_t* record, const TORQRecordId& id) {
  for (Entry& e : indexes_) e.Tree->InsertKey(sessionId, Values(e, record), id);
}

void TORQIndexRecordHooks::BeforeUpdate(int32_t sessionId, const uint8_t* oldRecord, uint8_t* newRecord,
                                        const TORQRecordId& id) {
  // Reset on each call and sized to the current entries; flags which trees lost their old key.
  changed_.assign(indexes_.size(), false);
  for (size_t i = 0; i < indexes_.size(); ++i) {
    Entry& e = indexes_[i];
    if (!ColumnsChanged(e, oldRecord, newRecord)) continue;
    e.Tree->DeleteKey(sessionId, Values(e, oldRecord), id);
    changed_[i] = true;
  }
}

void TORQIndexRecordHooks::AfterUpdate(int32_t sessionId, const uint8_t* newRecord, const TORQRecordId& id) {
  // Bounding by changed_.size() means nothing is inserted when no BeforeUpdate ran. Clearing makes
  // a repeated call a no-op.
  for (size_t i = 0; i < indexes_.size() && i < changed_.size(); ++i)
    if (changed_[i]) indexes_[i].Tree->InsertKey(sessionId, Values(indexes_[i], newRecord), id);
  changed_.clear();
}

void TORQIndexRecordHooks::BeforeDelete(int32_t sessionId, const uint8_t* record, const TORQRecordId& id) {
  for (Entry& e : indexes_) e.Tree->DeleteKey(sessionId, Values(e, record), id);
}

void TORQIndexRecordHooks::OnEmptyTable(int32_t sessionId) {
  for (Entry& e : indexes_) e.Tree->Empty(sessionId);
}

// Entries are forgotten after their trees are dropped, so later hooks touch nothing.
void TORQIndexRecordHooks::DropAll(int32_t sessionId) {
  for (Entry& e : indexes_) e.Tree->Drop(sessionId);
  indexes_.clear();
}

void TORQIndexRecordHooks::AddIndex(int32_t sessionId, const TORQIndexDef& def, const TORQFieldDefs& fields,
                                    const TORQRecordWalker& walk, const TORQKeyAdmission& admit) {
  // Each key is tested before it is inserted, so a unique or primary index is checked against keys
  // of records walked earlier. admit hears of each duplicate; if admit raises, the walk stops. The
  // entry joins indexes_ only after a complete walk, so a failed walk leaves the hooks without it.
  Entry e = MakeEntry(def, fields);
  const bool checked = def.Unique || def.Primary;
  const TORQIndexValuesOf full = FullValues(sessionId, e);
  walk(sessionId, [&](const TORQRecordId& id, const uint8_t* record) {
    std::vector<TORQVariant> values = Values(e, record);
    const bool duplicate = checked && !e.Tree->KeyMayBeInserted(sessionId, values, full);
    if (admit) admit(record, duplicate);
    e.Tree->InsertKey(sessionId, values, id);
  });
  indexes_.push_back(std::move(e));
}

bool TORQIndexRecordHooks::CanInsertKey(int32_t sessionId, int32_t indexId, const uint8_t* record) {
  Entry* e = EntryById(indexId);
  // An id with no open entry answers true, so such indexes never block a write.
  if (!e) return true;
  return e->Tree->KeyMayBeInserted(sessionId, Values(*e, record), FullValues(sessionId, *e));
}

bool TORQIndexRecordHooks::CanChangeKey(int32_t sessionId, int32_t indexId, const uint8_t* oldRecord,
                                        const uint8_t* newRecord, const TORQRecordId&) {
  Entry* e = EntryById(indexId);
  if (!e) return true;
  return e->Tree->KeyMayBeUpdated(sessionId, Values(*e, oldRecord), Values(*e, newRecord), FullValues(sessionId, *e));
}

}  // namespace duz
