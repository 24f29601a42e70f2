// A cursor: one open view of one table through an engine session. It owns
// the table's definitions as the view sees them (all fields, the visible
// fields of a projection, indexes, constraints), the current position, the
// current index, an optional filter expression and the record bitmap of the
// records that pass it, and the open BLOB streams.
//
// Record buffer (RecordBufferSize() bytes): the memory record of the table
// (null bitmap, bit set = NULL, then every field at its record offset), then
// the record's 6-byte position (i32 page number, u16 slot) and a 1-byte
// bookmark flag (the dataset framework's TBookmarkFlag). A bookmark is the
// 6-byte position followed by the flag.
//
// Field numbers of GetFieldValue/SetFieldValue/OpenBlobStream are 0-based
// positions among the visible fields.
//
// A cursor is a row source: expressions (its filter among them) bind to the
// visible fields and read the record being evaluated.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dataset/blob_stream.h"
#include "sqlengine/table/table_metadata.h"
#include "sqlengine/sql/expr/row_source.h"
#include "sqlengine/sql/value/orq_variant.h"
#include "sqlengine/storage/record_id.h"
#include "sqlengine/storage/records/bits_array.h"
#include "sqlengine/storage/records/record_manager.h"

namespace duz {

class TORQBaseSession;
class TORQLocalBLOBStream;

constexpr int32_t kPositionSize = 6;
constexpr int32_t kBookmarkSize = kPositionSize + 1;

struct TORQCursorSettings {
  std::string TableName;
  bool Exclusive = false;
  bool ReadOnly = false;
  bool InMemory = false;   // a table of the "MEMORY" database
  bool Temporary = false;  // a table of the "TEMP" database (records cannot be edited or deleted)
  // MEMORY / TEMP: an unknown table is created from the cursor's
  // definitions instead of failing with "Table not found, table name = %s".
  bool AllowCreate = false;
  bool Repair = false;     // handed to the table data (checks relaxed)
  bool NoDefaults = false; // new record buffers stay all NULL
  std::string Alias;       // the statement's name for the table, as a filter's qualifier
};

struct TORQFilterOptions {
  bool CaseInsensitive = false;
  bool Partial = true;  // 'abc*' compares as a prefix
};

struct TORQLocateOptions {
  bool CaseInsensitive = false;
  bool PartialKey = false;  // text values match as prefixes
};

// Restructure: target field i takes the values of source field i (names of
// the old and new definitions); target fields that no pair names take
// their default, or NULL. Empty lists pair every new field with the old
// field of the same name.
struct TORQRestructureMap {
  std::vector<std::string> Source;
  std::vector<std::string> Target;
};

class TORQCursor : public IORQRowSource {
 public:
  TORQCursor(TORQBaseSession& session, TORQCursorSettings settings);
  ~TORQCursor() override;
  TORQCursor(const TORQCursor&) = delete;
  TORQCursor& operator=(const TORQCursor&) = delete;

  TORQBaseSession& Session() const { return session_; }
  const TORQCursorSettings& Settings() const { return settings_; }
  const std::string& TableName() const { return settings_.TableName; }
  bool IsOpen() const { return open_; }
  bool ReadOnly() const { return settings_.ReadOnly; }
  // Result code of the last record operation (rcOk after success).
  int LastResult() const { return lastResult_; }

  // Definitions: filled by the caller before CreateTable or before opening
  // a MEMORY/TEMP table that may be created; replaced by the table's own
  // when it opens.
  TORQFieldDefs& FieldDefs() { return meta_.Fields; }
  TORQIndexDefs& IndexDefs() { return meta_.Indexes; }
  TORQConstraintDefs& ConstraintDefs() { return meta_.Constraints; }
  // The visible fields (all fields, or those of the projection in its
  // order); each keeps its record offset.
  const TORQFieldDefs& VisibleFieldDefs() const { return visible_; }
  int FieldCount() const { return visible_.Count(); }
  // Position of a visible field in the table's field list.
  int TableFieldOf(int field) const;

  int32_t RecordSize() const { return layout_.MemorySize(); }
  int32_t BookmarkOffset() const { return RecordSize(); }
  int32_t BookmarkFlagOffset() const { return RecordSize() + kPositionSize; }
  int32_t RecordBufferSize() const { return RecordSize() + kBookmarkSize; }
  const TORQRecordLayout& Layout() const { return layout_; }
  // A buffer of RecordBufferSize() bytes, initialised by InitRecordBuffer.
  std::vector<uint8_t> NewRecordBuffer();
  static TORQRecordId PositionOf(const uint8_t* bookmark);
  static void StorePosition(uint8_t* bookmark, const TORQRecordId& id);

  // "Invalid field number - FieldNo = %d, FieldCount = %d" outside the
  // visible fields. BLOB fields give and take their whole content.
  TORQVariant GetFieldValue(const uint8_t* buffer, int field);
  void SetFieldValue(uint8_t* buffer, int field, const TORQVariant& value);
  bool IsFieldNull(const uint8_t* buffer, int field) const;

  // "" or an unknown name: physical order (index object id -1).
  void SetIndexByName(const std::string& name);
  const std::string& IndexName() const { return indexName_; }
  int32_t IndexObjectId() const { return indexId_; }
  // "Field '%s' not found", "Cannot rename field '%s'. Field '%s' already
  // exists"; then the table's rename.
  void RenameField(const std::string& oldName, const std::string& newName);
  // The visible fields by name, in the given order: "No fields were
  // specified while setting projection", "Cannot find field %s". An empty
  // list is refused; ClearProjection shows every field again.
  void SetProjection(const std::vector<std::string>& fieldNames);
  void ClearProjection();

  // Records passing the filter, by record number in physical order.
  const TORQRecordBitmap& RecordBitmap() const { return bitmap_; }
  void InvalidateRecordBitmap() { bitmapValid_ = false; }
  bool Filtered() const { return filtered_; }
  // Expressions bound to this cursor read the record of this buffer until
  // it is cleared with nullptr (statements evaluate values per record).
  void SetEvaluationRecord(const uint8_t* buffer) { evalRecord_ = buffer; }

  // Row source: every field of the table (projected or not) of the record
  // being evaluated.
  int ColumnCount() const override { return static_cast<int>(columns_.size()); }
  const TORQColumnInfo& Column(int index) const override;
  const TORQVariant& ColumnValue(int index) const override;

  // --- the cursor operations -------------------------------------------
  // Creates the table from FieldDefs/IndexDefs/ConstraintDefs.
  virtual void CreateTable() = 0;
  // "Table '%s' not found" (20132) for an unknown table.
  virtual void DeleteTable() = 0;
  virtual void EmptyTable() = 0;
  // "Table %s already exists" (30451), "Cannot rename table '%s' into
  // itself" (30452).
  virtual void RenameTable(const std::string& newName) = 0;
  virtual void BuildFieldDefs() = 0;
  virtual void OpenTable() = 0;
  virtual void CloseTable() = 0;
  virtual void BeginExclusiveAccess() = 0;
  virtual void EndExclusiveAccess() = 0;
  // False when the lock could not be had within the attempts.
  virtual bool LockTable(int kind, int attempts, unsigned delayMs) = 0;
  virtual void UnlockTable(int kind) = 0;
  virtual void RenameTableField(const std::string& oldName, const std::string& newName) = 0;
  virtual void RefreshIndexDefs() = 0;
  // "Cannot create index '%s'. Index already exists" (20022).
  virtual void AddIndex(const TORQIndexDef& index) = 0;
  // "Cannot delete index '%s'. Index not found" (20021).
  virtual void DeleteIndex(const std::string& name) = 0;
  virtual void DeleteAllIndexes() = 0;
  // Rebuilds the table with the target definitions, keeping every row (its
  // BLOBs included) with the values of the mapped fields, and the indexes
  // of the target; the cursor is open on the new table afterwards.
  virtual void RestructureTable(const TORQTableMetadata& target, const TORQRestructureMap& map) = 0;
  // The checks of RestructureTable without changing anything.
  virtual void CheckRestructure(const TORQTableMetadata& target, const TORQRestructureMap& map) = 0;
  virtual void CopyFieldValue(uint8_t* buffer, int field, TORQCursor& source, const uint8_t* sourceBuffer,
                              int sourceField) = 0;
  // Every field NULL, then the defaults (unless NoDefaults), position
  // cleared, flag bfInserted.
  virtual void InitRecordBuffer(uint8_t* buffer) = 0;
  // Releases what the buffer holds (BLOB values).
  virtual void FreeRecordBuffer(uint8_t* buffer) = 0;
  // Records of the view (filter applied).
  virtual int64_t GetRecordCount() = 0;
  // Moves (nmNext, nmPrior) or stays (nmCurrent) and reads the record into
  // the buffer; nrOk, nrBof, nrEof, or nrNoRecord when the current record
  // is gone. With lock, the record is also locked for editing.
  virtual int GetRecord(uint8_t* buffer, int mode, bool lock = false) = 0;
  // 1-based in the current order.
  virtual void SetRecNo(int64_t recNo) = 0;
  // 0 when not on a record.
  virtual int64_t GetRecNo() = 0;
  // -1, 0, 1: by the current index's keys, equal keys by position.
  virtual int ComparePositions(const uint8_t* bookmark1, const uint8_t* bookmark2) = 0;
  virtual void SetToBegin() = 0;
  virtual void SetToEnd() = 0;
  virtual void NoOperation() {}
  // The buffer holds the current record as the user started from it. Raises
  // EORQEngineError: -9 (temporary table), -13, -12, -6, -4.
  virtual void PrepareEdit(uint8_t* buffer) = 0;
  virtual void Cancel() = 0;
  // Insert (the new position goes into the buffer and becomes current) or
  // update of the current record from `previousImage`. Raises
  // EORQEngineError: -13, -1, -2, -4, -6, -8.
  virtual void Post(uint8_t* buffer, const uint8_t* previousImage, bool insert) = 0;
  // Deletes the current record as the buffer shows it: -10, -13, -7, -5, -3.
  virtual void Delete(const uint8_t* buffer) = 0;
  // Re-reads the current record; false when it is gone.
  virtual bool RefreshRecord(uint8_t* buffer) = 0;
  // A ";"-separated field list: the index whose leading columns are those
  // fields, or a temporary index on them.
  virtual void SetIndexByFields(const std::string& fieldList) = 0;
  virtual void SetFilter(const std::string& text, const TORQFilterOptions& options) = 0;
  virtual void ClearFilter() = 0;
  // First record of the view (in the current order) whose fields equal the
  // values; the cursor stands on it. False (position unchanged) when none.
  virtual bool Locate(const std::string& fieldList, const std::vector<TORQVariant>& values,
                      const TORQLocateOptions& options) = 0;
  // False when the record is gone or outside the view.
  virtual bool MoveToRecordId(const TORQRecordId& id) = 0;
  // In the current index: the first record whose leading key columns equal
  // the values (partial: text as prefixes); with nearest, the first at or
  // after them. False when none.
  virtual bool FindKey(const std::vector<TORQVariant>& values, bool partial, bool nearest) = 0;
  // "BLOB field already opened. FieldNo = %d, FieldName = %s" for a second
  // stream on a field. The stream writes back into the buffer.
  virtual std::unique_ptr<TORQLocalBLOBStream> OpenBlobStream(uint8_t* buffer, int field, TBlobStreamMode mode) = 0;
  virtual void CloseBlobStream(TORQLocalBLOBStream* stream) = 0;
  // Detaches open streams (all, or only those not modified); detached
  // streams refuse further use.
  virtual void FreeBlobStreams(bool onlyUnmodified) = 0;
  // The table's change counter.
  virtual int32_t GetTableCounter() = 0;
  // Writes between begin and commit are committed once (outside a
  // transaction only; within one they do nothing).
  virtual void BeginBulkUpdate() = 0;
  virtual void CommitBulkUpdate() = 0;
  virtual void RollbackBulkUpdate() = 0;
  // Raises the first violated constraint's error for the buffer's record.
  virtual void CheckConstraints(const uint8_t* buffer, bool inserting) = 0;

  // The whole content of a BLOB field of a buffer (table field number), and
  // a new content for it (stored when the record is posted).
  virtual std::string BlobContent(const uint8_t* buffer, int tableField) = 0;
  virtual void SetBlobContent(uint8_t* buffer, int tableField, const std::string& content) = 0;

 protected:
  // Unless the table is open: "Nil pointer occured" for record and field
  // operations, "Pointer is nil" for those on the table data itself (lock,
  // counter) and on detached BLOB streams.
  void RequireOpen() const;
  void RequireOpenTable() const;
  // Builds the visible list and the row-source columns from meta_.
  void RebuildVisible();
  int CheckField(int field) const;

  TORQBaseSession& session_;
  TORQCursorSettings settings_;
  TORQTableMetadata meta_;
  TORQRecordLayout layout_;
  TORQFieldDefs visible_;
  std::vector<int> visibleMap_;  // visible field -> table field
  std::vector<std::string> projection_;
  std::vector<TORQColumnInfo> columns_;
  std::string indexName_;
  int32_t indexId_ = -1;
  TORQRecordBitmap bitmap_;
  bool bitmapValid_ = false;
  bool filtered_ = false;
  bool open_ = false;
  int lastResult_ = 0;
  // The record expressions read (set while a record is evaluated).
  const uint8_t* evalRecord_ = nullptr;
  mutable std::vector<TORQVariant> evalValues_;
};

}  // namespace duz
