/*
 * Binds datasets to session databases and implements the record cursor over a table's record list.
 * TCDBDataSet resolves its session and database by name and acquires or releases the database,
 * which counts its users. TCDEDataSet keeps each record buffer as a heap Buffer object passed
 * around as a char pointer. It holds list_, the record references in current order, with pos_ as
 * the cursor, and reads records through tableIO_ into slot-layout bytes. Filtering narrows list_
 * using the parsed expression and the OnFilterRecord event; subclasses set tableIO_ and implement
 * RebuildList, which the filter setters call before moving to First.
 */
#include "configstore/cove_dataset.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "configstore/bytes.h"
#include "configstore/cove_error.h"
#include "configstore/cove_session.h"
#include "configstore/field_text.h"
#include "dataset/date_time.h"
#include "platform/error.h"

namespace duz::cove {

// ---- TCDBDataSet

void TCDBDataSet::SetDatabaseName(const std::string& name) {
  CheckInactive();
  databaseName_ = name;
}

void TCDBDataSet::SetSessionName(const std::string& name) {
  CheckInactive();
  sessionName_ = name;
}

TCoveDatabase& TCDBDataSet::FindDatabase() {
  // The lock covers both the session lookup and OpenDatabase, so they run as one step under the
  // session lock.
  std::lock_guard<std::recursive_mutex> g(SessionLock());
  TCoveSession* session = FindSession(sessionName_);
  if (!session) DatabaseError(Format("Invalid session name %s", sessionName_.c_str()));
  return session->OpenDatabase(databaseName_);
}

void TCDBDataSet::AcquireDatabase() {
  TCoveDatabase& db = FindDatabase();
  // A temporary database that is not yet connected takes this dataset's medium type; the
  // database's setter raises once it is open.
  if (db.Temporary() && !db.Connected()) db.SetMediumType(medium_);
  db.SetConnected(true);
  // Acquire follows a successful connect, so a failed SetConnected leaves no registration to
  // release.
  db.Acquire(this);
  database_ = &db;
}

void TCDBDataSet::ReleaseDatabase() {
  TCoveDatabase* db = database_;
  // database_ is cleared before Release, because Release may destroy a temporary database.
  database_ = nullptr;
  if (db) db->Release(this);
}

// ---- TCDEDataSet

TCDEDataSet::~TCDEDataSet() = default;

void TCDEDataSet::SetMediumType(TCoveDBMediumType m) {
  CheckInactive();
  medium_ = m;
}

void TCDEDataSet::SetPassword(const std::string& password) {
  TCoveDatabase& db = FindDatabase();
  // Connects without Acquire, so this dataset is not counted as a user of the database.
  if (db.Temporary() && !db.Connected()) db.SetMediumType(medium_);
  db.SetConnected(true);
  db.SetPassword(password);
}

char* TCDEDataSet::AllocRecordBuffer() {
  // The char pointer is really a Buffer, so only FreeRecordBuffer may free it. Sizes come from the
  // open table and are empty when there is none.
  auto* b = new Buffer;
  b->data.assign(size_t(tableIO_ ? tableIO_->RecordSize() : 0), 0);
  b->blobs.resize(tableIO_ ? tableIO_->FieldDefs().size() : 0);
  b->calc.assign(size_t(CalcFieldsSize()), 0);
  return reinterpret_cast<char*>(b);
}

void TCDEDataSet::FreeRecordBuffer(char*& buffer) {
  delete reinterpret_cast<Buffer*>(buffer);
  buffer = nullptr;
}

void TCDEDataSet::InternalInitRecord(char* buffer) {
  Buffer& b = Buf(buffer);
  std::fill(b.data.begin(), b.data.end(), 0);
  for (auto& s : b.blobs) s.Clear();
  b.recNo = -1;
  if (!tableIO_) return;
  // A new record's date is today and its time now; a date-time stays 0.
  TDateTime now = Now();
  // Now() is days plus a day fraction; 45000.75 gives day 45000 + kDateDelta and ms 64800000. The
  // modulo turns a fraction that rounds to a full day into 0 instead of 86400000.
  int32_t day = int32_t(std::floor(now)) + kDateDelta;
  int32_t ms = int32_t(std::lround((now - std::floor(now)) * 86400000.0)) % 86400000;
  for (size_t i = 0; i < tableIO_->FieldDefs().size(); ++i) {
    uint8_t t = tableIO_->FieldDefs()[i].type;
    if (t == cftDate) PutI32(b.data.data() + tableIO_->SlotOffset(int(i)), day);
    if (t == cftTime) PutI32(b.data.data() + tableIO_->SlotOffset(int(i)), ms);
  }
}

void TCDEDataSet::ClearCalcFields(char* buffer) { std::fill(Buf(buffer).calc.begin(), Buf(buffer).calc.end(), 0); }

void TCDEDataSet::ReadRecordAt(int position, char* buffer) {
  Buffer& b = Buf(buffer);
  // at() raises for a position outside the list.
  const RecordRef& ref = list_.at(size_t(position));
  TFieldBuffers fb = FieldBuffersOf(buffer);
  tableIO_->ReadRecord(ref, fb);
  b.recNo = ref.recNo;
  b.flag = bfCurrent;
  // Calculated fields are filled only after the stored fields are read, so they can use them.
  GetCalcFields(buffer);
}

TFieldBuffers TCDEDataSet::FieldBuffersOf(char* buffer) {
  Buffer& b = Buf(buffer);
  TFieldBuffers fb;
  for (size_t i = 0; i < tableIO_->FieldDefs().size(); ++i) {
    TFieldBufferItem item;
    item.type = tableIO_->FieldDefs()[i].type;
    item.size = tableIO_->SlotSizeOf(int(i));
    // BLOB fields point at the buffer's stream; all other types point at their fixed slot in data.
    if (IsBlobType(item.type))
      item.blob = &b.blobs[i];
    else
      item.data = b.data.data() + tableIO_->SlotOffset(int(i));
    // Definitions without a field object are neither read nor written.
    item.active = Fields().FieldByNumber(int(i) + 1) != nullptr;
    fb.push_back(item);
  }
  return fb;
}

TGetResult TCDEDataSet::GetRecord(char* buffer, TGetMode mode, bool doCheck) {
  const int count = static_cast<int>(list_.size());
  // With an empty list, Prior reports BOF, Next reports EOF and Current reports an error, raising
  // only with doCheck.
  if (count == 0) {
    if (mode == gmCurrent && doCheck) DatabaseError("No records");
    return mode == gmPrior ? grBOF : (mode == gmCurrent ? grError : grEOF);
  }
  switch (mode) {
    case gmCurrent:
      if (pos_ < 0 || pos_ >= count) {
        if (doCheck) DatabaseError("No records");
        return grError;
      }
      break;
    case gmNext:
      // Next past the last record parks pos_ at count, where InternalLast puts it; Prior before
      // the first parks at -1. With count 3, pos_ 2 then Next gives 3 (EOF), and a following Prior
      // returns to record 2.
      if (pos_ >= count - 1) {
        pos_ = count;
        return grEOF;
      }
      ++pos_;
      break;
    case gmPrior:
      if (pos_ <= 0) {
        pos_ = -1;
        return grBOF;
      }
      --pos_;
      break;
  }
  ReadRecordAt(pos_, buffer);
  return grOK;
}

int TCDEDataSet::IndexInList(int32_t recNo) const {
  // Linear search, so every bookmark or resync lookup costs one pass over list_.
  for (size_t i = 0; i < list_.size(); ++i)
    if (list_[i].recNo == recNo) return int(i);
  return -1;
}

void TCDEDataSet::InternalSetToRecord(char* buffer) {
  int i = IndexInList(Buf(buffer).recNo);
  // A record number no longer in the list leaves the cursor where it is.
  if (i >= 0) pos_ = i;
}

bool TCDEDataSet::GetFieldData(TField& field, void* buffer) {
  char* active = GetActiveRecordBuffer();
  if (!active) return false;
  Buffer& b = Buf(active);
  if (field.Calculated()) return ReadCalcField(b.calc.data(), field, buffer);
  const int i = field.FieldNo() - 1;
  if (i < 0 || !tableIO_) return false;
  // A BLOB is non-null when it holds bytes; its content is read through DoCreateBlobStream.
  if (field.IsBlob()) return b.blobs[size_t(i)].Size() > 0;
  const uint8_t* slot = b.data.data() + tableIO_->SlotOffset(i);
  // Stores keep no nulls; an empty text reads as null.
  if (IsStringType(tableIO_->FieldDefs()[size_t(i)].type) && slot[0] == 0) return false;
  // Copies the smaller of field size and slot size; a null buffer only asks whether the value is
  // non-null.
  if (buffer) std::memcpy(buffer, slot, size_t(std::min(field.DataSize(), tableIO_->SlotSizeOf(i))));
  return true;
}

void TCDEDataSet::SetFieldData(TField& field, const void* buffer) {
  char* active = GetActiveRecordBuffer();
  if (!active) DatabaseError("No current record");
  Buffer& b = Buf(active);
  if (field.Calculated()) {
    WriteCalcField(b.calc.data(), field, buffer);
    return;
  }
  const int i = field.FieldNo() - 1;
  uint8_t* slot = b.data.data() + tableIO_->SlotOffset(i);
  const size_t size = size_t(tableIO_->SlotSizeOf(i));
  // The slot is zeroed first, so a shorter value leaves no old bytes and a null buffer stores
  // zeros. String slots are forced to end in a zero byte, so a 10-byte slot keeps at most 9
  // characters.
  std::memset(slot, 0, size);
  if (buffer) std::memcpy(slot, buffer, std::min(size, size_t(field.DataSize())));
  if (IsStringType(tableIO_->FieldDefs()[size_t(i)].type)) slot[size - 1] = 0;
}

std::unique_ptr<TStream> TCDEDataSet::DoCreateBlobStream(TField& field, TBlobStreamMode mode) {
  char* active = GetActiveRecordBuffer();
  if (!active) DatabaseError("No current record");
  TOptimBlobStream* blob = &Buf(active).blobs.at(size_t(field.FieldNo() - 1));
  std::string content;
  // Write mode starts from empty content; the other modes start from the current BLOB bytes.
  if (mode != bmWrite) {
    const auto& d = blob->Data();
    content.assign(d.begin(), d.end());
  }
  // The callback holds a pointer into the record buffer's blobs and stays usable only while that
  // buffer lives.
  return std::make_unique<TBlobMemoryStream>(field, mode, content, [blob](const std::string& c) {
    blob->Assign(std::vector<uint8_t>(c.begin(), c.end()));
    blob->SetModified(true);
  });
}

// The bookmark is the 4-byte record number, not the list position, so it still finds the record
// after list_ is rebuilt.
void TCDEDataSet::GetBookmarkData(const char* buffer, void* data) { std::memcpy(data, &Buf(buffer).recNo, 4); }
void TCDEDataSet::SetBookmarkData(char* buffer, const void* data) { std::memcpy(&Buf(buffer).recNo, data, 4); }
TBookmarkFlag TCDEDataSet::GetBookmarkFlag(const char* buffer) { return Buf(buffer).flag; }
void TCDEDataSet::SetBookmarkFlag(char* buffer, TBookmarkFlag flag) { Buf(buffer).flag = flag; }

void TCDEDataSet::InternalGotoBookmark(const void* bookmark) {
  int32_t recNo;
  std::memcpy(&recNo, bookmark, 4);
  int i = IndexInList(recNo);
  // A record missing from the current list, for example one filtered out, cannot be reached by
  // bookmark.
  if (i < 0) DatabaseError("Bookmark not found");
  pos_ = i;
}

bool TCDEDataSet::BookmarkValid(const TBookmark& bookmark) {
  if (bookmark.size() != 4 || !tableIO_) return false;
  int32_t recNo;
  std::memcpy(&recNo, bookmark.data(), 4);
  return IndexInList(recNo) >= 0;
}

int TCDEDataSet::GetRecNo() {
  if (list_.empty()) return -1;
  // Before the first record (pos_ -1) this reports 1; pos_ 4 reports 5.
  return pos_ < 0 ? 1 : pos_ + 1;
}

bool TCDEDataSet::InternalSetRecNo(int value) {
  // Numbers are 1-based, so with 3 records valid values are 1 to 3.
  if (value < 1 || value > int(list_.size())) return false;
  pos_ = value - 1;
  return true;
}

// ---- filtering

bool TCDEDataSet::RecordMatches(int position, bool useEvent) {
  // Reads into scratch_, not the active buffer, so scanning leaves the shown record alone;
  // scratch_ has to be an allocated record buffer here.
  ReadRecordAt(position, scratch_);
  Buffer& b = Buf(scratch_);
  if (useEvent && OnFilterRecord()) {
    // The filter state lets the event read field values from scratch_; the old state is restored
    // on both the normal and the exception path.
    TDataSetState old = SetTempState(dsFilter);
    bool ok = false;
    try {
      ok = FilterRecordAccepted(scratch_);
    } catch (...) {
      RestoreState(old);
      throw;
    }
    RestoreState(old);
    if (!ok) return false;
  }
  // The event is checked first, and the expression runs only if the event accepts. BLOB values are
  // compared as their raw bytes in a string.
  return parser_.Evaluate(
      [&](int f) {
        const TCoveFieldDef& def = tableIO_->FieldDefs()[size_t(f)];
        if (IsBlobType(def.type)) {
          const auto& d = b.blobs[size_t(f)].Data();
          FilterValue v;
          v.kind = FilterValue::Str;
          v.s.assign(d.begin(), d.end());
          return v;
        }
        return SlotToFilterValue(def.type, b.data.data() + tableIO_->SlotOffset(f), size_t(tableIO_->SlotSizeOf(f)));
      },
      FilterOptions());
}

void TCDEDataSet::ApplyFilter() {
  if (!FilterActive()) return;
  RefList kept;
  const int total = int(list_.size());
  for (int i = 0; i < total; ++i) {
    // Progress counts records scanned; with 4 records the second reports ProgressPercent(2, 4).
    if (RecordMatches(i, true)) kept.push_back(list_[size_t(i)]);
    if (onFilterProgress_) onFilterProgress_(ProgressPercent(uint64_t(i + 1), uint64_t(total)));
  }
  list_ = std::move(kept);
  // The cursor returns to before the first record, since old positions no longer match the
  // narrowed list.
  pos_ = -1;
}

namespace {
TFilterParser::FieldLookup LookupIn(TCoveTableIO* t) {
  // Returns false when there is no table or the name is unknown, which lets the parser reject the
  // text.
  return [t](const std::string& name, int& field, uint8_t& type) {
    if (!t) return false;
    field = t->FieldIndex(name);
    if (field < 0) return false;
    type = t->FieldDefs()[size_t(field)].type;
    return true;
  };
}
}  // namespace

void TCDEDataSet::PrepareFilter() {
  if (tableIO_) parser_.Parse(Filter(), LookupIn(tableIO_));
}

void TCDEDataSet::SetFilterText(const std::string& value) {
  if (tableIO_) {
    // A text that does not parse leaves the old filter in place.
    parser_.Parse(value, LookupIn(tableIO_));
  }
  TDataSet::SetFilterText(value);
  // Only an active, filtered dataset rebuilds; otherwise the new text simply waits for later use.
  if (Active() && Filtered()) {
    RebuildList();
    First();
  }
}

void TCDEDataSet::SetFiltered(bool value) {
  if (value == Filtered()) return;
  if (Active()) CheckBrowseMode();
  // Parsed before the flag changes, so the rebuild sees the current expression.
  if (value && tableIO_) parser_.Parse(Filter(), LookupIn(tableIO_));
  TDataSet::SetFiltered(value);
  if (Active()) {
    RebuildList();
    First();
  }
}

void TCDEDataSet::SetFilterOptions(TFilterOptions value) {
  TDataSet::SetFilterOptions(value);
  if (Active() && Filtered()) {
    RebuildList();
    First();
  }
}

bool TCDEDataSet::Find(bool forward, bool fromEnd) {
  CheckBrowseMode();
  // Parses lazily when a filter text exists but was never parsed, so Find works even while
  // Filtered is false.
  if (tableIO_ && !parser_.HasExpression() && !Filter().empty()) parser_.Parse(Filter(), LookupIn(tableIO_));
  const int count = int(list_.size());
  int start;
  // fromEnd starts at an end of the list; otherwise it starts one step past the cursor. With count
  // 5 and pos_ 2, forward scans 3..4 and backward scans 1..0.
  if (fromEnd)
    start = forward ? 0 : count - 1;
  else
    start = forward ? pos_ + 1 : pos_ - 1;
  for (int i = start; i >= 0 && i < count; i += forward ? 1 : -1) {
    // Both the expression and the event decide, but list_ is not narrowed; only the cursor moves.
    if (RecordMatches(i, true)) {
      pos_ = i;
      Resync();
      return true;
    }
  }
  return false;
}

bool TCDEDataSet::FindFirst() { return Find(true, true); }
bool TCDEDataSet::FindLast() { return Find(false, true); }
bool TCDEDataSet::FindNext() {
  // pos_ is brought up to date before scanning relative to it.
  UpdateCursorPos();
  return Find(true, false);
}
bool TCDEDataSet::FindPrior() {
  UpdateCursorPos();
  return Find(false, false);
}

}  // namespace duz::cove
