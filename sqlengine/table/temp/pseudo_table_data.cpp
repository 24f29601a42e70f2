/*
 * Keeps a table outside database files: records in a memory record manager, index trees on the
 * table's own page manager, and BLOB values in two handle-keyed maps, one for entries held by
 * cursors and one for entries owned by records. Each write checks constraints first, then settles
 * BLOB handles, changes the records and runs its index changes through Write, which commits or
 * rolls back the page session. The record manager is not built on the page manager, so on failure
 * the record change is undone by hand. All work runs in the single session kSession.
 */
#include "sqlengine/table/temp/pseudo_table_data.h"

#include <algorithm>

#include "platform/byte_order.h"
#include "sqlengine/storage/blob/blob_header.h"
#include "sqlengine/orq_raise.h"
#include "sqlengine/storage/records/field_type_catalogue.h"

namespace duz {

namespace {

// The three base types whose record slots hold a BLOB reference followed by a handle.
bool IsBlobBase(uint8_t baseType) { return baseType == bftBlob || baseType == bftClob || baseType == bftWideClob; }

}  // namespace

// Fields are validated and updated before they get ids. Constraints are named and bound only once
// every object has an id. The layout must exist before the record manager and the trees are built.
// The creation pages of the trees are committed at the end.
TORQPseudoTableData::TORQPseudoTableData(const std::string& name, const TORQTableMetadata& metadata,
                                         std::unique_ptr<TORQPageManager> pages, const TORQSlotStoreFactory& makeStore,
                                         int noFieldsError)
    : name_(name), meta_(metadata), pages_(std::move(pages)) {
  if (meta_.Fields.Count() == 0) RaiseORQ(noFieldsError, "Error creating table - no fields were specified");
  meta_.Fields.ValidateForCreate(name);
  meta_.Fields.Update();
  // Object ids of the table's own: constraints find fields and indexes by them.
  int32_t nextId = 1;
  for (int i = 0; i < meta_.Fields.Count(); ++i) meta_.Fields[i].ObjectId = nextId++;
  for (int i = 0; i < meta_.Indexes.Count(); ++i) {
    TORQIndexDef& index = meta_.Indexes[i];
    index.ObjectId = nextId++;
    // An index already named by the third name of a primary or unique constraint has its
    // constraint; any other index gets one made from it.
    bool derived = false;
    for (int c = 0; c < meta_.Constraints.Count(); ++c)
      if ((meta_.Constraints[c].Type == ctPrimary || meta_.Constraints[c].Type == ctUnique) &&
          SameText(meta_.Constraints[c].Names[2], index.Name))
        derived = true;
    if (!derived) meta_.Constraints.AddFromIndex(index);
  }
  for (int c = 0; c < meta_.Constraints.Count(); ++c)
    if (meta_.Constraints[c].ObjectId < 0) meta_.Constraints[c].ObjectId = nextId++;
  constraints_.NameConstraints();
  constraints_.BindConstraints();

  layout_ = meta_.Fields.Layout();
  // The record manager gets a slot store only when a factory was passed.
  const int32_t perPage = MemoryRecordsPerPage(layout_.MemorySize());
  records_ = std::make_unique<TORQMemoryRecordManager>(layout_.MemorySize(), perPage,
                                                       makeStore ? makeStore(layout_.MemorySize(), perPage) : nullptr);
  fields_ = std::make_unique<TORQBaseFieldManager>(meta_.Fields.RecordFields(), layout_);

  for (int i = 0; i < meta_.Indexes.Count(); ++i) indexes_.push_back(MakeTree(meta_.Indexes[i]));
  pages_->CommitSession(kSession);
}

// Resolves each index column to its field by name, raising 20043 for an unknown name. It creates
// the tree inside kSession and stores the tree's root page in the definition; committing is left
// to the caller.
std::unique_ptr<TORQBTreeRecordIndex> TORQPseudoTableData::MakeTree(TORQIndexDef& def) {
  std::vector<TORQIndexField> columns;
  for (const TORQIndexColumn& column : def.Columns) {
    const int f = meta_.Fields.IndexOf(column.FieldName);
    if (f < 0) RaiseORQFmt(20043, "Cannot find index field '%s'", column.FieldName.c_str());
    TORQIndexField field;
    field.Name = meta_.Fields[f].Name;
    field.BaseType = meta_.Fields[f].StorageType;
    field.Size = meta_.Fields[f].Size;
    field.IndexedLength = column.MaxIndexedSize;
    field.Descending = column.Descending;
    field.CaseInsensitive = column.CaseInsensitive;
    columns.push_back(field);
  }
  auto index = std::make_unique<TORQBTreeRecordIndex>(*pages_, std::move(columns), -1, def.Unique, def.Primary);
  def.RootPageNo = index->Create(kSession);
  return index;
}

// The new index takes the id after the highest one in use, and its constraint, if AddFromIndex
// makes one, takes the next. Example: with ids up to 7, the index gets 8 and its constraint 9. The
// tree is filled from every record, and each key is checked against the constraint before it is
// inserted. On any failure the page session is rolled back, the metadata snapshot restored and the
// constraints rebound, and then the error is rethrown.
void TORQPseudoTableData::AddIndex(const TORQIndexDef& index) {
  if (meta_.Indexes.IndexOf(index.Name) >= 0)
    RaiseORQFmt(20022, "Cannot create index '%s'. Index already exists", index.Name.c_str());
  int32_t nextId = 1;
  for (int i = 0; i < meta_.Fields.Count(); ++i) nextId = std::max(nextId, meta_.Fields[i].ObjectId + 1);
  for (int i = 0; i < meta_.Indexes.Count(); ++i) nextId = std::max(nextId, meta_.Indexes[i].ObjectId + 1);
  for (int i = 0; i < meta_.Constraints.Count(); ++i) nextId = std::max(nextId, meta_.Constraints[i].ObjectId + 1);
  const TORQTableMetadata before = meta_;
  auto def = std::make_unique<TORQIndexDef>(index);
  def->ObjectId = nextId++;
  def->Temporary = false;
  TORQIndexDef& added = meta_.Indexes.Add(std::move(def));
  try {
    TORQConstraintDef* constraint = meta_.Constraints.AddFromIndex(added);
    if (constraint) constraint->ObjectId = nextId++;
    auto tree = MakeTree(added);
    const int position = meta_.Indexes.Count() - 1;
    TORQNavigationRequest request;
    request.Mode = nmNext;
    std::vector<uint8_t> record(static_cast<size_t>(layout_.MemorySize()));
    request.Record = record.data();
    while (records_->GetRecord(kSession, request) == nrOk) {
      const std::vector<TORQVariant> values = KeyValues(position, record.data());
      if (constraint && !tree->KeyMayBeInserted(kSession, values, FullValues(position))) {
        if (added.Primary)
          RaiseORQFmt(30319, "Primary Key constraint '%s' violated. Duplicate found.", constraint->Name.c_str());
        RaiseORQFmt(30320, "Constraint unique '%s' violated. Duplicate found.", constraint->Name.c_str());
      }
      // The key is stored under request.Current, the id of the record just read.
      tree->InsertKey(kSession, values, request.Current);
    }
    indexes_.push_back(std::move(tree));
    constraints_.BindConstraints();
    pages_->CommitSession(kSession);
  } catch (...) {
    try {
      pages_->RollbackSession(kSession);
    } catch (...) {
    }
    // The tree is pushed only after the fill, so it is popped only when the failure came later,
    // from binding or committing.
    if (indexes_.size() > static_cast<size_t>(before.Indexes.Count())) indexes_.pop_back();
    meta_ = before;
    constraints_.BindConstraints();
    throw;
  }
}

bool TORQPseudoTableData::IsCursorBlobEntry(uint32_t handle) const { return cursorBlobs_.count(handle) != 0; }

// A null oldRecord marks an insert.
void TORQPseudoTableData::CheckRecord(const uint8_t* record, const uint8_t* oldRecord, const TORQRecordId& id) {
  CheckConstraints(record, oldRecord == nullptr, id, oldRecord);
}

// Errors are swallowed because a destructor must not throw.
TORQPseudoTableData::~TORQPseudoTableData() {
  // Pages of a failed write are gone already; nothing is left to write.
  try {
    pages_->RollbackSession(kSession);
  } catch (...) {
  }
}

TORQBTreeRecordIndex& TORQPseudoTableData::Index(int i) {
  // Positions outside 0 to IndexCount() - 1 raise 31351.
  if (i < 0 || i >= IndexCount()) RaiseORQFmt(31351, "List index out of bounds (%d)", i);
  return *indexes_[static_cast<size_t>(i)];
}

TORQBTreeRecordIndex* TORQPseudoTableData::FindIndex(const std::string& name) {
  const int i = meta_.Indexes.IndexOf(name);
  return i < 0 || i >= IndexCount() ? nullptr : indexes_[static_cast<size_t>(i)].get();
}

int TORQPseudoTableData::IndexById(int32_t objectId) const {
  const int i = meta_.Indexes.IndexOfId(objectId);
  // An unknown index id raises 20126.
  if (i < 0 || i >= IndexCount()) RaiseORQ(20126, "Invalid page number");
  return i;
}

// Key values follow the index's column order. The index argument is a position in meta_.Indexes,
// which matches indexes_ because both are appended together.
std::vector<TORQVariant> TORQPseudoTableData::KeyValues(int index, const uint8_t* record) const {
  std::vector<TORQVariant> values;
  for (const TORQIndexColumn& column : meta_.Indexes[index].Columns)
    values.push_back(layout_.GetValue(record, meta_.Fields.IndexOf(column.FieldName)));
  return values;
}

// The returned callable reads a record by id and returns its key, raising 10019 when the record is
// gone. It captures this, so it must not outlive the table.
TORQIndexValuesOf TORQPseudoTableData::FullValues(int index) {
  return [this, index](TORQRecordId rid) {
    std::vector<uint8_t> record;
    if (!Read(rid, record)) RaiseORQ(10019, "Error retrieving record");
    return KeyValues(index, record.data());
  };
}

bool TORQPseudoTableData::CanInsertKey(int32_t sessionId, int32_t indexId, const uint8_t* record) {
  const int i = IndexById(indexId);
  return indexes_[static_cast<size_t>(i)]->KeyMayBeInserted(sessionId, KeyValues(i, record), FullValues(i));
}

bool TORQPseudoTableData::CanChangeKey(int32_t sessionId, int32_t indexId, const uint8_t* oldRecord,
                                       const uint8_t* newRecord, const TORQRecordId&) {
  const int i = IndexById(indexId);
  return indexes_[static_cast<size_t>(i)]->KeyMayBeUpdated(sessionId, KeyValues(i, oldRecord),
                                                           KeyValues(i, newRecord), FullValues(i));
}

void TORQPseudoTableData::CheckConstraints(const uint8_t* record, bool inserting, const TORQRecordId& id,
                                           const uint8_t* oldRecord) {
  TORQConstraintCheck check;
  check.SessionId = kSession;
  check.Record = record;
  check.CheckKeys = true;
  check.Raise = true;
  check.Inserting = inserting;
  check.Id = id;
  check.OldRecord = oldRecord;
  check.RecordCount = records_->RecordCount();
  constraints_.Check(check, layout_, this);
}

// Keys go to every index in position order. If one fails partway, the page rollback in Write takes
// back the earlier ones.
void TORQPseudoTableData::InsertKeys(const uint8_t* record, const TORQRecordId& id) {
  for (int i = 0; i < IndexCount(); ++i) indexes_[static_cast<size_t>(i)]->InsertKey(kSession, KeyValues(i, record), id);
}

void TORQPseudoTableData::DeleteKeys(const uint8_t* record, const TORQRecordId& id) {
  for (int i = 0; i < IndexCount(); ++i) indexes_[static_cast<size_t>(i)]->DeleteKey(kSession, KeyValues(i, record), id);
}

bool TORQPseudoTableData::IsBlobField(int i) const { return IsBlobBase(layout_.BaseType(i)); }

// A null field has handle 0. Otherwise the handle is the little-endian u32 right after the BLOB
// reference in the field's slot.
uint32_t TORQPseudoTableData::HandleOf(const uint8_t* record, int field) const {
  if (layout_.IsNull(record, field)) return 0;
  return le::GetU32(record + layout_.MemoryOffset(field) + kBlobReferenceSize);
}

// An empty reference is written before the handle, so the slot points only at the cache entry.
void TORQPseudoTableData::SetHandle(uint8_t* record, int field, uint32_t handle) const {
  uint8_t* p = record + layout_.MemoryOffset(field);
  TORQBlobReference{}.Store(p);
  le::PutU32(p + kBlobReferenceSize, handle);
}

TORQBlobCacheEntry& TORQPseudoTableData::NewBlobEntry() {
  // Cursor and record entries draw handles from the same counter, so while it counts up a handle
  // is never in both maps.
  const uint32_t handle = nextBlobHandle_++;
  TORQBlobCacheEntry& entry = cursorBlobs_[handle];
  entry.Handle = handle;
  return entry;
}

// Cursor entries are searched before record entries.
TORQBlobCacheEntry* TORQPseudoTableData::FindBlobEntry(uint32_t handle) {
  if (auto it = cursorBlobs_.find(handle); it != cursorBlobs_.end()) return &it->second;
  if (auto it = recordBlobs_.find(handle); it != recordBlobs_.end()) return &it->second;
  return nullptr;
}

void TORQPseudoTableData::ReleaseBlobEntry(uint32_t handle) { cursorBlobs_.erase(handle); }

const TORQBlobValue* TORQPseudoTableData::BlobValue(const uint8_t* record, int field) {
  if (!IsBlobField(field)) return nullptr;
  TORQBlobCacheEntry* entry = FindBlobEntry(HandleOf(record, field));
  return entry ? &entry->Value : nullptr;
}

// Copies a cursor or record value into a new record-owned entry and returns its handle. A missing
// entry, or a value with no size and no stored bytes, gives 0, so the field gets no entry.
// Clearing the source's Modified flag means Update no longer treats that entry as a change.
uint32_t TORQPseudoTableData::AdoptBlob(uint32_t handle) {
  TORQBlobCacheEntry* source = FindBlobEntry(handle);
  if (!source || (source->Value.UncompressedSize == 0 && source->Value.Stored.empty())) return 0;
  source->Modified = false;
  const uint32_t copy = nextBlobHandle_++;
  TORQBlobCacheEntry& entry = recordBlobs_[copy];
  entry.Value = source->Value;
  entry.Handle = copy;
  return copy;
}

void TORQPseudoTableData::ReleaseRecordBlobs(const uint8_t* record) {
  for (int i = 0; i < layout_.FieldCount(); ++i)
    if (IsBlobField(i)) recordBlobs_.erase(HandleOf(record, i));
}

template <typename Fn>
auto TORQPseudoTableData::Write(Fn&& fn) {
  // Once the storage is dropped, every write raises 20126.
  if (dropped_) RaiseORQ(20126, "Invalid page number");
  try {
    auto result = fn();
    pages_->CommitSession(kSession);
    return result;
  } catch (...) {
    try {
      pages_->RollbackSession(kSession);
    } catch (...) {
    }
    throw;
  }
}

TORQRecordId TORQPseudoTableData::Insert(uint8_t* record) {
  // Autoinc values are applied first so the constraint check sees them. BLOB handles are then
  // swapped for record-owned copies before the record is stored.
  fields_->ApplyAutoincValues(kSession, record);
  CheckConstraints(record, true, TORQRecordId{}, nullptr);
  std::vector<uint32_t> adopted;
  for (int i = 0; i < layout_.FieldCount(); ++i)
    if (IsBlobField(i)) {
      adopted.push_back(AdoptBlob(HandleOf(record, i)));
      SetHandle(record, i, adopted.back());
    }
  TORQRecordId id;
  records_->InsertRecord(kSession, record, id);
  try {
    return Write([&] {
      InsertKeys(record, id);
      return id;
    });
  } catch (...) {
    // The stored record and its adopted copies are removed by hand before rethrowing, since Write
    // rolled back only the page session.
    records_->DeleteRecord(kSession, id);
    for (uint32_t h : adopted) recordBlobs_.erase(h);
    throw;
  }
}

// A BLOB field changes when it is null, or when its handle names a modified entry other than the
// old one. Then a record-owned copy (0 for null) replaces it, and the old entry is released only
// after the write succeeds. Otherwise the old handle is written back. Example: with old handle 5
// and a modified cursor entry 9, field 9 is copied under a fresh handle, and entry 5 is erased
// after the write.
bool TORQPseudoTableData::Update(const TORQRecordId& id, uint8_t* record) {
  std::vector<uint8_t> old;
  if (!Read(id, old)) return false;
  CheckConstraints(record, false, id, old.data());
  // Modified values get an entry of the record's own; others keep the old one.
  std::vector<uint32_t> adopted, replaced;
  for (int i = 0; i < layout_.FieldCount(); ++i) {
    if (!IsBlobField(i)) continue;
    const uint32_t oldHandle = HandleOf(old.data(), i);
    const uint32_t newHandle = HandleOf(record, i);
    TORQBlobCacheEntry* entry = FindBlobEntry(newHandle);
    const bool changed = layout_.IsNull(record, i) || (entry && entry->Modified && newHandle != oldHandle);
    if (!changed) {
      if (entry && newHandle == oldHandle) entry->Modified = false;
      if (!layout_.IsNull(record, i)) SetHandle(record, i, oldHandle);
      continue;
    }
    adopted.push_back(layout_.IsNull(record, i) ? 0 : AdoptBlob(newHandle));
    SetHandle(record, i, adopted.back());
    replaced.push_back(oldHandle);
  }
  try {
    Write([&] {
      DeleteKeys(old.data(), id);
      records_->UpdateRecord(kSession, record, id);
      InsertKeys(record, id);
      return true;
    });
  } catch (...) {
    // The record is put back in its old form and the new copies are released; the index pages came
    // back through Write's rollback.
    records_->UpdateRecord(kSession, old.data(), id);
    for (uint32_t h : adopted) recordBlobs_.erase(h);
    throw;
  }
  for (uint32_t h : replaced) recordBlobs_.erase(h);
  return true;
}

// Keys are removed inside Write first. The record and its BLOB entries go only after that commits,
// so a failure leaves the record in place.
bool TORQPseudoTableData::Delete(const TORQRecordId& id) {
  std::vector<uint8_t> old;
  if (!Read(id, old)) return false;
  Write([&] {
    DeleteKeys(old.data(), id);
    return true;
  });
  records_->DeleteRecord(kSession, id);
  ReleaseRecordBlobs(old.data());
  return true;
}

// Only record-owned BLOB entries are cleared; cursor entries stay.
void TORQPseudoTableData::EmptyTable() {
  Write([&] {
    for (auto& index : indexes_) index->Empty(kSession);
    return true;
  });
  records_->EmptyTable(kSession);
  recordBlobs_.clear();
}

// The buffer is sized and zeroed to the record size before the read. The result is false when no
// record has that id.
bool TORQPseudoTableData::Read(const TORQRecordId& id, std::vector<uint8_t>& record) {
  record.assign(static_cast<size_t>(layout_.MemorySize()), 0);
  return records_->ReadRecord(id, record.data());
}

// Repeat calls do nothing. dropped_ is set last because Write refuses to run once it is set.
void TORQPseudoTableData::DropStorage() {
  if (dropped_) return;
  Write([&] {
    for (auto& index : indexes_) index->Drop(kSession);
    return true;
  });
  records_->EmptyTable(kSession);
  recordBlobs_.clear();
  cursorBlobs_.clear();
  dropped_ = true;
}

}  // namespace duz
