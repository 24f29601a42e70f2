/*
 * Runs the dataset's state machine over engine hooks (InternalOpen, GetRecord, InternalPost and
 * the like). It tracks the state, the active record buffer and the bof/eof flags, and fires the
 * Before/After notifications around each step. While the dataset is open, two record buffers are
 * kept: records are read into tempBuffer_ and swapped into activeBuffer_ only on success, so a
 * failed move keeps the current record. UpdateCursorPos realigns the engine's cursor with the
 * active record before relative moves and edits. Field access is redirected to calculation, filter
 * or search buffers by switching state temporarily with Restore.
 */
#include "dataset/dataset.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "dataset/db_consts.h"
#include "dataset/db_error.h"
#include "dataset/index_defs.h"
#include "platform/text.h"

namespace duz {

namespace {

// Restores a saved value when the scope ends (also on exceptions).
template <typename T>
class Restore {
 public:
  // Saves the current value and installs the new one with a single std::exchange; the destructor
  // puts the saved value back, so nested Restore objects unwind in reverse order.
  Restore(T& target, T value) : target_(target), saved_(std::exchange(target, std::move(value))) {}
  ~Restore() { target_ = std::move(saved_); }
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;

 private:
  T& target_;
  T saved_;
};

bool IsEditState(TDataSetState s) { return s == dsEdit || s == dsInsert; }

}  // namespace

TDataSet::TDataSet() = default;

// The hooks are out of reach here: subclasses close in their own destructor.
TDataSet::~TDataSet() = default;

// ---- opening and closing

void TDataSet::SetActive(bool value) {
  if (value == Active()) return;
  if (value)
    DoOpen();
  else
    DoClose();
}

void TDataSet::DoOpen() {
  Notify(BeforeOpen);
  // Declaring no data fields means fields are built from fieldDefs_ at open and removed again at
  // close; declared calculated fields do not count.
  defaultFields_ = std::none_of(fields_.items_.begin(), fields_.items_.end(),
                                [](const auto& f) { return f->FieldKind() == fkData; });
  fieldsBound_ = false;
  state_ = dsOpening;
  try {
    InternalOpen();
    // If InternalOpen already set fieldsBound_, this step is skipped; otherwise fields are created
    // if needed and bound here, after the engine has filled fieldDefs_.
    if (!fieldsBound_) {
      if (defaultFields_) CreateFields();
      BindFields();
    }
    activeBuffer_ = AllocRecordBuffer();
    tempBuffer_ = AllocRecordBuffer();
    state_ = dsBrowse;
    modified_ = false;
    hasRecord_ = false;
    bof_ = true;
    eof_ = false;
    InternalFirst();
    // The first record goes into the spare buffer and is swapped in only on success; an empty
    // dataset opens with both bof_ and eof_ set.
    if (GetRecord(tempBuffer_, gmNext, true) == grOK) {
      std::swap(activeBuffer_, tempBuffer_);
      hasRecord_ = true;
    } else {
      eof_ = true;
    }
  } catch (...) {
    // A failed open leaves the dataset closed.
    if (activeBuffer_) FreeRecordBuffer(activeBuffer_);
    if (tempBuffer_) FreeRecordBuffer(tempBuffer_);
    activeBuffer_ = tempBuffer_ = nullptr;
    state_ = dsInactive;
    hasRecord_ = false;
    bof_ = eof_ = true;
    try {
      // Closing the cursor is best effort, so the exception rethrown is the one that made the open
      // fail.
      if (IsCursorOpen()) InternalClose();
    } catch (...) {
    }
    if (defaultFields_) DestroyFields();
    fieldsBound_ = false;
    throw;
  }
  DataEvent(deUpdateState);
  Notify(AfterOpen);
  if (hasRecord_) Notify(AfterScroll);
}

void TDataSet::DoClose() {
  // A pending edit or insert is discarded, not posted, while the buffers still exist for Cancel's
  // Resync.
  if (IsEditState(state_) || state_ == dsSetKey) Cancel();
  Notify(BeforeClose);
  state_ = dsInactive;
  modified_ = false;
  hasRecord_ = false;
  bof_ = eof_ = true;
  if (activeBuffer_) FreeRecordBuffer(activeBuffer_);
  if (tempBuffer_) FreeRecordBuffer(tempBuffer_);
  activeBuffer_ = tempBuffer_ = nullptr;
  InternalClose();
  if (defaultFields_) DestroyFields();
  fieldsBound_ = false;
  DataEvent(deUpdateState);
  Notify(AfterClose);
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError(dbmsg::kDataSetClosed);
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError(dbmsg::kDataSetOpen);
}

void TDataSet::CheckCanModify() {
  if (!GetCanModify()) DatabaseError(dbmsg::kDataSetReadOnly);
}

// ---- fields

TField& TDataSet::AddField(const std::string& name, TFieldType type, int size, TFieldKind kind) {
  CheckInactive();
  if (name.empty()) DatabaseError(dbmsg::kFieldNameMissing);
  // Fields can be added only while closed, because BindFields assigns their numbers and offsets at
  // open.
  if (FindField(name)) DatabaseError(Format(dbmsg::kDuplicateFieldName, name.c_str()));
  fields_.items_.push_back(std::make_unique<TField>(*this, name, type, size, kind));
  fields_.items_.back()->index_ = fields_.Count() - 1;
  return *fields_.items_.back();
}

void TDataSet::CreateFields() {
  // Data fields come first, one per definition in definition order; indexes are then renumbered to
  // the new positions.
  std::vector<std::unique_ptr<TField>> created;
  for (int i = 0; i < fieldDefs_.Count(); ++i) {
    const TFieldDef& def = fieldDefs_[i];
    // An ftUnknown definition raises before fields_ is replaced, so the list stays as it was.
    if (def.DataType() == ftUnknown) DatabaseError(Format(dbmsg::kUnknownFieldType, def.Name().c_str()));
    auto field = std::make_unique<TField>(*this, def.Name(), def.DataType(), def.Size(), fkData);
    field->required_ = def.Required();
    created.push_back(std::move(field));
  }
  for (auto& f : fields_.items_) created.push_back(std::move(f));  // declared calculated fields follow
  fields_.items_ = std::move(created);
  for (int i = 0; i < fields_.Count(); ++i) fields_[i].index_ = i;
}

void TDataSet::BindFields() {
  int offset = 0;
  for (int i = 0; i < fields_.Count(); ++i) {
    TField& f = fields_[i];
    f.index_ = i;
    if (f.kind_ == fkData) {
      // Data fields are matched to definitions by name and must have the same type; a size of 0
      // takes the definition's size.
      const TFieldDef* def = fieldDefs_.Find(f.name_);
      if (!def) DatabaseError(Format(dbmsg::kFieldNotFound, f.name_.c_str()));
      if (def->DataType() != f.type_)
        DatabaseError(Format("Type mismatch for field '%s', expecting: %s actual: %s", f.name_.c_str(),
                             FieldTypeName(f.type_), FieldTypeName(def->DataType())));
      f.fieldNo_ = def->FieldNo();
      if (f.size_ == 0) f.size_ = def->Size();
    } else {
      f.fieldNo_ = 0;
      // Each non-data field gets a slot in the calculated area: one flag byte plus DataSize bytes.
      // Sizes 4 and 8 give offsets 0 and 5 and a calcFieldsSize_ of 14.
      f.offset_ = offset;
      offset += f.DataSize() + 1;
    }
  }
  calcFieldsSize_ = offset;
  fieldsBound_ = true;
}

void TDataSet::DestroyFields() {
  auto& items = fields_.items_;
  // Only data fields are removed, so user-declared calculated fields survive a close and reopen.
  items.erase(std::remove_if(items.begin(), items.end(), [](const auto& f) { return f->FieldKind() == fkData; }),
              items.end());
  for (int i = 0; i < fields_.Count(); ++i) fields_[i].index_ = i;
}

std::vector<TField*> TDataSet::GetFieldList(const std::string& fieldNames) const {
  std::vector<TField*> list;
  for (const std::string& name : SplitFieldNames(fieldNames)) list.push_back(&FieldByName(name));
  return list;
}

Variant TDataSet::FieldValue(const std::string& fieldNames) const {
  const std::vector<TField*> list = GetFieldList(fieldNames);
  // One name yields the plain value; several names yield a Variant array in name order.
  if (list.size() == 1) return list[0]->AsVariant();
  std::vector<Variant> values;
  for (TField* f : list) values.push_back(f->AsVariant());
  return Variant::Array(std::move(values));
}

void TDataSet::SetFieldValue(const std::string& fieldNames, const Variant& value) {
  const std::vector<TField*> list = GetFieldList(fieldNames);
  if (list.size() == 1) {
    list[0]->SetAsVariant(value);
    return;
  }
  // For several names the value must be an array of exactly that many items, assigned in order.
  if (value.Type() != VarType::Array || value.Items().size() != list.size())
    DatabaseError(dbmsg::kValueCountMismatch);
  for (size_t i = 0; i < list.size(); ++i) list[i]->SetAsVariant(value.Items()[i]);
}

void TDataSet::SetFields(const std::vector<Variant>& values) {
  if (values.size() > static_cast<size_t>(FieldCount())) DatabaseError(dbmsg::kFieldIndexError);
  for (size_t i = 0; i < values.size(); ++i)
    if (!values[i].IsEmpty()) fields_[static_cast<int>(i)].SetAsVariant(values[i]);
}

// ---- state services

TDataSetState TDataSet::SetTempState(TDataSetState state) { return std::exchange(state_, state); }

void TDataSet::RestoreState(TDataSetState state) { state_ = state; }

void TDataSet::SetState(TDataSetState state) {
  if (state == state_) return;
  state_ = state;
  modified_ = false;
  DataEvent(deUpdateState);
}

// The buffer that field access uses in each state; nullptr in browse mode on an empty dataset and
// in every unlisted state.
char* TDataSet::GetActiveRecordBuffer() {
  switch (state_) {
    case dsBrowse: return hasRecord_ ? activeBuffer_ : nullptr;
    case dsEdit:
    case dsInsert: return activeBuffer_;
    case dsCalcFields: return calcBuffer_;
    case dsFilter: return filterBuffer_;
    default: return nullptr;
  }
}

void TDataSet::GetCalcFields(char* buffer) {
  // With no calculated fields (calcFieldsSize_ 0), OnCalcFields is never called.
  if (calcFieldsSize_ == 0) return;
  // While the handler runs, field access goes to buffer; the state and buffer are restored even if
  // the handler throws.
  Restore<TDataSetState> state(state_, dsCalcFields);
  Restore<char*> calc(calcBuffer_, buffer);
  ClearCalcFields(buffer);
  Notify(OnCalcFields);
}

bool TDataSet::FilterRecordAccepted(char* buffer) {
  // Without a handler every record passes; otherwise the handler sees the candidate through
  // filterBuffer_ and may clear accept.
  if (!onFilterRecord_) return true;
  Restore<TDataSetState> state(state_, dsFilter);
  Restore<char*> filter(filterBuffer_, buffer);
  bool accept = true;
  onFilterRecord_(*this, accept);
  return accept;
}

bool TDataSet::ReadCalcField(const char* calcArea, const TField& field, void* buffer) {
  const char* slot = calcArea + field.Offset();
  // The flag byte written by WriteCalcField marks null (0) or set; a null buffer only tests the
  // flag.
  if (slot[0] == 0) return false;
  if (buffer) std::memcpy(buffer, slot + 1, static_cast<size_t>(field.DataSize()));
  return true;
}

void TDataSet::WriteCalcField(char* calcArea, const TField& field, const void* buffer) {
  char* slot = calcArea + field.Offset();
  // A null source marks the field null and zeroes its bytes.
  slot[0] = buffer ? 1 : 0;
  if (buffer)
    std::memcpy(slot + 1, buffer, static_cast<size_t>(field.DataSize()));
  else
    std::memset(slot + 1, 0, static_cast<size_t>(field.DataSize()));
}

void TDataSet::UpdateCursorPos() {
  // Only a record the cursor holds (bfCurrent) is sought; a new record under insert or append has
  // no position yet.
  if (hasRecord_ && GetBookmarkFlag(activeBuffer_) == bfCurrent) InternalSetToRecord(activeBuffer_);
}

void TDataSet::ClearBuffers() {
  hasRecord_ = false;
  bof_ = eof_ = true;
}

void TDataSet::Resync() {
  // Rereads the current record, falling back to the next and then the prior one, so a dataset that
  // lost its current record still shows a neighbour; it is marked empty when none exists.
  if (GetRecord(tempBuffer_, gmCurrent, false) != grOK && GetRecord(tempBuffer_, gmNext, false) != grOK &&
      GetRecord(tempBuffer_, gmPrior, false) != grOK) {
    ClearBuffers();
    return;
  }
  std::swap(activeBuffer_, tempBuffer_);
  hasRecord_ = true;
  bof_ = eof_ = false;
}

void TDataSet::DataEvent(TDataEvent event, TField* field) {
  // Only field changes are handled; other events such as deUpdateState and deRecordChange do
  // nothing here.
  if (event != deFieldChange || !field) return;
  if (field->FieldKind() == fkData) modified_ = true;
  if (field->OnChange) field->OnChange(*field);
  if (autoCalcFields_ && field->FieldKind() == fkData && IsEditState(state_)) GetCalcFields(activeBuffer_);
}

void TDataSet::AfterSetFieldData(TField& field) {
  // Writes made while computing calculated fields, filtering, or in dsInternalCalc or dsNewValue
  // mark nothing modified and fire no OnChange.
  switch (state_) {
    case dsCalcFields:
    case dsInternalCalc:
    case dsFilter:
    case dsNewValue:
      return;
    default:
      DataEvent(deFieldChange, &field);
  }
}

// ---- navigation

void TDataSet::First() {
  // CheckBrowseMode first posts a modified edit or cancels an unmodified one.
  CheckBrowseMode();
  Notify(BeforeScroll);
  InternalFirst();
  if (GetRecord(tempBuffer_, gmNext, true) == grOK) {
    std::swap(activeBuffer_, tempBuffer_);
    hasRecord_ = true;
    bof_ = true;
    eof_ = false;
  } else {
    ClearBuffers();
  }
  Notify(AfterScroll);
}

void TDataSet::Last() {
  CheckBrowseMode();
  Notify(BeforeScroll);
  InternalLast();
  if (GetRecord(tempBuffer_, gmPrior, true) == grOK) {
    std::swap(activeBuffer_, tempBuffer_);
    hasRecord_ = true;
    bof_ = false;
    eof_ = true;
  } else {
    ClearBuffers();
  }
  Notify(AfterScroll);
}

bool TDataSet::Step(TGetMode mode) {
  // The cursor is realigned with the active record before each step, and a failed step leaves the
  // active buffer unchanged.
  UpdateCursorPos();
  if (GetRecord(tempBuffer_, mode, true) != grOK) return false;
  std::swap(activeBuffer_, tempBuffer_);
  return true;
}

int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  // A move toward an end that has already been reached returns 0 without scroll events.
  if (distance == 0 || (distance > 0 && eof_) || (distance < 0 && bof_)) return 0;
  Notify(BeforeScroll);
  bof_ = eof_ = false;
  int moved = 0;
  // Returns the signed count actually moved: MoveBy(3) with two records ahead moves 2, returns 2
  // and sets eof_.
  for (; distance > 0; --distance, ++moved) {
    if (!Step(gmNext)) {
      eof_ = true;
      break;
    }
  }
  for (; distance < 0; ++distance, --moved) {
    if (!Step(gmPrior)) {
      bof_ = true;
      break;
    }
  }
  Notify(AfterScroll);
  return moved;
}

int TDataSet::RecNo() {
  // There is no record number while the dataset is closed or while a new record is being inserted.
  if (!Active() || state_ == dsInsert) return -1;
  UpdateCursorPos();
  return GetRecNo();
}

bool TDataSet::InternalSetRecNo(int value) {
  // Reads value records forward from the start into the spare buffer, so the active record stays
  // intact; numbers below 1 fail at once.
  if (value < 1) return false;
  InternalFirst();
  for (int i = 0; i < value; ++i)
    if (GetRecord(tempBuffer_, gmNext, false) != grOK) return false;
  return true;
}

void TDataSet::SetRecNo(int value) {
  CheckBrowseMode();
  if (value == RecNo()) return;
  Notify(BeforeScroll);
  // On success Resync reads the record reached; otherwise the cursor goes back to the active
  // record.
  if (InternalSetRecNo(value))
    Resync();
  else
    UpdateCursorPos();
  Notify(AfterScroll);
}

int TDataSet::RecordCount() {
  if (!Active()) return 0;
  return GetRecordCount();
}

// ---- editing

void TDataSet::Edit() {
  if (IsEditState(state_)) return;
  CheckActive();
  if (!hasRecord_) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  Notify(BeforeEdit);
  // The cursor is realigned first, so the engine edits the record that is shown.
  UpdateCursorPos();
  InternalEdit();
  GetCalcFields(activeBuffer_);
  SetState(dsEdit);
  DataEvent(deRecordChange);
  Notify(AfterEdit);
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  Notify(BeforeInsert);
  Notify(BeforeScroll);
}

void TDataSet::InitNewRecord(bool append) {
  if (append)
    InternalLast();
  else
    UpdateCursorPos();
  InternalInitRecord(activeBuffer_);
  ClearCalcFields(activeBuffer_);
  // bfEOF and bfInserted keep UpdateCursorPos and BookmarkAvailable away from a record the engine
  // does not hold yet.
  SetBookmarkFlag(activeBuffer_, append ? bfEOF : bfInserted);
  hasRecord_ = true;
  bof_ = eof_ = false;
  InternalInsert();
  SetState(dsInsert);
  // If OnNewRecord throws, the new record is discarded and the dataset returns to browse on a
  // stored record before rethrowing.
  try {
    Notify(OnNewRecord);
  } catch (...) {
    InternalCancel();
    SetState(dsBrowse);
    Resync();
    throw;
  }
  // Values set in OnNewRecord do not count as changes, so CheckBrowseMode cancels an untouched new
  // record instead of posting it.
  modified_ = false;
}

void TDataSet::Insert() {
  BeginInsertAppend();
  InitNewRecord(false);
  Notify(AfterInsert);
  Notify(AfterScroll);
}

void TDataSet::Append() {
  BeginInsertAppend();
  InitNewRecord(true);
  Notify(AfterInsert);
  Notify(AfterScroll);
}

void TDataSet::CheckRequiredFields() {
  for (int i = 0; i < fields_.Count(); ++i) {
    TField& f = fields_[i];
    if (f.Required() && !f.ReadOnly() && f.FieldKind() == fkData && f.IsNull())
      DatabaseError(Format(dbmsg::kFieldRequired, f.FieldName().c_str()));
  }
}

void TDataSet::Post() {
  CheckActive();
  if (!IsEditState(state_)) return;
  Notify(BeforePost);
  CheckRequiredFields();
  // Only an edited record has a cursor position to restore; an inserted record has none (see
  // UpdateCursorPos).
  if (state_ == dsEdit) UpdateCursorPos();
  InternalPost();
  SetState(dsBrowse);
  // Resync replaces the edit buffer with the stored record at the cursor.
  Resync();
  Notify(AfterPost);
}

void TDataSet::Cancel() {
  if (!IsEditState(state_)) return;
  Notify(BeforeCancel);
  UpdateCursorPos();
  InternalCancel();
  SetState(dsBrowse);
  Resync();
  Notify(AfterCancel);
}

void TDataSet::Delete() {
  CheckActive();
  if (state_ == dsInsert || state_ == dsSetKey) {
    Cancel();
    return;
  }
  if (!hasRecord_) DatabaseError(dbmsg::kDataSetEmpty);
  CheckCanModify();
  Notify(BeforeDelete);
  Notify(BeforeScroll);
  UpdateCursorPos();
  InternalDelete();
  SetState(dsBrowse);
  Resync();
  Notify(AfterDelete);
  Notify(AfterScroll);
}

// Builds a new record like Insert, assigns values by field position, then stores it through
// InternalAddRecord rather than InternalPost; AfterInsert and AfterScroll fire before the values
// are set.
void TDataSet::InsertRecord(const std::vector<Variant>& values) {
  BeginInsertAppend();
  InitNewRecord(false);
  Notify(AfterInsert);
  Notify(AfterScroll);
  SetFields(values);
  Notify(BeforePost);
  CheckRequiredFields();
  InternalAddRecord(activeBuffer_, false);
  SetState(dsBrowse);
  Resync();
  Notify(AfterPost);
}

void TDataSet::AppendRecord(const std::vector<Variant>& values) {
  BeginInsertAppend();
  InitNewRecord(true);
  Notify(AfterInsert);
  Notify(AfterScroll);
  SetFields(values);
  Notify(BeforePost);
  CheckRequiredFields();
  InternalAddRecord(activeBuffer_, true);
  SetState(dsBrowse);
  Resync();
  Notify(AfterPost);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  if (state_ == dsSetKey) {
    Post();
    return;
  }
  if (!IsEditState(state_)) return;
  // A pending edit is posted only if some data field changed; otherwise it is cancelled.
  if (modified_)
    Post();
  else
    Cancel();
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  Notify(BeforeRefresh);
  UpdateCursorPos();
  InternalRefresh();
  Resync();
  Notify(AfterRefresh);
}

// ---- bookmarks

bool TDataSet::BookmarkAvailable() {
  // Needs a bookmark size from the engine and an active record the cursor holds, which a record
  // under insert is not.
  return Active() && hasRecord_ && bookmarkSize_ > 0 &&
         (state_ == dsBrowse || state_ == dsEdit || state_ == dsInsert) &&
         GetBookmarkFlag(activeBuffer_) == bfCurrent;
}

TBookmark TDataSet::Bookmark() {
  if (!BookmarkAvailable()) return {};
  TBookmark bookmark(static_cast<size_t>(bookmarkSize_));
  GetBookmarkData(activeBuffer_, bookmark.data());
  return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  CheckBrowseMode();
  // An empty bookmark is ignored; a bookmark of a different size raises record not found.
  if (bookmark.empty()) return;
  if (bookmark.size() != static_cast<size_t>(bookmarkSize_)) DatabaseError(dbmsg::kRecordNotFound);
  Notify(BeforeScroll);
  InternalGotoBookmark(bookmark.data());
  // On failure the cursor goes back to the active record, which stays shown, before the error is
  // raised.
  if (GetRecord(tempBuffer_, gmCurrent, false) != grOK) {
    UpdateCursorPos();
    DatabaseError(dbmsg::kRecordNotFound);
  }
  std::swap(activeBuffer_, tempBuffer_);
  hasRecord_ = true;
  bof_ = eof_ = false;
  Notify(AfterScroll);
}

bool TDataSet::BookmarkValid(const TBookmark&) { return false; }

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // Empty bookmarks sort first: empty against non-empty gives 0 - 1 = -1, and two empty bookmarks
  // give 0; otherwise the bytes compare lexicographically.
  if (a.empty() || b.empty()) return static_cast<int>(!a.empty()) - static_cast<int>(!b.empty());
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end())   ? -1
         : std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end()) ? 1
                                                                                 : 0;
}

// ---- filtering

void TDataSet::SetFiltered(bool value) {
  if (value == filtered_) return;
  // While open, pending edits are resolved first and the dataset returns to its first record under
  // the new setting; while closed the value is only stored.
  if (Active()) {
    CheckBrowseMode();
    filtered_ = value;
    First();
  } else {
    filtered_ = value;
  }
}

void TDataSet::SetFilterText(const std::string& value) {
  // Filter text affects only an open, filtered dataset, so only then is the dataset repositioned.
  if (Active() && filtered_) {
    CheckBrowseMode();
    filterText_ = value;
    First();
  } else {
    filterText_ = value;
  }
}

void TDataSet::SetFilterOptions(TFilterOptions value) {
  if (Active() && filtered_) {
    CheckBrowseMode();
    filterOptions_ = value;
    First();
  } else {
    filterOptions_ = value;
  }
}

void TDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
  if (Active() && filtered_) {
    CheckBrowseMode();
    onFilterRecord_ = std::move(handler);
    First();
  } else {
    onFilterRecord_ = std::move(handler);
  }
}

// ---- searching

bool TDataSet::MatchesKeys(const std::vector<TField*>& fields, const std::vector<Variant>& values,
                           TLocateOptions options) {
  for (size_t i = 0; i < fields.size(); ++i) {
    TField& f = *fields[i];
    const Variant& v = values[i];
    const bool fieldNull = f.IsNull();
    // A clear key matches only a null field, and a null field matches only a clear key.
    if (v.IsClear() || fieldNull) {
      if (v.IsClear() != fieldNull) return false;
      continue;
    }
    const TFieldType t = f.DataType();
    bool same = false;
    if (IsStringType(t) || t == ftWideString || IsMemoType(t)) {
      std::string a = f.AsString();
      const std::string b = v.AsString();
      // PartialKey compares only the field's first key-length characters, so field Smithson
      // matches key Smith.
      if (options.PartialKey && a.size() > b.size()) a.resize(b.size());
      same = options.CaseInsensitive ? SameText(a, b) : a == b;
    } else if (t == ftBoolean) {
      same = f.AsBoolean() == v.AsBoolean();
    } else if (t == ftSmallint || t == ftWord || t == ftInteger || t == ftAutoInc || t == ftLargeint) {
      // Integer fields compare exactly with ordinal keys and as doubles otherwise, so key 2.5 does
      // not match field value 2.
      same = v.IsOrdinal() ? f.AsLargeInt() == v.AsInt64() : static_cast<double>(f.AsLargeInt()) == v.AsFloat();
    } else if (t == ftFloat || t == ftCurrency || t == ftBCD) {
      same = f.AsFloat() == v.AsFloat();
    } else if (t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp) {
      const TTimeStamp a = DateTimeToTimeStamp(f.AsDateTime());
      const TTimeStamp b = DateTimeToTimeStamp(v.AsDateTime());
      same = a.Date == b.Date && a.Time == b.Time;
    } else {
      same = f.AsString() == v.AsBytes();
    }
    if (!same) return false;
  }
  return true;
}

bool TDataSet::ScanFor(const std::vector<TField*>& fields, const std::vector<Variant>& values,
                       TLocateOptions options) {
  InternalFirst();
  while (GetRecord(tempBuffer_, gmNext, true) == grOK) {
    bool match = false;
    {
      // Field reads in MatchesKeys see the candidate in tempBuffer_, and the state is restored
      // before the next read.
      Restore<TDataSetState> state(state_, dsFilter);
      Restore<char*> filter(filterBuffer_, tempBuffer_);
      match = MatchesKeys(fields, values, options);
    }
    // A match returns at once with the record's data in tempBuffer_, which Locate then swaps in.
    if (match) return true;
  }
  UpdateCursorPos();
  return false;
}

namespace {

const std::vector<Variant>& KeyList(const std::vector<Variant>& values) {
  // A single array value stands for all key values, so {Array(1, 2)} is treated as {1, 2}.
  if (values.size() == 1 && values[0].Type() == VarType::Array) return values[0].Items();
  return values;
}

}  // namespace

bool TDataSet::Locate(const std::string& keyFields, const std::vector<Variant>& keyValues,
                      TLocateOptions options) {
  CheckBrowseMode();
  const std::vector<TField*> fields = GetFieldList(keyFields);
  const std::vector<Variant>& values = KeyList(keyValues);
  // The key count must equal the field count; this is checked before any scroll event.
  if (fields.size() != values.size()) DatabaseError(dbmsg::kValueCountMismatch);
  Notify(BeforeScroll);
  bool found = false;
  try {
    found = ScanFor(fields, values, options);
  } catch (...) {
    UpdateCursorPos();
    throw;
  }
  // When nothing matches, the active record is kept and AfterScroll does not fire.
  if (!found) return false;
  std::swap(activeBuffer_, tempBuffer_);
  hasRecord_ = true;
  bof_ = eof_ = false;
  Notify(AfterScroll);
  return true;
}

bool TDataSet::Locate(const std::string& keyField, const Variant& keyValue, TLocateOptions options) {
  return Locate(keyField, std::vector<Variant>{keyValue}, options);
}

Variant TDataSet::Lookup(const std::string& keyFields, const std::vector<Variant>& keyValues,
                         const std::string& resultFields) {
  CheckBrowseMode();
  const std::vector<TField*> fields = GetFieldList(keyFields);
  const std::vector<TField*> results = GetFieldList(resultFields);
  const std::vector<Variant>& values = KeyList(keyValues);
  if (fields.size() != values.size()) DatabaseError(dbmsg::kValueCountMismatch);
  Variant result = Variant::Null();
  try {
    // Searches with default options and fires no scroll events; the result fields are read from
    // tempBuffer_ under dsFilter, then the cursor returns to the active record, with Null left as
    // the result when nothing matches.
    if (ScanFor(fields, values, {})) {
      Restore<TDataSetState> state(state_, dsFilter);
      Restore<char*> filter(filterBuffer_, tempBuffer_);
      if (results.size() == 1) {
        result = results[0]->AsVariant();
      } else {
        std::vector<Variant> items;
        for (TField* f : results) items.push_back(f->AsVariant());
        result = Variant::Array(std::move(items));
      }
    }
  } catch (...) {
    UpdateCursorPos();
    throw;
  }
  UpdateCursorPos();
  return result;
}

Variant TDataSet::Lookup(const std::string& keyField, const Variant& keyValue, const std::string& resultFields) {
  return Lookup(keyField, std::vector<Variant>{keyValue}, resultFields);
}

// ---- BLOBs

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField& field, TBlobStreamMode mode) {
  // The field must belong to this dataset and be a BLOB; writing also needs an edit-like state and
  // a writable field.
  if (&field.DataSet() != this || !field.IsBlob())
    DatabaseError(Format(dbmsg::kFieldAccessError, field.FieldName().c_str(), "Blob"));
  CheckActive();
  if (mode != bmRead) {
    if (!IsEditState(state_) && state_ != dsSetKey && state_ != dsCalcFields) DatabaseError(dbmsg::kNotEditing);
    if (field.ReadOnly()) DatabaseError(Format(dbmsg::kFieldReadOnly, field.FieldName().c_str()));
  }
  return DoCreateBlobStream(field, mode);
}

std::unique_ptr<TStream> TDataSet::DoCreateBlobStream(TField& field, TBlobStreamMode) {
  // The base version refuses every field with a field access error.
  DatabaseError(Format(dbmsg::kFieldAccessError, field.FieldName().c_str(), "Blob"));
}

}  // namespace duz
