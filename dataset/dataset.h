// TDataSet: the record-buffer based dataset both engines' components derive
// from. The framework keeps the state machine, the current record buffer,
// the field objects and the events; a subclass owns the cursor and implements
// the protected hooks (buffers, reading records, field data, posting,
// bookmarks, counts).
//
// How the two sides meet:
// - Open: InternalOpen opens the cursor and fills FieldDefs (it may call
//   CreateFields/BindFields itself when it needs CalcFieldsSize; otherwise the
//   framework does it afterwards), then the framework allocates two record
//   buffers with AllocRecordBuffer, calls InternalFirst and reads the first
//   record. Close cancels a pending edit, frees the buffers, calls
//   InternalClose and drops default fields.
// - The cursor position belongs to the subclass. Before any operation that
//   relies on it (moving, editing, posting, deleting, refreshing) the
//   framework calls InternalSetToRecord(ActiveBuffer()) so that the cursor
//   stands on the current record. Moving reads with GetRecord(buffer,
//   gmNext/gmPrior); GetRecord leaves the cursor on the record it returns, or
//   beyond the end (grEOF/grBOF). InternalFirst/InternalLast put the cursor
//   before the first / after the last record.
// - Field values travel through GetFieldData/SetFieldData in their native
//   form (FieldDataSize in field_type.h). The subclass reads them from
//   GetActiveRecordBuffer(), which picks the buffer of the current state
//   (current record, calculated-field buffer, filter buffer). The framework
//   raises the field-change event itself after SetFieldData.
// - Calculated fields live in an area of the record buffer the subclass
//   reserves (CalcFieldsSize bytes); ReadCalcField/WriteCalcField read and
//   write it. The subclass calls GetCalcFields(buffer) after reading a
//   record, and FilterRecordAccepted(buffer) to consult OnFilterRecord.
// - Posting: InternalPost writes ActiveBuffer(); in insert state the buffer's
//   bookmark flag tells an append (bfEOF) from an insert (bfInserted). After
//   InternalPost/InternalDelete/InternalAddRecord/InternalCancel the cursor
//   should stand on the record to show next: the framework re-reads it with
//   GetRecord(gmCurrent), falling back to gmNext, then gmPrior.
// Subclasses must call Close() in their own destructor (the base destructor
// cannot reach the hooks any more).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dataset/blob_stream.h"
#include "dataset/field.h"
#include "dataset/field_defs.h"
#include "dataset/variant.h"

namespace duz {

enum TDataSetState {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,
  dsCalcFields,
  dsFilter,
  dsNewValue,
  dsOldValue,
  dsCurValue,
  dsBlockRead,
  dsInternalCalc,
  dsOpening,
};

enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };
enum TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };
enum TDataEvent {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
};

struct TLocateOptions {
  bool CaseInsensitive = false;
  bool PartialKey = false;
};

struct TFilterOptions {
  bool CaseInsensitive = false;
  bool NoPartialCompare = false;
  bool operator==(const TFilterOptions&) const = default;
};

using TBookmark = std::vector<uint8_t>;
using TDataSetNotifyEvent = std::function<void(TDataSet&)>;
using TFilterRecordEvent = std::function<void(TDataSet&, bool& accept)>;

class TDataSet {
 public:
  TDataSet();
  virtual ~TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // ---- opening and state
  bool Active() const { return state_ != dsInactive; }
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return state_; }
  // A field was changed since the record went into edit or insert state.
  bool Modified() const { return modified_; }
  // "Cannot perform this operation on a closed dataset" / "... on an open dataset".
  void CheckActive() const;
  void CheckInactive() const;
  bool CanModify() { return GetCanModify(); }
  // "Cannot modify a read-only dataset" when CanModify is false.
  void CheckCanModify();

  // ---- fields
  TFieldDefs& FieldDefs() { return fieldDefs_; }
  const TFieldDefs& FieldDefs() const { return fieldDefs_; }
  TFields& Fields() { return fields_; }
  const TFields& Fields() const { return fields_; }
  int FieldCount() const { return fields_.Count(); }
  TField* FindField(const std::string& name) const { return fields_.FindField(name); }
  TField& FieldByName(const std::string& name) const { return fields_.FieldByName(name); }
  // Declares a field before opening (a persistent field): a data field must
  // name a field definition when the dataset opens; a calculated field gets
  // its value in OnCalcFields. When any data field is declared, no default
  // fields are created. "Cannot perform this operation on an open dataset",
  // "Duplicate field name '%s'".
  TField& AddField(const std::string& name, TFieldType type, int size = 0, TFieldKind kind = fkData);
  // Fields of a list "A;B" ("Field '%s' not found").
  std::vector<TField*> GetFieldList(const std::string& fieldNames) const;
  // Value(s) of the current record by field name(s): one name gives the
  // field's variant, "A;B" an Array variant.
  Variant FieldValue(const std::string& fieldNames) const;
  void SetFieldValue(const std::string& fieldNames, const Variant& value);
  // Assigns values to the fields in field order; Empty values are skipped.
  void SetFields(const std::vector<Variant>& values);
  bool DefaultFields() const { return defaultFields_; }
  // Size of the calculated-field area of a record buffer (known once bound).
  int CalcFieldsSize() const { return calcFieldsSize_; }
  bool AutoCalcFields() const { return autoCalcFields_; }
  void SetAutoCalcFields(bool value) { autoCalcFields_ = value; }

  // ---- navigation
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Moves up to distance records (negative: backwards); returns how many.
  int MoveBy(int distance);
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  // No current record (an open dataset without visible records).
  bool IsEmpty() const { return !hasRecord_; }
  // 1-based number of the current record; -1 in insert state or when unknown.
  int RecNo();
  // Moves to the record of that number (the subclass decides what is valid).
  void SetRecNo(int value);
  // Number of visible records; 0 when closed.
  int RecordCount();

  // ---- editing
  // Edit on an empty dataset starts a new record (Insert).
  void Edit();
  void Insert();
  void Append();
  // Post and Cancel end edit and insert states (Post is a no-op in browse
  // state). Subclasses with a key-editing state override them to end that
  // state and call the base otherwise.
  virtual void Post();
  virtual void Cancel();
  // Deleting in insert or set-key state cancels instead.
  void Delete();
  // A whole record in one step: values in field order (Empty leaves a field
  // as the new record has it), written with InternalAddRecord.
  void InsertRecord(const std::vector<Variant>& values);
  void AppendRecord(const std::vector<Variant>& values);
  // Posts a modified record in edit or insert state, cancels an unmodified
  // one; ends set-key state with Post.
  void CheckBrowseMode();
  // Re-reads the current record and the visible records through the cursor.
  void Refresh();

  // ---- bookmarks
  // Empty when there is no current record (or a new one).
  TBookmark Bookmark();
  bool BookmarkAvailable();
  void GotoBookmark(const TBookmark& bookmark);
  virtual bool BookmarkValid(const TBookmark& bookmark);
  // <0, 0, >0; empty bookmarks sort first.
  virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b);

  // ---- filtering (the subclass applies Filter; OnFilterRecord is consulted
  // through FilterRecordAccepted). Changing them on an open dataset posts a
  // pending edit and moves to the first visible record.
  const std::string& Filter() const { return filterText_; }
  virtual void SetFilterText(const std::string& value);
  bool Filtered() const { return filtered_; }
  virtual void SetFiltered(bool value);
  TFilterOptions FilterOptions() const { return filterOptions_; }
  virtual void SetFilterOptions(TFilterOptions value);
  const TFilterRecordEvent& OnFilterRecord() const { return onFilterRecord_; }
  virtual void SetOnFilterRecord(TFilterRecordEvent handler);

  // ---- searching. The framework's versions scan the visible records through
  // the hooks; engines override them with faster searches (and add
  // `using TDataSet::Locate; using TDataSet::Lookup;` to keep the one-key
  // overloads visible). Values are matched in the field's own terms: text
  // compares as text (the options apply), numbers, booleans and dates by
  // value, Null matches a null field. Key values for several fields come as
  // one value per field or as one Array variant.
  virtual bool Locate(const std::string& keyFields, const std::vector<Variant>& keyValues, TLocateOptions options);
  bool Locate(const std::string& keyField, const Variant& keyValue, TLocateOptions options = {});
  // The result field(s) of the first matching record (an Array variant for
  // "A;B"), Null when none matches; the position does not change.
  virtual Variant Lookup(const std::string& keyFields, const std::vector<Variant>& keyValues,
                         const std::string& resultFields);
  Variant Lookup(const std::string& keyField, const Variant& keyValue, const std::string& resultFields);

  // ---- BLOBs. Checks the field (a BLOB field of this dataset), and for
  // writing the state and the field's read-only flag, then asks the subclass.
  std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode);

  // Tells the dataset that something happened; deFieldChange (info = the
  // field) marks the record modified, raises the field's OnChange and
  // recalculates calculated fields. Blob streams call it after writing.
  void DataEvent(TDataEvent event, TField* field = nullptr);

  // ---- events
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
  TDataSetNotifyEvent OnCalcFields, OnNewRecord;

 protected:
  // ---- hooks: buffers
  virtual char* AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(char*& buffer) = 0;
  // Puts a new, empty record into buffer (defaults, nulls).
  virtual void InternalInitRecord(char* buffer) = 0;
  // Empties the calculated-field area of buffer.
  virtual void ClearCalcFields(char* buffer) {}

  // ---- hooks: cursor
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() const = 0;
  // Fills FieldDefs from the cursor or the table's description.
  virtual void InternalInitFieldDefs() {}
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  // Reads the next, prior or current record into buffer. With doCheck a
  // failure to read raises; without it, it gives grError.
  virtual TGetResult GetRecord(char* buffer, TGetMode mode, bool doCheck) = 0;
  // Positions the cursor on the record held in buffer.
  virtual void InternalSetToRecord(char* buffer) = 0;
  virtual void InternalRefresh() {}

  // ---- hooks: field data (see the header comment)
  virtual bool GetFieldData(TField& field, void* buffer) = 0;
  virtual void SetFieldData(TField& field, const void* buffer) = 0;
  virtual std::unique_ptr<TStream> DoCreateBlobStream(TField& field, TBlobStreamMode mode);
  // The buffer fields read and write in the current state: the current
  // record (nullptr when there is none) in browse, edit and insert states,
  // the buffer being calculated in calc-fields state, the buffer being
  // filtered in filter state; nullptr otherwise.
  virtual char* GetActiveRecordBuffer();

  // ---- hooks: changes
  virtual bool GetCanModify() { return true; }
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  virtual void InternalPost() = 0;
  virtual void InternalCancel() {}
  virtual void InternalDelete() = 0;
  virtual void InternalAddRecord(const char* buffer, bool append) = 0;

  // ---- hooks: bookmarks, counts
  // Size of the bookmark the subclass keeps in each record buffer (set in InternalOpen).
  int bookmarkSize_ = 0;
  virtual void GetBookmarkData(const char* buffer, void* data) = 0;
  virtual void SetBookmarkData(char* buffer, const void* data) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(const char* buffer) = 0;
  virtual void SetBookmarkFlag(char* buffer, TBookmarkFlag flag) = 0;
  // Positions the cursor on the bookmarked record (raising when it is gone).
  virtual void InternalGotoBookmark(const void* bookmark) = 0;
  virtual int GetRecordCount() { return -1; }
  virtual int GetRecNo() { return -1; }
  // Positions the cursor on record value (1-based) so that GetRecord(gmCurrent)
  // reads it; returns false when there is no such record. The framework's
  // version counts from the first record.
  virtual bool InternalSetRecNo(int value);

  // ---- services for subclasses
  char* ActiveBuffer() const { return activeBuffer_; }
  char* CalcBuffer() const { return calcBuffer_; }
  char* FilterBuffer() const { return filterBuffer_; }
  // Switches to a temporary state (calc-fields, filter, set-key ...) and back.
  TDataSetState SetTempState(TDataSetState state);
  void RestoreState(TDataSetState state);
  void SetState(TDataSetState state);
  // Creates one field per field definition (default fields).
  void CreateFields();
  // Binds fields to definitions (FieldNo, sizes; "Field '%s' not found" for a
  // declared data field without definition) and lays out the calculated-field
  // area.
  void BindFields();
  void DestroyFields();
  // Fills the calculated fields of buffer: clears them and raises OnCalcFields.
  void GetCalcFields(char* buffer);
  // Consults OnFilterRecord for the record in buffer (true without a handler).
  bool FilterRecordAccepted(char* buffer);
  // The calculated field's slot in a calculated-field area: a presence byte
  // and the native value.
  static bool ReadCalcField(const char* calcArea, const TField& field, void* buffer);
  static void WriteCalcField(char* calcArea, const TField& field, const void* buffer);
  // Re-reads the current record after a change of the cursor (see header).
  void Resync();
  // Puts the cursor on the current record (InternalSetToRecord).
  void UpdateCursorPos();
  // Marks the current record as absent (after the subclass emptied the view).
  void ClearBuffers();

 private:
  friend class TField;
  void DoOpen();
  void DoClose();
  void Notify(const TDataSetNotifyEvent& event) {
    if (event) event(*this);
  }
  void BeginInsertAppend();
  void InitNewRecord(bool append);
  void CheckRequiredFields();
  bool Step(TGetMode mode);
  bool MatchesKeys(const std::vector<TField*>& fields, const std::vector<Variant>& values, TLocateOptions options);
  bool ScanFor(const std::vector<TField*>& fields, const std::vector<Variant>& values, TLocateOptions options);
  void AfterSetFieldData(TField& field);

  std::string name_;
  TDataSetState state_ = dsInactive;
  TFieldDefs fieldDefs_;
  TFields fields_;
  bool defaultFields_ = false;
  bool fieldsBound_ = false;
  int calcFieldsSize_ = 0;
  bool autoCalcFields_ = true;
  char* activeBuffer_ = nullptr;
  char* tempBuffer_ = nullptr;
  char* calcBuffer_ = nullptr;
  char* filterBuffer_ = nullptr;
  bool hasRecord_ = false;
  bool bof_ = true;
  bool eof_ = true;
  bool modified_ = false;
  std::string filterText_;
  bool filtered_ = false;
  TFilterOptions filterOptions_;
  TFilterRecordEvent onFilterRecord_;
};

}  // namespace duz
