/*
 * Implements a cursor over a local table. It opens an access object on the disk file, TEMP or
 * MEMORY home, reads records through it into caller buffers, and keeps its position as a record id
 * plus begin and end flags. Navigation runs in physical order, or through a B-tree index that is
 * either the table's own or a temporary one built over chosen fields, and skips records the filter
 * rejects. Filtered counts and record numbers come from a bitmap cached against the table's change
 * counter. Most public methods hold the database entry's recursive lock through
 * TORQCursorAccessGuard.
 */
#include "sqlengine/session/local_cursor.h"

#include <cstring>

#include "dataset/dataset.h"
#include "platform/byte_order.h"
#include "sqlengine/session/cursor_table_access.h"
#include "sqlengine/session/local_blob_stream.h"
#include "sqlengine/session/local_session.h"
#include "sqlengine/session/orq_engine_error.h"
#include "sqlengine/session/session_errors.h"
#include "sqlengine/session/table_home.h"
#include "sqlengine/storage/blob/blob_header.h"
#include "sqlengine/storage/blob/compressed_blob_stream.h"
#include "sqlengine/storage/btree/btree_record_index.h"
#include "sqlengine/storage/table_lock_manager.h"
#include "sqlengine/orq_raise.h"
#include "sqlengine/storage/temp/temporary_index.h"
#include "sqlengine/table/disk_table.h"

namespace duz {

namespace {
const TORQCursorLockWaits kProductWaits{};
TORQVariant EvaluateDefaultExpression(int field, const std::string& text);
// Points at the default lock waits unless a test substitutes its own.
const TORQCursorLockWaits* gWaits = &kProductWaits;
}  // namespace

void TORQLocalCursor::SetLockWaitsForTesting(const TORQCursorLockWaits* waits) {
  // Passing null restores the defaults.
  gWaits = waits ? waits : &kProductWaits;
}

const TORQCursorLockWaits& TORQLocalCursor::LockWaits() { return *gWaits; }

TORQCursorAccessGuard::TORQCursorAccessGuard(TORQLocalCursor& cursor) : cursor_(cursor) {
  cursor_.BeginExclusiveAccess();
}

TORQCursorAccessGuard::~TORQCursorAccessGuard() { cursor_.EndExclusiveAccess(); }

TORQLocalCursor::TORQLocalCursor(TORQLocalSession& session, TORQCursorSettings settings)
    : TORQCursor(session, std::move(settings)), local_(session) {
  if (local_.IsTemporary()) settings_.Temporary = true;
  if (local_.IsMemory()) settings_.InMemory = true;
}

TORQLocalCursor::~TORQLocalCursor() {
  try {
    CloseTable();
  } catch (...) {
  }
}

TORQCursorTableAccess& TORQLocalCursor::Table() const {
  if (!table_) RaiseORQ(kErrNilPointer, "Nil pointer occured");
  return *table_;
}

void TORQLocalCursor::BeginExclusiveAccess() {
  // The entry lock is a recursive mutex, so guards nested through methods that call each other on
  // one thread do not deadlock. accessDepth_ counts the holds this cursor took.
  local_.Data().Lock.lock();
  ++accessDepth_;
}

void TORQLocalCursor::EndExclusiveAccess() {
  // An End with no matching Begin leaves the lock untouched.
  if (accessDepth_ <= 0) return;
  --accessDepth_;
  local_.Data().Lock.unlock();
}

TORQTableHome TORQLocalCursor::Home() const {
  // The cursor's Temporary and InMemory settings, which the constructor also sets for temporary
  // and memory sessions, win over the entry. Otherwise the entry's pointers decide, and a file
  // home is the fallback.
  if (settings_.Temporary) return TORQTableHome::Temporary(ProcessTemporaryData());
  if (settings_.InMemory) return TORQTableHome::Memory(ProcessMemoryData());
  TORQDatabaseDataEntry& data = local_.Data();
  if (data.Temporary) return TORQTableHome::Temporary(*data.Temporary);
  if (data.Memory) return TORQTableHome::Memory(*data.Memory);
  return TORQTableHome::OnDisk(*data.Disk, local_.SessionId());
}

void TORQLocalCursor::OpenAccess(bool allowCreate) {
  const TORQTableHome home = Home();
  // When the table is absent and allowCreate is set, it is created from the metadata the cursor
  // already holds in meta_ and opened again. The second open passes no repair flag.
  table_ = home.Open(settings_.TableName, settings_.Exclusive, settings_.Repair);
  if (!table_) {
    if (!allowCreate) RaiseORQFmt(kErrTableNotFound, "Table not found, table name = %s", settings_.TableName.c_str());
    home.Create(settings_.TableName, meta_);
    table_ = home.Open(settings_.TableName, settings_.Exclusive);
  }
  // A table read in repair mode is never written through.
  if (table_->Disk() && (local_.ReadOnly() || settings_.Repair)) settings_.ReadOnly = true;
  // A failed write that took the whole transaction with it ends it.
  if (TORQDiskTable* disk = table_->Disk()) disk->OnTransactionLost = [this] { local_.AbandonTransaction(); };
}

namespace {
// A text default of a field that is not text is an expression of
// constants and functions, evaluated for each new record.
TORQVariant EvaluateDefaultExpression(int, const std::string& text) {
  TORQLexer lexer(text, true);
  TORQExpression e;
  TToken rest;
  // The text must be exactly one value expression: leftover tokens after it make the default
  // invalid.
  if (!lexer.GetNextCommand() || !e.ParseValue(lexer) || lexer.GetCurrentToken(rest))
    RaiseORQFmt(kErrDefaultExpression, "Invalid default value '%s'", text.c_str());
  return e.Evaluate();
}
}  // namespace

void TORQLocalCursor::OpenTable() {
  if (open_) return;
  // The lock is held from opening the access until the index is selected. If building the field
  // definitions or selecting the index fails, table_ is dropped and open_ stays false, so the
  // cursor remains closed.
  TORQCursorAccessGuard g(*this);
  OpenAccess(settings_.AllowCreate);
  // Installs the evaluator so that ApplyDefaults can compute defaults that are non-text
  // expressions.
  table_->FieldManager().EvaluateDefault = EvaluateDefaultExpression;
  try {
    BuildFieldDefs();
    SetIndexByName(indexName_);
  } catch (...) {
    table_.reset();
    throw;
  }
  // A freshly opened cursor sits before the first record and has no valid filter bitmap.
  current_ = {};
  atBegin_ = true;
  atEnd_ = false;
  bitmapValid_ = false;
  open_ = true;
  local_.RegisterCursor(this);
}

int64_t TORQLocalCursor::ClaimedRecordCount() const {
  TORQDiskTable* disk = table_ ? table_->Disk() : nullptr;
  // A claimed count exists only for disk tables read in repair mode; every other case gives -1.
  return disk && disk->RepairMode() ? disk->ClaimedRecordCount() : -1;
}

void TORQLocalCursor::BuildFieldDefs() {
  meta_ = Table().Metadata();
  RebuildVisible();
}

void TORQLocalCursor::CloseAccess() {
  // Streams are detached first. Owned BLOB handles and edit locks are released while table_ still
  // exists, since releasing them goes through it. table_ is reset last.
  FreeBlobStreams(false);
  if (table_) {
    for (uint32_t h : ownBlobs_) table_->ReleaseBlobHandle(h);
    ownBlobs_.clear();
    ReleaseEditLocks();
  }
  filter_.reset();
  tempIndex_ = nullptr;
  tempIndexes_.reset();
  table_.reset();
}

void TORQLocalCursor::CloseTable() {
  if (!open_) return;
  TORQCursorAccessGuard g(*this);
  CloseAccess();
  filtered_ = false;
  open_ = false;
  local_.UnregisterCursor(this);
}

void TORQLocalCursor::RefreshIndexDefs() {
  RequireOpen();
  TORQCursorAccessGuard g(*this);
  meta_.Indexes.Assign(Table().Metadata().Indexes);
}

void TORQLocalCursor::Refresh() {
  // While refreshHold_ is Pending, one refresh runs and the hold becomes Done, which blocks
  // further refreshes until HoldRefresh or RewindForReuse resets it.
  if (!table_ || refreshHold_ == TRefreshHold::Done) return;
  table_->Refresh();
  if (refreshHold_ == TRefreshHold::Pending) refreshHold_ = TRefreshHold::Done;
}

bool TORQLocalCursor::PageListIsPrivate() const {
  TORQDiskTable* disk = table_ ? table_->Disk() : nullptr;
  return disk && disk->Metadata().RecordPageIndexRoot < 0;
}

bool TORQLocalCursor::RewindForReuse() {
  // Reuse is refused while the cursor carries any state beyond its position: a filter, an index,
  // temporary indexes, a projection, streams, owned BLOBs, edit or record locks, bulk mode, a
  // nested access or an edit image.
  if (!open_ || !table_ || filtered_ || filter_ || !indexName_.empty() || tempIndexes_ || !projection_.empty() ||
      !streams_.empty() || !ownBlobs_.empty() || editLockKind_ >= 0 || recordLocked_ || bulk_ || accessDepth_ != 0 ||
      !editImage_.empty())
    return false;
  current_ = {};
  currentKey_.clear();
  atBegin_ = true;
  atEnd_ = false;
  bitmapValid_ = false;
  refreshHold_ = TRefreshHold::None;
  return true;
}

void TORQLocalCursor::HoldRefresh(bool hold) {
  refreshHold_ = hold ? TRefreshHold::Pending : TRefreshHold::None;
  // On disk tables the record manager also remembers or forgets its listed pages along with the
  // hold.
  if (TORQDiskTable* disk = table_ ? table_->Disk() : nullptr) disk->Records().RememberListedPages(hold);
}

// --- record buffers --------------------------------------------------------

void TORQLocalCursor::InitRecordBuffer(uint8_t* buffer) {
  RequireOpen();
  // The buffer is zeroed, every field is marked null, and defaults are applied unless NoDefaults
  // is set. The bookmark then gets an empty id and the inserted flag.
  std::memset(buffer, 0, static_cast<size_t>(RecordBufferSize()));
  for (int i = 0; i < layout_.FieldCount(); ++i) layout_.SetNull(buffer, i, true);
  if (!settings_.NoDefaults) {
    TORQCursorAccessGuard g(*this);
    Table().ApplyDefaults(buffer);
  }
  StorePosition(buffer + BookmarkOffset(), TORQRecordId{});
  buffer[BookmarkFlagOffset()] = static_cast<uint8_t>(bfInserted);
}

void TORQLocalCursor::ReleaseOwnBlobs(uint8_t* buffer) {
  for (int i = 0; i < layout_.FieldCount(); ++i)
    if (IsBlobType(layout_.BaseType(i))) ReleaseOwnBlob(buffer, i);
}

void TORQLocalCursor::ReleaseOwnBlob(uint8_t* buffer, int tableField) {
  if (!table_ || ownBlobs_.empty()) return;
  // The handle is stored little-endian right after the BLOB reference in the field's memory slot,
  // and 0 means none.
  const uint32_t h = le::GetU32(buffer + layout_.MemoryOffset(tableField) + kBlobReferenceSize);
  // Only handles this cursor created are released. A handle that came with a delivered record or
  // from elsewhere is left alone.
  if (h == 0 || !ownBlobs_.count(h)) return;
  ownBlobs_.erase(h);
  table_->ReleaseBlobHandle(h);
  le::PutU32(buffer + layout_.MemoryOffset(tableField) + kBlobReferenceSize, 0);
}

void TORQLocalCursor::FreeRecordBuffer(uint8_t* buffer) {
  if (!open_) return;
  TORQCursorAccessGuard g(*this);
  ReleaseOwnBlobs(buffer);
}

void TORQLocalCursor::Deliver(uint8_t* buffer, const std::vector<uint8_t>& record, const TORQRecordId& id) {
  // Owned handles in the old contents are released before they are overwritten; afterwards they
  // could no longer be found.
  ReleaseOwnBlobs(buffer);
  // Only RecordSize bytes come from the table. The bookmark area after them is written separately.
  std::memcpy(buffer, record.data(), static_cast<size_t>(RecordSize()));
  StorePosition(buffer + BookmarkOffset(), id);
  buffer[BookmarkFlagOffset()] = static_cast<uint8_t>(bfCurrent);
}

void TORQLocalCursor::CopyFieldValue(uint8_t* buffer, int field, TORQCursor& source, const uint8_t* sourceBuffer,
                                     int sourceField) {
  SetFieldValue(buffer, field, source.GetFieldValue(sourceBuffer, sourceField));
}

std::string TORQLocalCursor::BlobContent(const uint8_t* buffer, int tableField) {
  RequireOpen();
  TORQCursorAccessGuard g(*this);
  if (layout_.IsNull(buffer, tableField)) return {};
  const TORQBlobValue v = Table().ReadBlob(buffer, tableField);
  // A null field, or a value with zero uncompressed size and no stored bytes, yields an empty
  // string without decoding.
  if (v.UncompressedSize == 0 && v.Stored.empty()) return {};
  return DecodeBlobValue(meta_.Fields[tableField].BlobCompression, v);
}

void TORQLocalCursor::SetBlobContent(uint8_t* buffer, int tableField, const std::string& content) {
  RequireOpen();
  TORQCursorAccessGuard g(*this);
  const TORQFieldDef& f = meta_.Fields[tableField];
  // Only this field's earlier value: the record's other BLOB fields keep theirs.
  ReleaseOwnBlob(buffer, tableField);
  Table().WriteBlob(buffer, tableField,
                    EncodeBlobValue(f.BlobCompression, f.BlobCompressionMode, f.BlobBlockSize, content));
  // Records the handle WriteBlob left in the slot, so that ReleaseOwnBlob or CloseAccess can
  // release it later.
  ownBlobs_.insert(le::GetU32(buffer + layout_.MemoryOffset(tableField) + kBlobReferenceSize));
}

// --- filter, bitmap, record numbers ------------------------------------------

bool TORQLocalCursor::Passes(const uint8_t* record) {
  if (!filter_) return true;
  // evalRecord_ points at the record only during evaluation, so that bound field references read
  // it; it is cleared on both the normal and the exception path. A NULL result counts as failing.
  evalRecord_ = record;
  bool pass = false;
  try {
    const TORQVariant& v = filter_->Evaluate();
    pass = !v.IsNull() && v.AsBoolean();
  } catch (...) {
    evalRecord_ = nullptr;
    throw;
  }
  evalRecord_ = nullptr;
  return pass;
}

void TORQLocalCursor::SetFilter(const std::string& text, const TORQFilterOptions& options) {
  RequireOpen();
  TORQExpressionOptions o;
  o.CaseInsensitive = options.CaseInsensitive;
  o.Partial = options.Partial;
  auto e = std::make_unique<TORQExpression>(o);
  // The filter is parsed and bound before it replaces the old one, so a bad text raises and leaves
  // the previous filter in place.
  e->ParseFilter(text);
  e->Bind(*this);
  filter_ = std::move(e);
  filtered_ = true;
  bitmapValid_ = false;
}

void TORQLocalCursor::SetFilterExpression(std::unique_ptr<TORQExpression> filter) {
  RequireOpen();
  filter->Bind(*this);
  filter_ = std::move(filter);
  filtered_ = true;
  bitmapValid_ = false;
}

bool TORQLocalCursor::TableExists() const {
  TORQCursorAccessGuard g(const_cast<TORQLocalCursor&>(*this));
  return Home().Exists(settings_.TableName);
}

void TORQLocalCursor::ClearFilter() {
  filter_.reset();
  filtered_ = false;
  bitmapValid_ = false;
}

void TORQLocalCursor::EnsureBitmap() {
  const int32_t counter = Table().ChangeCounter();
  // Holds one bit per record in physical navigation order: bit n belongs to the (n+1)th record.
  // The bitmap is rebuilt after invalidation or when the change counter differs from the one it
  // was filled at.
  if (bitmapValid_ && !bitmap_.IsStale(counter)) return;
  TORQBitsArray& bits = bitmap_.Bits();
  bits.Resize(0);
  std::vector<uint8_t> record(static_cast<size_t>(RecordSize()));
  TORQNavigationRequest request;
  request.GoFirst = true;
  request.Mode = nmNext;
  request.Record = record.data();
  int32_t n = 0;
  while (Table().Navigate(request) == nrOk) {
    request.GoFirst = false;
    bits.Resize(n + 1);
    bits.Set(n, Passes(record.data()));
    ++n;
  }
  bitmap_.MarkFilled(counter);
  bitmapValid_ = true;
}

int64_t TORQLocalCursor::GetRecordCount() {
  RequireOpen();
  TORQCursorAccessGuard g(*this);
  Refresh();
  // Without a filter this is the table's own count. With a filter it is the number of passing
  // records, so 10 records of which 3 pass give 3.
  if (!filter_) return Table().RecordCount();
  EnsureBitmap();
  return bitmap_.Bits().SetCount();
}

TORQBTreeRecordIndex* TORQLocalCursor::CurrentIndex(int32_t& treeSession) {
  // The temporary index is used only while indexName_ still names it. RebuildIfStale gets
  // TemporaryIndexRows, which lists every record's id and key values in physical order. The
  // index's trees are read under its own session, not the table's.
  if (tempIndex_ && indexName_ == tempIndex_->Name()) {
    tempIndex_->RebuildIfStale(Table().ChangeCounter(), [this] { return TemporaryIndexRows(); });
    treeSession = TORQTemporaryIndex::kSession;
    return &tempIndex_->Index();
  }
  if (indexName_.empty()) return nullptr;
  treeSession = Table().TreeSession();
  return Table().FindIndex(indexName_);
}

std::vector<TORQVariant> TORQLocalCursor::KeyValuesOf(TORQBTreeRecordIndex& index, const uint8_t* record) {
  std::vector<TORQVariant> values;
  // Key values follow the index's column order and are looked up by column name in the cursor's
  // field metadata.
  for (const TORQIndexField& f : index.Keys().Fields()) values.push_back(layout_.GetValue(record, meta_.Fields.IndexOf(f.Name)));
  return values;
}

std::vector<TORQTemporaryIndexRow> TORQLocalCursor::TemporaryIndexRows() {
  std::vector<TORQTemporaryIndexRow> rows;
  std::vector<uint8_t> record(static_cast<size_t>(RecordSize()));
  TORQNavigationRequest request;
  request.GoFirst = true;
  request.Mode = nmNext;
  request.Record = record.data();
  while (Table().Navigate(request) == nrOk) {
    request.GoFirst = false;
    TORQTemporaryIndexRow row;
    row.Id = request.Current;
    row.Values = KeyValuesOf(tempIndex_->Index(), record.data());
    rows.push_back(std::move(row));
  }
  return rows;
}

// Positions the path on the current record's entry (exact), or on the first
// entry after where the record was when it is gone (found tells whether
// there is one).
bool TORQLocalCursor::PathOfCurrent(TORQBTreeRecordIndex& index, int32_t session, TORQKeyPath& path, bool& exact) {
  exact = false;
  std::vector<uint8_t> record;
  // While the record is still readable, its key is refreshed from it and its exact entry is
  // sought. Otherwise the last remembered currentKey_ locates where it was.
  if (Table().Read(current_, record)) {
    currentKey_ = KeyValuesOf(index, record.data());
    if (index.FindRecord(session, currentKey_, current_, path)) {
      exact = true;
      return true;
    }
  }
  // Find lands on the first entry whose key is at or after currentKey_.
  if (!index.Find(session, currentKey_, false, path)) return false;
  // Equal keys are ordered by record id: skip those before the position.
  while (index.Keys().CompareValueLists(index.KeyValues(session, path), currentKey_) == 0 &&
         index.RecordId(session, path) < current_)
    if (!index.Next(session, path)) return false;
  return true;
}

int TORQLocalCursor::Step(int mode, std::vector<uint8_t>& record, TORQRecordId& id) {
  const bool forward = mode == nmNext;
  // At the end going forward, or at the beginning going backward, nothing moves. Running off an
  // end sets that end's flag and clears the other, and leaves current_ unchanged.
  if (forward && atEnd_) return nrEof;
  if (!forward && atBegin_) return nrBof;
  record.assign(static_cast<size_t>(RecordSize()), 0);
  int32_t session = 0;
  TORQBTreeRecordIndex* index = CurrentIndex(session);
  if (!index) {
    TORQNavigationRequest request;
    request.Record = record.data();
    request.Mode = mode;
    // GoFirst and GoLast apply only when starting from an end; otherwise navigation continues from
    // current_.
    request.GoFirst = forward && atBegin_;
    request.GoLast = !forward && atEnd_;
    request.Current = current_;
    while (true) {
      if (Table().Navigate(request) != nrOk) break;
      request.GoFirst = request.GoLast = false;
      if (Passes(record.data())) {
        id = request.Current;
        return nrOk;
      }
    }
  } else {
    TORQKeyPath path;
    bool ok;
    if (forward && atBegin_) {
      ok = index->First(session, path);
    } else if (!forward && atEnd_) {
      ok = index->Last(session, path);
    } else {
      bool exact = false;
      // When the entry was found exactly, forward moves past it. When the record is gone, the path
      // already sits on the next entry, so forward stays there and backward takes its prior. With
      // nothing after it, backward starts from the last entry.
      const bool found = PathOfCurrent(*index, session, path, exact);
      if (forward)
        ok = found && (!exact || index->Next(session, path));
      else
        ok = found ? index->Prior(session, path) : index->Last(session, path);
    }
    while (ok) {
      const TORQRecordId rid = index->RecordId(session, path);
      // Entries whose record cannot be read or fails the filter are skipped in the same direction.
      if (Table().Read(rid, record) && Passes(record.data())) {
        id = rid;
        currentKey_ = KeyValuesOf(*index, record.data());
        return nrOk;
      }
      ok = forward ? index->Next(session, path) : index->Prior(session, path);
    }
  }
  if (forward) {
    atEnd_ = true;
    atBegin_ = false;
    return nrEof;
  }
  atBegin_ = true;
  atEnd_ = false;
  return nrBof;
}

void TORQLocalCursor::RememberKey(const uint8_t* record) {
  int32_t session = 0;
  if (TORQBTreeRecordIndex* index = CurrentIndex(session)) currentKey_ = KeyValuesOf(*index, record);
}

void TORQLocalCursor::SetCurrent(const TORQRecordId& id) {
  current_ = id;
  atBegin_ = atEnd_ = false;
}

int TORQLocalCursor::GetRecord(uint8_t* buffer, int mode, bool lock) {
  RequireOpen();
  TORQCursorAccessGuard g(*this);
  Refresh();
  std::vector<uint8_t> record;
  TORQRecordId id;
  // nmCurrent re-reads the current record without moving and reports nrNoRecord if it is gone or
  // now filtered out. In multi-user sessions the record lock is taken after the position has
  // moved, and a failure raises through Fail.
  if (mode == nmCurrent) {
    if (atBegin_) return nrBof;
    if (atEnd_) return nrEof;
    if (!Table().Read(current_, record) || !Passes(record.data())) return nrNoRecord;
    id = current_;
  } else {
    const int r = Step(mode, record, id);
    if (r != nrOk) return r;
    SetCurrent(id);
  }
  if (lock && local_.MultiUser() && !TakeRecordLock()) Fail(rcRecordLocked);
  RememberKey(record.data());
  Deliver(buffer, record, id);
  return nrOk;
}

void TORQLocalCursor::SetToBegin() {
  RequireOpen();
  current_ = {};
  atBegin_ = true;
  atEnd_ = false;
}

void TORQLocalCursor::SetToEnd() {
  RequireOpen();
  current_ = {};
  atBegin_ = false;
  atEnd_ = true;
}

int64_t TORQLocalCursor::GetRecNo() {
  RequireOpen();
  // Gives 0 off any record, or when the current record is unreadable or has no exact index entry.
  // Without an index or filter, this is the physical number.
  if (atBegin_ || atEnd_) return 0;
  TORQCursorAccessGuard g(*this);
  Refresh();
  int32_t session = 0;
  if (TORQBTreeRecordIndex* index = CurrentIndex(session)) {
    TORQKeyPath path;
    bool exact = false;
    if (!PathOfCurrent(*index, session, path, exact) || !exact) return 0;
    if (!filter_) return index->RecNo(session, path);
    return index->RecNo(session, path, [this](TORQRecordId rid) { return IdPasses(rid); });
  }
  std::vector<uint8_t> record;
  if (!Table().Read(current_, record)) return 0;
  const int64_t physical = Table().RecNoOf(current_);
  if (!filter_) return physical;
  EnsureBitmap();
  // The passing records before it plus one. For example, physical number 5 with bits 1,0,1,1
  // before it gives 3 + 1 = 4.
  return bitmap_.Bits().SetBitsBefore(static_cast<int32_t>(physical - 1)) + 1;
}

bool TORQLocalCursor::IdPasses(const TORQRecordId& id) {
  std::vector<uint8_t> record;
  return Table().Read(id, record) && Passes(record.data());
}

void TORQLocalCursor::SetRecNo(int64_t recNo) {
  RequireOpen();
  TORQCursorAccessGuard g(*this);
  Refresh();
  int32_t session = 0;
  if (TORQBTreeRecordIndex* index = CurrentIndex(session)) {
    TORQKeyPath path;
    if (!filter_)
      index->SetRecNo(session, recNo, path);
    else
      index->SetRecNo(session, recNo, path, [this](TORQRecordId rid) { return IdPasses(rid); });
    SetCurrent(index->RecordId(session, path));
    return;
  }
  if (!filter_) {
    SetCurrent(Table().IdOfRecNo(recNo));
    return;
  }
  EnsureBitmap();
  // NthSetBit(recNo - 1) finds the bit of the recNo-th passing record, and + 1 makes it a 1-based
  // physical number. For example, bits 0,1,1 with recNo 2 give bit 2, which is physical 3. A recNo
  // below 1 or beyond the count gives -1 and raises.
  const int32_t bit = recNo >= 1 ? bitmap_.Bits().NthSetBit(static_cast<int32_t>(recNo - 1)) : -1;
  if (bit < 0) RaiseORQ(20113, "Cannot set RecNo greater than RecordCount");
  SetCurrent(Table().IdOfRecNo(bit + 1));
}

int TORQLocalCursor::ComparePositions(const uint8_t* bookmark1, const uint8_t* bookmark2) {
  RequireOpen();
  // Under an index, key values are compared first. Equal keys, or records that cannot be read,
  // fall back to record id order, the same order the index keeps for equal keys.
  const TORQRecordId a = PositionOf(bookmark1), b = PositionOf(bookmark2);
  TORQCursorAccessGuard g(*this);
  int32_t session = 0;
  if (TORQBTreeRecordIndex* index = CurrentIndex(session)) {
    std::vector<uint8_t> ra, rb;
    if (Table().Read(a, ra) && Table().Read(b, rb)) {
      const int c = index->Keys().CompareValueLists(KeyValuesOf(*index, ra.data()), KeyValuesOf(*index, rb.data()));
      if (c != 0) return c < 0 ? -1 : 1;
    }
  }
  return a < b ? -1 : (b < a ? 1 : 0);
}

bool TORQLocalCursor::MoveToRecordId(const TORQRecordId& id) {
  RequireOpen();
  TORQCursorAccessGuard g(*this);
  Refresh();
  // Moves only to a record that can be read and passes the filter; otherwise the position is kept.
  if (!IdPasses(id)) return false;
  SetCurrent(id);
  return true;
}

void TORQLocalCursor::SetIndexByFields(const std::string& fieldList) {
  RequireOpen();
  tempIndex_ = nullptr;
  const std::vector<std::string> fields = SplitFieldList(fieldList);
  // An empty field list clears the index.
  if (fields.empty()) {
    SetIndexByName("");
    return;
  }
  // A table index matches when its leading columns equal the fields by name, ignoring case. For
  // example, fields A,B match an index over A,B,C.
  for (int i = 0; i < meta_.Indexes.Count(); ++i) {
    const TORQIndexDef& def = meta_.Indexes[i];
    if (def.Columns.size() < fields.size()) continue;
    bool match = true;
    for (size_t c = 0; c < fields.size() && match; ++c) match = SameText(def.Columns[c].FieldName, fields[c]);
    if (match) {
      SetIndexByName(def.Name);
      return;
    }
  }
  std::vector<TORQIndexField> columns;
  for (const std::string& name : fields) {
    const int f = meta_.Fields.IndexOf(name);
    if (f < 0) RaiseORQFmt(20043, "Cannot find index field '%s'", name.c_str());
    TORQIndexField column;
    column.Name = meta_.Fields[f].Name;
    column.BaseType = meta_.Fields[f].StorageType;
    column.Size = meta_.Fields[f].Size;
    columns.push_back(column);
  }
  if (!tempIndexes_) tempIndexes_ = std::make_unique<TORQTemporaryIndexes>();
  // An index already made over the same columns is taken again: it is
  // rebuilt only when the table changed since it was built.
  tempIndex_ = nullptr;
  // Only an ascending, case-sensitive temporary index over exactly these columns is reused.
  for (size_t i = 0; i < tempIndexes_->Count() && !tempIndex_; ++i) {
    TORQTemporaryIndex& made = tempIndexes_->At(i);
    const std::vector<TORQIndexField>& keys = made.Index().Keys().Fields();
    bool same = keys.size() == columns.size();
    for (size_t c = 0; c < columns.size() && same; ++c)
      same = keys[c].Name == columns[c].Name && !keys[c].Descending && !keys[c].CaseInsensitive;
    if (same) tempIndex_ = &made;
  }
  if (!tempIndex_) tempIndex_ = &tempIndexes_->Add(std::move(columns));
  indexName_ = tempIndex_->Name();
  // Temporary indexes have no id in the table's index list, so the id is -1.
  indexId_ = -1;
}

bool TORQLocalCursor::Locate(const std::string& fieldList, const std::vector<TORQVariant>& values,
                             const TORQLocateOptions& options) {
  RequireOpen();
  const std::vector<std::string> names = SplitFieldList(fieldList);
  if (names.size() != values.size())
    RaiseORQFmt(kErrInvalidFieldNo, "Invalid field number - FieldNo = %d, FieldCount = %d",
                static_cast<int>(values.size()), static_cast<int>(names.size()));
  std::vector<int> fields;
  for (const std::string& n : names) {
    const int f = meta_.Fields.IndexOf(n);
    if (f < 0) RaiseORQFmt(kErrProjectionField, "Cannot find field %s", n.c_str());
    fields.push_back(f);
  }
  TORQCursorAccessGuard g(*this);
  Refresh();
  // The scan starts from the first record in the current order, under the filter. On success the
  // cursor stays on the match; on failure the earlier position and flags are restored.
  const TORQRecordId savedId = current_;
  const bool savedBegin = atBegin_, savedEnd = atEnd_;
  atBegin_ = true;
  atEnd_ = false;
  current_ = {};
  std::vector<uint8_t> record;
  TORQRecordId id;
  while (Step(nmNext, record, id) == nrOk) {
    // Setting the position at each step lets Step continue from this record.
    SetCurrent(id);
    bool match = true;
    for (size_t i = 0; i < fields.size() && match; ++i) {
      const TORQVariant v = layout_.GetValue(record.data(), fields[i]);
      // A NULL search value matches only a NULL field, and a prefix match applies only to string
      // values.
      if (values[i].IsNull()) {
        match = v.IsNull();
        continue;
      }
      const bool partial = options.PartialKey && IsStringType(values[i].Type());
      match = !v.IsNull() && v.Compare(values[i], false, partial, options.CaseInsensitive) == crEqual;
    }
    if (match) return true;
  }
  current_ = savedId;
  atBegin_ = savedBegin;
  atEnd_ = savedEnd;
  return false;
}

TORQBTreeRecordIndex& TORQLocalCursor::KeySearchIndex(int32_t& treeSession) {
  Refresh();
  TORQBTreeRecordIndex* index = CurrentIndex(treeSession);
  if (!index) RaiseORQ(kErrNilPointer, "Nil pointer occured");
  return *index;
}

bool TORQLocalCursor::FindKey(const std::vector<TORQVariant>& values, bool partial, bool nearest) {
  RequireOpen();
  TORQCursorAccessGuard g(*this);
  int32_t session = 0;
  TORQBTreeRecordIndex* index = &KeySearchIndex(session);
  TORQKeyPath path;
  // Find gives the first entry at or after the values. Only as many columns as were given are
  // compared, each with its index column's case rule. With nearest set, the first readable passing
  // record is accepted even when its key differs.
  bool ok = index->Find(session, values, partial, path);
  std::vector<uint8_t> record;
  while (ok) {
    const TORQRecordId rid = index->RecordId(session, path);
    if (Table().Read(rid, record) && Passes(record.data())) {
      const std::vector<TORQVariant> key = KeyValuesOf(*index, record.data());
      bool equal = true;
      for (size_t i = 0; i < values.size() && i < key.size() && equal; ++i) {
        const bool prefix = partial && IsStringType(values[i].Type());
        const bool ci = index->Keys().Fields()[i].CaseInsensitive;
        equal = key[i].Compare(values[i], false, prefix, ci) == crEqual;
      }
      if (!equal && !nearest) return false;
      SetCurrent(rid);
      return true;
    }
    ok = index->Next(session, path);
  }
  return false;
}

void TORQLocalCursor::ScanFromKey(const std::vector<TORQVariant>& values, uint8_t* buffer,
                                  const std::function<bool()>& visit, bool equalKeysOnly) {
  RequireOpen();
  TORQCursorAccessGuard g(*this);
  int32_t session = 0;
  TORQBTreeRecordIndex* index = &KeySearchIndex(session);
  TORQKeyPath path;
  std::vector<uint8_t> record;
  bool moved = false;
  // Each passing record is delivered into the buffer and visit is called, which stops the scan by
  // returning false. With equalKeysOnly, RecordId sets past at the first key beyond the values,
  // which ends the scan. The cursor is left on the last delivered record.
  for (bool ok = index->Find(session, values, false, path); ok; ok = index->Next(session, path)) {
    bool past = false;
    const TORQRecordId rid = equalKeysOnly ? index->RecordId(session, path, values, past) : index->RecordId(session, path);
    if (past) break;
    if (!Table().Read(rid, record) || !Passes(record.data())) continue;
    SetCurrent(rid);
    moved = true;
    Deliver(buffer, record, rid);
    if (!visit()) break;
  }
  // The key of the record the cursor stays on, as GetRecord keeps it.
  if (moved) currentKey_ = KeyValuesOf(*index, buffer);
}

int32_t TORQLocalCursor::GetTableCounter() {
  RequireOpenTable();
  TORQCursorAccessGuard g(*this);
  Refresh();
  return Table().ChangeCounter();
}

// --- BLOB streams -----------------------------------------------------------

std::unique_ptr<TORQLocalBLOBStream> TORQLocalCursor::OpenBlobStream(uint8_t* buffer, int field,
                                                                    TBlobStreamMode mode) {
  RequireOpen();
  const int tableField = CheckField(field);
  if (!IsBlobType(layout_.BaseType(tableField)))
    RaiseORQFmt(kErrInvalidFieldNo, "Invalid field number - FieldNo = %d, FieldCount = %d", field, FieldCount());
  // Only one stream at a time may be open per visible field.
  for (TORQLocalBLOBStream* s : streams_)
    if (s->Field() == field)
      RaiseORQFmt(kErrBlobOpened, "BLOB field already opened. FieldNo = %d, FieldName = %s", field,
                  visible_[field].Name.c_str());
  // In multi-user sessions a table read lock covers only the stream's constructor, which reads the
  // field content. It is released whether construction succeeds or throws.
  const bool lock = local_.MultiUser();
  if (lock && !TakeTableLockOutside(lkRead, LockWaits().PostAttempts, LockWaits().PostDelayMs, false))
    Fail(rcTableLocked);
  std::unique_ptr<TORQLocalBLOBStream> stream;
  try {
    stream = std::make_unique<TORQLocalBLOBStream>(*this, buffer, field, tableField, mode);
  } catch (...) {
    if (lock) UnlockTable(lkRead);
    throw;
  }
  if (lock) UnlockTable(lkRead);
  // The caller owns the stream; the cursor keeps only a raw pointer until the stream's destructor
  // or FreeBlobStreams removes it.
  streams_.push_back(stream.get());
  return stream;
}

void TORQLocalCursor::CloseBlobStream(TORQLocalBLOBStream* stream) {
  for (auto it = streams_.begin(); it != streams_.end(); ++it)
    if (*it == stream) {
      streams_.erase(it);
      stream->Detach();
      return;
    }
}

void TORQLocalCursor::FreeBlobStreams(bool onlyUnmodified) {
  // With onlyUnmodified, modified streams stay attached so that their writes can still flush.
  // Every other stream is detached and forgotten, and further use of it raises.
  std::vector<TORQLocalBLOBStream*> keep;
  for (TORQLocalBLOBStream* s : streams_) {
    if (onlyUnmodified && s->Modified()) {
      keep.push_back(s);
      continue;
    }
    s->Detach();
  }
  streams_ = keep;
}

}  // namespace duz
