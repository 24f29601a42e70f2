/*
 * Presents one table as a dataset. list_ holds the record references in the current index's order,
 * or in physical order when index_ is -1; it is cut to the active range and then passed to
 * ApplyFilter, and pos_ is the current row's place in it. Opening logs in, takes the table from
 * the database and builds the field and index definitions from it. Posts and deletes go through
 * TCoveTableIO, and list_ is then patched here rather than reread, except that a post with no
 * range or filter fetches the whole list again.
 */
#include "configstore/cove_table.h"

#include <algorithm>

#include "configstore/cove_error.h"
#include "configstore/field_text.h"
#include "platform/error.h"
#include "platform/text.h"

namespace duz::cove {

TCoveTable::~TCoveTable() { Close(); }

// The names belong to the old database, so both are cleared when it changes.
void TCoveTable::SetDatabaseName(const std::string& name) {
  TCDEDataSet::SetDatabaseName(name);
  tableName_.clear();
  indexName_.clear();
}

void TCoveTable::SetTableName(const std::string& name) {
  CheckInactive();
  tableName_ = name;
}

void TCoveTable::SetReadOnly(bool value) {
  CheckInactive();
  readOnly_ = value;
}

// Field sizes are passed only for string types, and 0 for all others. Each index's field numbers
// are turned into a comma-joined list of field names, and its option bits are mapped to the
// framework's flags.
void TCoveTable::InternalInitFieldDefs() {
  FieldDefs().Clear();
  for (const TCoveFieldDef& f : tableIO_->FieldDefs())
    FieldDefs().Add(f.name, static_cast<TFieldType>(f.type), IsStringType(f.type) ? f.size : 0);
  indexDefs_.Clear();
  for (const TCoveIndexDef& x : tableIO_->IndexDefs()) {
    std::string fields;
    for (int32_t f : x.fields) {
      if (!fields.empty()) fields += ",";
      fields += tableIO_->FieldDefs()[size_t(f)].name;
    }
    TIndexOptions o;
    o.Primary = x.options & tiPrimary;
    o.Unique = x.options & tiUnique;
    o.Descending = x.options & tiDescending;
    o.CaseInsensitive = x.options & tiCaseInsensitive;
    indexDefs_.Add(x.name, fields, o);
  }
}

// tableIO_ is set only after Open succeeds, so a failing Open is never matched by a Close. Any
// failure at any step closes what was done so far and rethrows. A refused login becomes the silent
// EAbort.
void TCoveTable::InternalOpen() {
  AcquireDatabase();
  try {
    if (!database_->Login()) throw EAbort();
    TCoveTableIO& t = database_->Table(tableName_);
    t.Open();
    tableIO_ = &t;
    InternalInitFieldDefs();
    bookmarkSize_ = 4;
    if (DefaultFields()) CreateFields();
    BindFields();
    scratch_ = AllocRecordBuffer();
    PrepareFilter();
    SelectIndex();
    RebuildList();
  } catch (...) {
    InternalClose();
    throw;
  }
}

// Copes with a half-finished open, because each step checks what exists before undoing it.
void TCoveTable::InternalClose() {
  if (scratch_) FreeRecordBuffer(scratch_);
  if (tableIO_) tableIO_->Close();
  tableIO_ = nullptr;
  list_.clear();
  pos_ = -1;
  rangeActive_ = false;
  ReleaseDatabase();
}

// Any one of the four read-only settings (dataset, missing database, database, file) forbids
// changes.
bool TCoveTable::GetCanModify() {
  return !readOnly_ && database_ && !database_->ReadOnly() && !database_->FileIO().IsReadOnly();
}

// The named index is used when it exists. An empty or unknown name falls back to the first index
// flagged primary, and with none the table stays in physical order (-1).
void TCoveTable::SelectIndex() {
  index_ = -1;
  if (!tableIO_) return;
  if (!indexName_.empty()) index_ = tableIO_->IndexNumber(indexName_);
  if (index_ < 0)
    for (size_t k = 0; k < tableIO_->IndexDefs().size(); ++k)
      if (tableIO_->IndexDefs()[k].options & tiPrimary) {
        index_ = int(k);
        break;
      }
}

// List 0 is physical order and list k + 1 belongs to index k. A range takes the first key not
// below the start up to, but not including, the first key above the end. For keys 1, 3, 3, 5 and
// the range 3..3 that gives from 1 and to 3, so two rows. An end below the start gives an empty
// list.
void TCoveTable::RebuildList() {
  list_ = tableIO_->List(index_ + 1);
  if (rangeActive_ && index_ >= 0) {
    int from = tableIO_->Search(index_ + 1, rangeStart_, false);
    int to = tableIO_->Search(index_ + 1, rangeEnd_, true);
    if (to < from) to = from;
    list_ = RefList(list_.begin() + from, list_.begin() + to);
  }
  pos_ = -1;
  ApplyFilter();
}

// While closed the name is only stored; it takes effect at the next open. While open, the range is
// dropped and the table moves to the first row.
void TCoveTable::SetIndexName(const std::string& name) {
  if (!Active()) {
    indexName_ = name;
    return;
  }
  CheckBrowseMode();
  indexName_ = name;
  rangeActive_ = false;
  SelectIndex();
  RebuildList();
  First();
}

// Rebuilds from the lists tableIO_ already holds in memory; the file is not read again here.
void TCoveTable::InternalRefresh() {
  RebuildList();
}

// Without an index, list_ is ascending by record number, so a lower bound by recNo finds the
// place. With an index, a binary search finds the spot after the last equal key, so a record goes
// behind its equals. Each step reads a key back from the file.
int TCoveTable::PlaceInList(const RecordRef& ref) {
  if (index_ < 0) {
    auto it = std::lower_bound(list_.begin(), list_.end(), ref,
                               [](const RecordRef& a, const RecordRef& b) { return a.recNo < b.recNo; });
    return int(it - list_.begin());
  }
  KeyValues key = tableIO_->ReadKey(index_, ref);
  int lo = 0, hi = int(list_.size());
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (tableIO_->CompareKeys(index_, tableIO_->ReadKey(index_, list_[size_t(mid)]), key) <= 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// An edit uses the reference at pos_, and an append takes the reference TCoveTableIO assigns. The
// record number is then stored in the buffer. With a range or filter, the record is kept visible
// and placed by its key even if it no longer matches. Either way, pos_ is found again by record
// number.
void TCoveTable::Store(char* buffer, bool modify) {
  TFieldBuffers fb = FieldBuffersOf(buffer);
  RecordRef ref;
  if (modify) {
    ref = list_.at(size_t(pos_));
    tableIO_->ModifyRecord(ref, fb);
  } else {
    tableIO_->AppendRecord(fb, &ref);
  }
  Buf(buffer).recNo = ref.recNo;
  if (!rangeActive_ && !FilterActive()) {
    list_ = tableIO_->List(index_ + 1);
  } else {
    // With a range or filter the record stays visible, placed by its key.
    int old = IndexInList(ref.recNo);
    if (old >= 0) list_.erase(list_.begin() + old);
    list_.insert(list_.begin() + PlaceInList(ref), ref);
  }
  pos_ = IndexInList(ref.recNo);
}

void TCoveTable::InternalPost() {
  CheckCanModify();
  // The store lock nests with the ones TCoveTableIO takes, keeping the store held across the write
  // and the key reads that place the row.
  StoreLock lock(database_->FileIO());
  Store(ActiveBuffer(), State() == dsEdit);
}

void TCoveTable::InternalAddRecord(const char* buffer, bool append) {
  CheckCanModify();
  // The append flag is not consulted: the record always goes through Store as a new one, without
  // the outer lock that InternalPost takes.
  Store(const_cast<char*>(buffer), false);
}

void TCoveTable::InternalDelete() {
  CheckCanModify();
  // After the erase, pos_ moves to the new last row when the deleted row was last, and becomes -1
  // when the list is now empty.
  if (pos_ < 0 || pos_ >= int(list_.size())) DatabaseError("No records");
  tableIO_->DeleteRecord(list_[size_t(pos_)]);
  list_.erase(list_.begin() + pos_);
  if (pos_ >= int(list_.size())) pos_ = int(list_.size()) - 1;
}

// Builds one zero-filled slot per key field, sized as the table stores it. Missing, null or empty
// values stay all zeros, and values beyond the key's field count are ignored.
KeyValues TCoveTable::KeyFromVariants(const std::vector<Variant>& values) {
  const TCoveIndexDef& def = tableIO_->IndexDefs()[size_t(index_)];
  KeyValues key;
  for (size_t k = 0; k < def.fields.size(); ++k) {
    int f = def.fields[k];
    std::vector<uint8_t> slot(size_t(tableIO_->SlotSizeOf(f)), 0);
    if (k < values.size() && !values[k].IsNull() && !values[k].IsEmpty())
      TextToSlot(tableIO_->FieldDefs()[size_t(f)].type, values[k].AsString(), slot.data(), slot.size());
    key.push_back(std::move(slot));
  }
  return key;
}

// The index is checked before browse mode, so a table with no index fails here without leaving
// edit mode.
void TCoveTable::SetRange(const std::vector<Variant>& start, const std::vector<Variant>& end) {
  CheckActive();
  if (index_ < 0) DatabaseError("No index currently active");
  CheckBrowseMode();
  rangeStart_ = KeyFromVariants(start);
  rangeEnd_ = KeyFromVariants(end);
  rangeActive_ = true;
  RebuildList();
  First();
}

void TCoveTable::CancelRange() {
  CheckActive();
  CheckBrowseMode();
  rangeActive_ = false;
  RebuildList();
  First();
}

}  // namespace duz::cove
