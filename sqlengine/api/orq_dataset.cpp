/*
 * Connects the dataset framework's record-buffer hooks to an engine cursor. Each framework buffer
 * is a heap Buffer that holds the cursor's record bytes and the bytes of the calculated fields.
 * Navigation, field reads and writes, edits and bookmarks all hand those record bytes to the
 * cursor, and the bookmark and its flag are stored inside them. A database is acquired through a
 * session before a subclass attaches a cursor, and it is released when the cursor is detached.
 * Filter text and Locate go to the cursor, but an OnFilterRecord handler is consulted record by
 * record on the framework's side.
 */
#include "sqlengine/api/orq_dataset.h"

#include <algorithm>
#include <cstring>

#include "dataset/db_error.h"
#include "platform/text.h"
#include "sqlengine/api/orq_database.h"
#include "sqlengine/api/orq_field_data.h"
#include "sqlengine/api/orq_session.h"
#include "sqlengine/session/local_blob_stream.h"
#include "sqlengine/sql/value/data_variant_convert.h"
#include "sqlengine/orq_raise.h"
#include "sqlengine/storage/records/field_type_catalogue.h"

namespace duz {
namespace {

// The message of every 10632 raise, used by each modifying path that finds GetCanModify false.
constexpr const char* kReadOnlyDataset = "Dataset is in read only mode";

// A BLOB stream of the dataset: the cursor's stream, which writes back into
// the record buffer, plus the field-change notice the framework expects.
class TORQBLOBStream : public TStream {
 public:
  TORQBLOBStream(TDataSet& dataset, TField& field, std::unique_ptr<TORQLocalBLOBStream> inner)
      : dataset_(dataset), field_(field), inner_(std::move(inner)) {}
  // Flushes so that pending writes reach the record and send their change notice; errors are
  // swallowed because a destructor must not throw.
  ~TORQBLOBStream() override {
    try {
      Flush();
    } catch (...) {
      // Writers flush themselves to see errors.
    }
  }
  int64_t Read(void* buffer, int64_t count) override { return inner_->Read(buffer, count); }
  // Marks the stream as written so that the next Flush announces the field change.
  int64_t Write(const void* buffer, int64_t count) override {
    const int64_t n = inner_->Write(buffer, count);
    written_ = true;
    return n;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override { return inner_->Seek(offset, origin); }
  void SetSize(int64_t size) override {
    inner_->SetSize(size);
    written_ = true;
  }
  int64_t Size() override { return inner_->Size(); }
  // Sends at most one deFieldChange per run of writes; written_ is cleared before the notice, so a
  // handler that flushes again does not repeat it.
  void Flush() override {
    inner_->Flush();
    if (written_) {
      written_ = false;
      dataset_.DataEvent(deFieldChange, &field_);
    }
  }

 private:
  TDataSet& dataset_;
  TField& field_;
  std::unique_ptr<TORQLocalBLOBStream> inner_;
  bool written_ = false;
};

// AdvancedToDatasetType gives 0 for declared types that have no dataset equivalent, and those
// become ftUnknown.
TFieldType DatasetTypeOf(const TORQFieldDef& def) {
  const uint8_t t = AdvancedToDatasetType(def.DeclaredType);
  return t == 0 ? ftUnknown : TFieldType(t);
}

// Declared size as the framework sees it: characters and bytes of text and
// byte fields, 38 for GUIDs, nothing for the others.
int DatasetSizeOf(const TORQFieldDef& def, TFieldType type) {
  if (type == ftGuid) return 38;
  if (IsStringType(type) || type == ftWideString || type == ftBytes || type == ftVarBytes) return def.Size;
  return 0;
}

}  // namespace

TORQDataSet::TORQDataSet() = default;

// Only a dataset that is still registered with a database detaches from it here.
TORQDataSet::~TORQDataSet() {
  // Subclasses close first; this only lets go of what is left.
  if (database_) database_->DetachDataSet(this);
}

std::string TORQDataSet::CurrentVersion() const { return TORQDatabase::kCurrentVersion; }

void TORQDataSet::SetDatabaseName(const std::string& name) {
  CheckInactive();
  databaseName_ = name;
  // Any other name switches inMemory_ back off, so the flag always follows the name set last.
  inMemory_ = SameText(name, "MEMORY");
}

void TORQDataSet::SetSessionName(const std::string& name) {
  CheckInactive();
  sessionName_ = name;
}

void TORQDataSet::SetInMemory(bool value) {
  CheckInactive();
  inMemory_ = value;
  // Turning the flag off leaves the current name as it is.
  if (value) databaseName_ = "MEMORY";
}

void TORQDataSet::SetReadOnly(bool value) {
  CheckInactive();
  readOnly_ = value;
}

// Acts only for its own database. Close errors are swallowed, and then the cursor is destroyed and
// database_ is cleared without calling Release.
void TORQDataSet::ForgetDatabase(TORQDatabase* db) {
  if (database_ != db) return;
  try {
    Close();
  } catch (...) {
    // The database is going away; the cursor goes with it below.
  }
  cursor_.reset();
  database_ = nullptr;
}

// database_ is set only after Acquire returns, so a failing open or Acquire leaves the dataset
// without a database.
TORQDatabase& TORQDataSet::AcquireDatabase() {
  if (databaseName_.empty()) RaiseORQ(10630, "DatabaseName property is blank");
  TORQSession& session = TORQSessionList::Instance().OpenSession(sessionName_);
  TORQDatabase& db = session.OpenDatabase(databaseName_, OwnerName);
  db.Acquire(this);
  database_ = &db;
  return db;
}

// database_ is cleared before Release, so a ForgetDatabase callback made during Release finds no
// match and does nothing.
void TORQDataSet::ReleaseDatabase() {
  TORQDatabase* db = database_;
  database_ = nullptr;
  if (db) db->Release(this);
}

// The filter is reapplied here because filter text set while the dataset was closed has reached no
// cursor yet; SetFilterText and its siblings only pass it on when the dataset is active.
void TORQDataSet::AttachCursor(std::unique_ptr<TORQCursor> cursor) {
  cursor_ = std::move(cursor);
  bookmarkSize_ = kBookmarkSize;
  InternalInitFieldDefs();
  if (Filtered()) ApplyCursorFilter(true, Filter(), FilterOptions());
}

// cursor_ is emptied first, so hooks called during the close see no cursor. A cursor that
// KeepClosedCursor takes over is not closed. If CloseTable throws, the cursor is still destroyed
// and the database released before the error is rethrown.
void TORQDataSet::DetachCursor() {
  std::unique_ptr<TORQCursor> cursor = std::move(cursor_);
  previousImage_.clear();
  if (cursor && KeepClosedCursor(cursor)) {
    ReleaseDatabase();
    return;
  }
  if (cursor) {
    try {
      cursor->CloseTable();
    } catch (...) {
      cursor.reset();
      ReleaseDatabase();
      throw;
    }
  }
  cursor.reset();
  ReleaseDatabase();
}

void TORQDataSet::InternalClose() { DetachCursor(); }

// The definitions come only from the cursor's visible fields, and without a cursor the list stays
// empty; every field is added as not required.
void TORQDataSet::InternalInitFieldDefs() {
  FieldDefs().Clear();
  if (!cursor_) return;
  const TORQFieldDefs& defs = cursor_->VisibleFieldDefs();
  for (int i = 0; i < defs.Count(); ++i) {
    const TORQFieldDef& d = defs[i];
    const TFieldType type = DatasetTypeOf(d);
    FieldDefs().Add(d.Name, type, DatasetSizeOf(d, type), false);
  }
}

const TORQFieldDefs& TORQDataSet::EngineFieldDefs() const {
  CheckActive();
  return cursor_->VisibleFieldDefs();
}

// Gives a null variant when there is no active record or the field is calculated.
TORQVariant TORQDataSet::EngineFieldValue(const std::string& fieldName) {
  CheckActive();
  const TField& field = FieldByName(fieldName);
  char* active = GetActiveRecordBuffer();
  const int i = CursorField(field);
  if (!active || i < 0) return TORQVariant();
  return cursor_->GetFieldValue(Buf(active).record.data(), i);
}

// Writes straight into the active record bytes and then sends deFieldChange so that the framework
// sees the new value; a calculated field raises "not found".
void TORQDataSet::SetEngineFieldValue(const std::string& fieldName, const TORQVariant& value) {
  CheckActive();
  TField& field = FieldByName(fieldName);
  if (State() != dsEdit && State() != dsInsert) RaiseORQ(10634, "Dataset is not in insert or edit mode");
  const int i = CursorField(field);
  if (i < 0) DatabaseError(Format("Field '%s' not found", fieldName.c_str()));
  cursor_->SetFieldValue(Buf(ActiveBuffer()).record.data(), i, value);
  DataEvent(deFieldChange, &field);
}

// The Buffer is a C++ object that is handed to the framework as an opaque char pointer; it is read
// back only through Buf and must be freed by FreeRecordBuffer. The record bytes are zero-filled
// and sized by the cursor, and they are empty when there is no cursor.
char* TORQDataSet::AllocRecordBuffer() {
  auto* b = new Buffer;
  b->record.assign(size_t(cursor_ ? cursor_->RecordBufferSize() : 0), 0);
  b->calc.assign(size_t(CalcFieldsSize()), 0);
  return reinterpret_cast<char*>(b);
}

// The cursor first releases whatever it attached to the record bytes. Then the pointer is nulled,
// so a second call returns early.
void TORQDataSet::FreeRecordBuffer(char*& buffer) {
  if (!buffer) return;
  Buffer* b = reinterpret_cast<Buffer*>(buffer);
  if (cursor_ && !b->record.empty()) cursor_->FreeRecordBuffer(b->record.data());
  delete b;
  buffer = nullptr;
}

void TORQDataSet::InternalInitRecord(char* buffer) { cursor_->InitRecordBuffer(Buf(buffer).record.data()); }

void TORQDataSet::ClearCalcFields(char* buffer) { std::fill(Buf(buffer).calc.begin(), Buf(buffer).calc.end(), 0); }

void TORQDataSet::InternalFirst() { cursor_->SetToBegin(); }

void TORQDataSet::InternalLast() { cursor_->SetToEnd(); }

// Maps the framework's mode to the cursor's navigation. The loop repeats only when an
// OnFilterRecord handler refuses a record while moving next or prior.
TGetResult TORQDataSet::GetRecord(char* buffer, TGetMode mode, bool doCheck) {
  Buffer& b = Buf(buffer);
  const int nav = mode == gmNext ? nmNext : mode == gmPrior ? nmPrior : nmCurrent;
  for (;;) {
    const int r = cursor_->GetRecord(b.record.data(), nav);
    if (r == nrBof) return grBOF;
    if (r == nrEof) return grEOF;
    if (r != nrOk) {
      if (doCheck) RaiseORQ(10631, "Cannot retrieve record");
      return grError;
    }
    // Marks the buffer as holding a stored record, which is what InternalSetToRecord and the
    // bookmark checks rely on.
    b.record[size_t(cursor_->BookmarkFlagOffset())] = uint8_t(bfCurrent);
    // Calculated fields are filled before the filter handler runs, so the handler can read them.
    GetCalcFields(buffer);
    if (!Filtered() || !OnFilterRecord() || FilterRecordAccepted(buffer)) return grOK;
    // A record the handler refuses: the current one counts as missing,
    // moving goes on in the same direction.
    if (mode == gmCurrent) {
      if (doCheck) RaiseORQ(10631, "Cannot retrieve record");
      return grError;
    }
  }
}

// Only buffers that GetRecord marked bfCurrent carry a record position; for any other buffer the
// cursor stays where it is.
void TORQDataSet::InternalSetToRecord(char* buffer) {
  const uint8_t* rec = Buf(buffer).record.data();
  if (TBookmarkFlag(rec[cursor_->BookmarkFlagOffset()]) != bfCurrent) return;
  cursor_->MoveToRecordId(TORQCursor::PositionOf(rec + cursor_->BookmarkOffset()));
}

void TORQDataSet::InternalRefresh() {
  // An event handler's verdicts may have changed with the data.
  if (Filtered() && OnFilterRecord()) cursor_->InvalidateRecordBitmap();
}

// FieldNo is 1-based and visible fields are 0-based, so FieldNo 3 reads visible field 2.
int TORQDataSet::CursorField(const TField& field) const {
  if (field.Calculated()) return -1;
  return field.FieldNo() - 1;
}

// False means no value: no record, no cursor, a calculated field without a cursor index, or a null
// field. With a null buffer or a BLOB field only the non-null answer is given, because BLOB
// content is read through DoCreateBlobStream.
bool TORQDataSet::GetFieldData(TField& field, void* buffer) {
  char* active = GetActiveRecordBuffer();
  if (!active || !cursor_) return false;
  Buffer& b = Buf(active);
  if (field.Calculated()) return ReadCalcField(b.calc.data(), field, buffer);
  const int i = CursorField(field);
  if (i < 0) return false;
  if (cursor_->IsFieldNull(b.record.data(), i)) return false;
  if (!buffer || field.IsBlob()) return true;
  return ORQValueToFieldData(cursor_->GetFieldValue(b.record.data(), i), field.DataType(), field.Size(), buffer);
}

// A null buffer yields a null value through FieldDataToORQValue. The variant starts out typed with
// the field's declared base type, so the converted value is cast back to that type.
void TORQDataSet::SetFieldData(TField& field, const void* buffer) {
  char* active = GetActiveRecordBuffer();
  if (!active) DatabaseError("No current record");
  Buffer& b = Buf(active);
  if (field.Calculated()) {
    WriteCalcField(b.calc.data(), field, buffer);
    return;
  }
  const int i = CursorField(field);
  TORQVariant value(AdvancedToBaseType(cursor_->VisibleFieldDefs()[i].DeclaredType));
  FieldDataToORQValue(buffer, field.DataType(), field.Size(), value);
  cursor_->SetFieldValue(b.record.data(), i, value);
}

// Opening a stream in any mode other than read needs a modifiable dataset. The wrapper makes
// written content announce the field change.
std::unique_ptr<TStream> TORQDataSet::DoCreateBlobStream(TField& field, TBlobStreamMode mode) {
  if (mode != bmRead && !GetCanModify()) RaiseORQ(10632, kReadOnlyDataset);
  char* active = GetActiveRecordBuffer();
  if (!active) DatabaseError("No current record");
  auto inner = cursor_->OpenBlobStream(Buf(active).record.data(), CursorField(field), mode);
  return std::make_unique<TORQBLOBStream>(*this, field, std::move(inner));
}

bool TORQDataSet::GetCanModify() { return !readOnly_ && cursor_ && !cursor_->ReadOnly(); }

// Keeps a copy of the record bytes as they stand after PrepareEdit; InternalPost passes this copy
// to the cursor as the previous image.
void TORQDataSet::InternalEdit() {
  char* active = ActiveBuffer();
  cursor_->PrepareEdit(Buf(active).record.data());
  previousImage_ = Buf(active).record;
}

void TORQDataSet::InternalInsert() { previousImage_.clear(); }

void TORQDataSet::CheckPostable() {
  if (!Active()) RaiseORQ(10633, "Dataset is not opened");
  if (State() != dsEdit && State() != dsInsert) RaiseORQ(10634, "Dataset is not in insert or edit mode");
  if (!GetCanModify()) RaiseORQ(10632, kReadOnlyDataset);
}

// In other states the framework's Post runs without these checks.
void TORQDataSet::Post() {
  if (State() == dsEdit || State() == dsInsert) CheckPostable();
  TDataSet::Post();
}

void TORQDataSet::InternalPost() {
  CheckPostable();
  Buffer& b = Buf(ActiveBuffer());
  const bool insert = State() == dsInsert;
  // Inserts pass no previous image; an edit passes the one that InternalEdit captured.
  cursor_->Post(b.record.data(), insert || previousImage_.empty() ? nullptr : previousImage_.data(), insert);
  previousImage_.clear();
}

void TORQDataSet::InternalCancel() {
  cursor_->Cancel();
  previousImage_.clear();
}

void TORQDataSet::InternalDelete() {
  if (!GetCanModify()) RaiseORQ(10632, kReadOnlyDataset);
  cursor_->Delete(Buf(ActiveBuffer()).record.data());
}

// The record bytes are copied, so the cursor posts from its own copy and leaves the framework's
// buffer untouched.
void TORQDataSet::InternalAddRecord(const char* buffer, bool append) {
  (void)append;  // the engine keeps its own order
  if (!GetCanModify()) RaiseORQ(10632, kReadOnlyDataset);
  std::vector<uint8_t> record = Buf(buffer).record;
  cursor_->Post(record.data(), nullptr, true);
}

// The bookmark lives inside the record bytes at the cursor's offset, and exactly kBookmarkSize
// bytes are copied.
void TORQDataSet::GetBookmarkData(const char* buffer, void* data) {
  std::memcpy(data, Buf(buffer).record.data() + cursor_->BookmarkOffset(), kBookmarkSize);
}

void TORQDataSet::SetBookmarkData(char* buffer, const void* data) {
  std::memcpy(Buf(buffer).record.data() + cursor_->BookmarkOffset(), data, kBookmarkSize);
}

TBookmarkFlag TORQDataSet::GetBookmarkFlag(const char* buffer) {
  return TBookmarkFlag(Buf(buffer).record[size_t(cursor_->BookmarkFlagOffset())]);
}

void TORQDataSet::SetBookmarkFlag(char* buffer, TBookmarkFlag flag) {
  Buf(buffer).record[size_t(cursor_->BookmarkFlagOffset())] = uint8_t(flag);
}

void TORQDataSet::InternalGotoBookmark(const void* bookmark) {
  if (!cursor_->MoveToRecordId(TORQCursor::PositionOf(static_cast<const uint8_t*>(bookmark))))
    DatabaseError("Record not found");
}

// Bookmarks shorter than a position are invalid. Otherwise the cursor moves to the id and reads
// the record into a scratch buffer, and UpdateCursorPos before and after keeps the cursor on the
// active record.
bool TORQDataSet::BookmarkValid(const TBookmark& bookmark) {
  if (!cursor_ || bookmark.size() < size_t(kPositionSize)) return false;
  std::vector<uint8_t> probe(size_t(cursor_->RecordBufferSize()));
  UpdateCursorPos();
  const TORQRecordId id = TORQCursor::PositionOf(bookmark.data());
  if (!cursor_->MoveToRecordId(id)) return false;
  const bool ok = cursor_->GetRecord(probe.data(), nmCurrent) == nrOk;
  cursor_->FreeRecordBuffer(probe.data());
  UpdateCursorPos();
  return ok;
}

int TORQDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // Empty bookmarks are left to the framework's ordering.
  if (a.empty() || b.empty()) return TDataSet::CompareBookmarks(a, b);
  return cursor_->ComparePositions(a.data(), b.data());
}

int TORQDataSet::GetRecordCount() { return cursor_ ? int(cursor_->GetRecordCount()) : 0; }

// Gives -1 while inserting and whenever the cursor reports a number of 0 or less.
int TORQDataSet::GetRecNo() {
  if (!cursor_ || State() == dsInsert) return -1;
  const int64_t n = cursor_->GetRecNo();
  return n <= 0 ? -1 : int(n);
}

bool TORQDataSet::InternalSetRecNo(int value) {
  // Accepts only 1 to the record count; with 10 records, 11 is refused.
  if (value < 1 || value > GetRecordCount()) return false;
  cursor_->SetRecNo(value);
  return true;
}

// Clears the cursor filter when filtering is off or the text is blank or only whitespace.
// NoPartialCompare is inverted into Partial.
void TORQDataSet::ApplyCursorFilter(bool filtered, const std::string& text, TFilterOptions options) {
  if (!cursor_) return;
  if (!filtered || text.find_first_not_of(" \t\r\n") == std::string::npos) {
    cursor_->ClearFilter();
    return;
  }
  TORQFilterOptions o;
  o.CaseInsensitive = options.CaseInsensitive;
  o.Partial = !options.NoPartialCompare;
  cursor_->SetFilter(text, o);
}

void TORQDataSet::SetFilterText(const std::string& value) {
  // Only an active, filtered dataset passes the new text on. Browse mode is checked before the
  // cursor filter changes.
  if (Active() && Filtered()) {
    CheckBrowseMode();
    ApplyCursorFilter(true, value, FilterOptions());
  }
  TDataSet::SetFilterText(value);
}

void TORQDataSet::SetFiltered(bool value) {
  if (value == Filtered()) return;
  if (Active()) {
    CheckBrowseMode();
    ApplyCursorFilter(value, Filter(), FilterOptions());
  }
  TDataSet::SetFiltered(value);
}

void TORQDataSet::SetFilterOptions(TFilterOptions value) {
  if (Active() && Filtered()) {
    CheckBrowseMode();
    ApplyCursorFilter(true, Filter(), value);
  }
  TDataSet::SetFilterOptions(value);
}

void TORQDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
  // A new handler may accept other records, so earlier per-record results are dropped.
  if (cursor_) cursor_->InvalidateRecordBitmap();
  TDataSet::SetOnFilterRecord(std::move(handler));
}

// One array value given for several fields is unpacked, so "A;B" with one array of 1 and 2 gives 1
// and 2. The output always has one entry per field: missing values stay null and extra values are
// ignored.
std::vector<TORQVariant> TORQDataSet::EngineValues(const std::string& keyFields,
                                                   const std::vector<Variant>& keyValues) const {
  const std::vector<TField*> fields = GetFieldList(keyFields);
  std::vector<Variant> values = keyValues;
  if (values.size() == 1 && values[0].Type() == VarType::Array && fields.size() > 1) values = values[0].Items();
  std::vector<TORQVariant> out;
  for (size_t i = 0; i < fields.size(); ++i) {
    TORQVariant v;
    if (i < values.size()) AssignFromVariant(v, values[i]);
    out.push_back(std::move(v));
  }
  return out;
}

bool TORQDataSet::Locate(const std::string& keyFields, const std::vector<Variant>& keyValues, TLocateOptions options) {
  CheckBrowseMode();
  // An OnFilterRecord handler is the framework's to consult.
  if (Filtered() && OnFilterRecord()) return TDataSet::Locate(keyFields, keyValues, options);
  TORQLocateOptions o;
  o.CaseInsensitive = options.CaseInsensitive;
  o.PartialKey = options.PartialKey;
  const std::vector<TORQVariant> values = EngineValues(keyFields, keyValues);
  // values always has one entry per key field, so this compares the number of fields with the
  // number of values that were given.
  if (values.size() != (keyValues.size() == 1 && keyValues[0].Type() == VarType::Array ? keyValues[0].Items().size()
                                                                                          : keyValues.size()))
    return TDataSet::Locate(keyFields, keyValues, options);  // the framework reports the mismatch
  // The cursor is first put on the active record. If nothing is found it is put back there; if a
  // record is found, Resync reloads the buffers around the new position.
  UpdateCursorPos();
  if (!cursor_->Locate(keyFields, values, o)) {
    UpdateCursorPos();
    return false;
  }
  Resync();
  return true;
}

}  // namespace duz
