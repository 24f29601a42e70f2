/*
 * An in-memory dataset for tests that plugs into the framework's record-buffer hooks. Each record
 * buffer the framework holds is really a Buffer object hidden behind a char pointer. It carries a
 * copy of one stored Record plus calculated-field bytes and a bookmark flag. Reads and writes go
 * to that copy, and only InternalPost, Store and the External methods touch records_. The cursor
 * pos_ is an index into records_, where -1 means before the first and records_.size() means past
 * the last. Bookmarks are stable record ids, and every count or record number reruns the filter
 * over the stored records.
 */
#include "mem_dataset.h"

#include <algorithm>
#include <cstring>

#include "dataset/db_error.h"
#include "platform/text.h"

namespace duz::test {

// Every field starts null (nulls of 1) and blank. The calc bytes are sized from CalcFieldsSize(),
// so this must run after BindFields. liveBuffers_ lets tests check that allocations and frees
// balance.
char* MemDataSet::AllocRecordBuffer() {
  auto* b = new Buffer;
  b->rec.data.assign(static_cast<size_t>(recordSize_), 0);
  b->rec.nulls.assign(static_cast<size_t>(FieldDefs().Count()), 1);
  b->rec.blobs.assign(static_cast<size_t>(FieldDefs().Count()), std::string());
  b->calc.assign(static_cast<size_t>(CalcFieldsSize()), 0);
  ++liveBuffers_;
  return reinterpret_cast<char*>(b);
}

// Nulling the caller's pointer lets InternalClose's checks skip a buffer that is already freed.
void MemDataSet::FreeRecordBuffer(char*& buffer) {
  delete reinterpret_cast<Buffer*>(buffer);
  buffer = nullptr;
  --liveBuffers_;
}

// Record ids start at 1, so an id of 0 matches no stored record until the buffer is posted.
void MemDataSet::InternalInitRecord(char* buffer) {
  Buffer& b = Buf(buffer);
  b.rec.id = 0;
  std::fill(b.rec.data.begin(), b.rec.data.end(), 0);
  std::fill(b.rec.nulls.begin(), b.rec.nulls.end(), 1);
  for (auto& s : b.rec.blobs) s.clear();
}

void MemDataSet::ClearCalcFields(char* buffer) { std::fill(Buf(buffer).calc.begin(), Buf(buffer).calc.end(), 0); }

// Offsets accumulate the DataSize of each definition. Fields of 4 and 11 bytes give offsets 0 and
// 4 and a record size of 15.
void MemDataSet::InternalOpen() {
  offsets_.clear();
  recordSize_ = 0;
  for (int i = 0; i < FieldDefs().Count(); ++i) {
    offsets_.push_back(recordSize_);
    recordSize_ += FieldDefs()[i].DataSize();
  }
  open_ = true;
  // The error comes after open_ is set, so the close path sees an open cursor. Clearing the flag
  // makes only the next open fail.
  if (failOpen_) {
    failOpen_ = false;
    DatabaseError("open failed");
  }
  bookmarkSize_ = sizeof(int32_t);
  if (DefaultFields()) CreateFields();
  BindFields();  // the scratch buffer needs the calculated-field size
  scratch_ = AllocRecordBuffer();
  for (auto& r : records_) {  // definitions may have changed while closed
    r.data.resize(static_cast<size_t>(recordSize_));
    r.nulls.resize(static_cast<size_t>(FieldDefs().Count()), 1);
    r.blobs.resize(static_cast<size_t>(FieldDefs().Count()));
  }
  // With pos_ at -1, the first gmNext lands on index 0.
  pos_ = -1;
}

// records_ is kept, so the data survives a close and a reopen.
void MemDataSet::InternalClose() {
  if (scratch_) FreeRecordBuffer(scratch_);
  if (keyBuffer_) FreeRecordBuffer(keyBuffer_);
  open_ = false;
}

// In key state, field reads and writes go to the key buffer and leave the current record
// untouched.
char* MemDataSet::GetActiveRecordBuffer() {
  return State() == dsSetKey ? keyBuffer_ : TDataSet::GetActiveRecordBuffer();
}

// The key buffer is allocated once and reused, but cleared on each call.
void MemDataSet::SetKey() {
  CheckBrowseMode();
  if (!keyBuffer_) keyBuffer_ = AllocRecordBuffer();
  InternalInitRecord(keyBuffer_);
  SetState(dsSetKey);
}

// Only the Name field's text is kept as the key.
void MemDataSet::Post() {
  if (State() != dsSetKey) {
    TDataSet::Post();
    return;
  }
  keyText_ = FieldByName("Name").AsString();
  SetState(dsBrowse);
}

// Cancelling key state leaves the previous keyText_ in place.
void MemDataSet::Cancel() {
  if (State() != dsSetKey) {
    TDataSet::Cancel();
    return;
  }
  SetState(dsBrowse);
}

// Text ends at the first zero byte or at the field's size, whichever comes first. A 10-byte slot
// holding "Ann" and zeros gives "Ann", and a full slot gives all 10 bytes.
std::string MemDataSet::RawText(const Record& r, int defIndex) const {
  const char* p = r.data.data() + offsets_[static_cast<size_t>(defIndex)];
  return std::string(p, strnlen(p, static_cast<size_t>(FieldDefs()[defIndex].DataSize())));
}

// The record is copied into buffer and calc fields are computed before any test, so OnFilterRecord
// sees them. A rejected record still leaves buffer overwritten. A null value never matches the
// filter text, the comparison is exact on raw bytes, and an unknown field name raises an error.
bool MemDataSet::Accepts(int index, char* buffer) {
  Buffer& b = Buf(buffer);
  b.rec = records_[static_cast<size_t>(index)];
  b.flag = bfCurrent;
  GetCalcFields(buffer);
  if (!Filtered()) return true;
  if (!filterField_.empty()) {
    const int def = FieldDefs().IndexOf(filterField_);
    if (def < 0) DatabaseError("Filter field '" + filterField_ + "' not found");
    if (b.rec.nulls[static_cast<size_t>(def)] || RawText(b.rec, def) != filterValue_) return false;
  }
  return FilterRecordAccepted(buffer);
}

// The text splits at the first '=', so "Name=a=b" filters Name on "a=b". Text without '=' clears
// both parts and leaves filtering to OnFilterRecord.
void MemDataSet::SetFilterText(const std::string& value) {
  const size_t eq = value.find('=');
  filterField_ = eq == std::string::npos ? std::string() : value.substr(0, eq);
  filterValue_ = eq == std::string::npos ? std::string() : value.substr(eq + 1);
  TDataSet::SetFilterText(value);
}

// Next and Prior step past hidden records. With 3 records, the middle one hidden and pos_ at 0,
// gmNext rejects 1 and returns index 2. At the ends pos_ rests at records_.size() or -1.
TGetResult MemDataSet::GetRecord(char* buffer, TGetMode mode, bool doCheck) {
  const int count = static_cast<int>(records_.size());
  switch (mode) {
    case gmCurrent:
      if (pos_ < 0 || pos_ >= count || !Accepts(pos_, buffer)) {
        if (doCheck) DatabaseError("No records");
        return grError;
      }
      return grOK;
    case gmNext:
      while (true) {
        // The guard keeps repeated Next calls at the end from pushing pos_ beyond the count.
        if (pos_ < count) ++pos_;
        if (pos_ >= count) return grEOF;
        if (Accepts(pos_, buffer)) return grOK;
      }
    case gmPrior:
      while (true) {
        if (pos_ >= 0) --pos_;
        if (pos_ < 0) return grBOF;
        if (Accepts(pos_, buffer)) return grOK;
      }
  }
  return grError;
}

int MemDataSet::IndexOfId(int32_t id) const {
  for (size_t i = 0; i < records_.size(); ++i)
    if (records_[i].id == id) return static_cast<int>(i);
  return -1;
}

// An id not found, such as 0 from an unposted buffer, leaves the cursor where it was.
void MemDataSet::InternalSetToRecord(char* buffer) {
  const int i = IndexOfId(Buf(buffer).rec.id);
  if (i >= 0) pos_ = i;
}

// FieldNo is 1-based. For blobs only presence is reported and nothing is copied. A null buffer
// lets the caller test for null without reading.
bool MemDataSet::GetFieldData(TField& field, void* buffer) {
  char* active = GetActiveRecordBuffer();
  if (!active) return false;
  Buffer& b = Buf(active);
  if (field.Calculated()) return ReadCalcField(b.calc.data(), field, buffer);
  const auto i = static_cast<size_t>(field.FieldNo() - 1);
  if (field.IsBlob()) return !b.rec.blobs[i].empty();
  if (b.rec.nulls[i]) return false;
  if (buffer) std::memcpy(buffer, b.rec.data.data() + FieldOffset(field.FieldNo()), static_cast<size_t>(field.DataSize()));
  return true;
}

// A null buffer marks the field null and zeroes its slot, so RawText later yields empty text.
void MemDataSet::SetFieldData(TField& field, const void* buffer) {
  char* active = GetActiveRecordBuffer();
  if (!active) DatabaseError("No current record");
  Buffer& b = Buf(active);
  if (field.Calculated()) {
    WriteCalcField(b.calc.data(), field, buffer);
    return;
  }
  const auto i = static_cast<size_t>(field.FieldNo() - 1);
  char* slot = b.rec.data.data() + FieldOffset(field.FieldNo());
  b.rec.nulls[i] = buffer ? 0 : 1;
  if (buffer)
    std::memcpy(slot, buffer, static_cast<size_t>(field.DataSize()));
  else
    std::memset(slot, 0, static_cast<size_t>(field.DataSize()));
}

// The stream starts from the slot's current text, and its callback replaces that same string with
// the content written.
std::unique_ptr<TStream> MemDataSet::DoCreateBlobStream(TField& field, TBlobStreamMode mode) {
  char* active = GetActiveRecordBuffer();
  if (!active) DatabaseError("No current record");
  std::string* slot = &Buf(active).rec.blobs[static_cast<size_t>(field.FieldNo() - 1)];
  return std::make_unique<TBlobMemoryStream>(field, mode, *slot, [slot](const std::string& c) { *slot = c; });
}

// Ids come from nextId_ and are never reused, even after deletes. An insert goes at pos_ clamped
// to the record range, so pos_ -1 inserts at 0 and pos_ 5 with 3 records appends. A refused post
// stores nothing.
void MemDataSet::Store(const char* buffer, bool append) {
  if (failPosts_) DatabaseError("post refused");
  Record r = Buf(buffer).rec;
  r.id = nextId_++;
  int at = append ? static_cast<int>(records_.size()) : std::clamp(pos_, 0, static_cast<int>(records_.size()));
  records_.insert(records_.begin() + at, std::move(r));
  pos_ = at;
}

// In edit state the buffer overwrites the record at pos_ and keeps its id, since the buffer was
// loaded from it. Otherwise a buffer flagged bfEOF appends and any other inserts.
void MemDataSet::InternalPost() {
  if (State() == dsEdit) {
    if (failPosts_) DatabaseError("post refused");
    records_.at(static_cast<size_t>(pos_)) = Buf(ActiveBuffer()).rec;
    return;
  }
  Store(ActiveBuffer(), GetBookmarkFlag(ActiveBuffer()) == bfEOF);
}

void MemDataSet::InternalAddRecord(const char* buffer, bool append) { Store(buffer, append); }

// After the erase, pos_ points at the following record, or at the end.
void MemDataSet::InternalDelete() { records_.erase(records_.begin() + pos_); }

// The bookmark is the 4-byte record id, so it stays valid while inserts and deletes shift indices.
void MemDataSet::GetBookmarkData(const char* buffer, void* data) {
  std::memcpy(data, &Buf(buffer).rec.id, sizeof(int32_t));
}

void MemDataSet::SetBookmarkData(char* buffer, const void* data) {
  std::memcpy(&Buf(buffer).rec.id, data, sizeof(int32_t));
}

TBookmarkFlag MemDataSet::GetBookmarkFlag(const char* buffer) { return Buf(buffer).flag; }

void MemDataSet::SetBookmarkFlag(char* buffer, TBookmarkFlag flag) { Buf(buffer).flag = flag; }

void MemDataSet::InternalGotoBookmark(const void* bookmark) {
  int32_t id = 0;
  std::memcpy(&id, bookmark, sizeof id);
  const int i = IndexOfId(id);
  if (i < 0) DatabaseError("Bookmark not found");
  pos_ = i;
}

// A bookmark is valid only if it has the id's size and its record still exists.
bool MemDataSet::BookmarkValid(const TBookmark& bookmark) {
  if (bookmark.size() != sizeof(int32_t)) return false;
  int32_t id = 0;
  std::memcpy(&id, bookmark.data(), sizeof id);
  return IndexOfId(id) >= 0;
}

// Each stored record runs through Accepts using scratch_, so the filter and calc fields apply and
// scratch_ is overwritten.
int MemDataSet::GetRecordCount() {
  int n = 0;
  for (int i = 0; i < static_cast<int>(records_.size()); ++i)
    if (Accepts(i, scratch_)) ++n;
  return n;
}

// Counts accepted records up to and including pos_. With index 1 of 3 hidden and pos_ at 2, the
// result is 2. Off either end it gives -1.
int MemDataSet::GetRecNo() {
  if (pos_ < 0 || pos_ >= static_cast<int>(records_.size())) return -1;
  int n = 0;
  for (int i = 0; i <= pos_; ++i)
    if (Accepts(i, scratch_)) ++n;
  return n;
}

// Writes straight into the stored record, bypassing every buffer. Zero-filling first leaves
// shorter text terminated, and the field becomes non-null.
void MemDataSet::ExternalSet(int recordIndex, const std::string& fieldName, const std::string& text) {
  const int def = FieldDefs().IndexOf(fieldName);
  Record& r = records_.at(static_cast<size_t>(recordIndex));
  char* slot = r.data.data() + offsets_[static_cast<size_t>(def)];
  std::memset(slot, 0, static_cast<size_t>(FieldDefs()[def].DataSize()));
  std::memcpy(slot, text.data(), text.size());
  r.nulls[static_cast<size_t>(def)] = 0;
}

// pos_ is not adjusted here.
void MemDataSet::ExternalDelete(int recordIndex) { records_.erase(records_.begin() + recordIndex); }

std::string MemDataSet::StoredText(int recordIndex, const std::string& fieldName) const {
  const Record& r = records_.at(static_cast<size_t>(recordIndex));
  const int def = FieldDefs().IndexOf(fieldName);
  // A null field reads as empty text.
  return r.nulls[static_cast<size_t>(def)] ? std::string() : RawText(r, def);
}

std::string MemDataSet::StoredBlob(int recordIndex, const std::string& fieldName) const {
  return records_.at(static_cast<size_t>(recordIndex)).blobs.at(static_cast<size_t>(FieldDefs().IndexOf(fieldName)));
}

}  // namespace duz::test
