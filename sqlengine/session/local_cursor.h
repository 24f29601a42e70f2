// The cursor of a local session over a disk table, a TEMP table or a
// MEMORY table. Every table-data access runs inside the database data's
// in-process lock. In a multi-user session edits take table and record
// locks with the bounded retries below; in single-user mode the same steps
// run without them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sqlengine/session/cursor.h"
#include "sqlengine/sql/expr/expression.h"

namespace duz {

class TORQLocalSession;
class TORQCursorTableAccess;
class TORQTableHome;
class TORQTemporaryIndexes;
class TORQTemporaryIndex;
class TORQBTreeRecordIndex;
class TORQTableLocksFile;
struct TORQTemporaryIndexRow;
struct TORQKeyPath;
class TORQLocalCursor;

// Holds the database data's in-process lock for a cursor (nested use counts).
class TORQCursorAccessGuard {
 public:
  explicit TORQCursorAccessGuard(TORQLocalCursor& cursor);
  ~TORQCursorAccessGuard();
  TORQCursorAccessGuard(const TORQCursorAccessGuard&) = delete;
  TORQCursorAccessGuard& operator=(const TORQCursorAccessGuard&) = delete;

 private:
  TORQLocalCursor& cursor_;
};

// Waits of multi-user editing.
struct TORQCursorLockWaits {
  int EditAttempts = 900;       // table lock of PrepareEdit, base delay below
  unsigned EditBaseDelayMs = 100;
  int PostAttempts = 2250;      // table lock of Post and of BLOB streams
  unsigned PostDelayMs = 40;
  int RecordAttempts = 15;      // record lock, at most attempts x delay in all
  unsigned RecordDelayMs = 100;
};

class TORQLocalCursor : public TORQCursor {
 public:
  TORQLocalCursor(TORQLocalSession& session, TORQCursorSettings settings);
  ~TORQLocalCursor() override;

  // The waits every cursor uses. Tests shorten them through this seam;
  // nullptr restores the product's values.
  static void SetLockWaitsForTesting(const TORQCursorLockWaits* waits);
  static const TORQCursorLockWaits& LockWaits();

  TORQLocalSession& LocalSession() const { return local_; }
  bool IsTemporaryTable() const { return settings_.Temporary; }
  // The current position; before-first / after-last flags.
  const TORQRecordId& CurrentId() const { return current_; }
  bool AtBegin() const { return atBegin_; }
  bool AtEnd() const { return atEnd_; }
  // A disk table opened in repair mode: the record count its counters
  // claimed; -1 when unknown or not in repair mode.
  int64_t ClaimedRecordCount() const;
  // The last value each field's autoincrement gave (0 for other fields), as
  // the table holds them; setting them decides the values the next inserts
  // get.
  std::vector<int64_t> AutoincCounters();
  void SetAutoincCounters(const std::vector<int64_t>& values);

  void CreateTable() override;
  void DeleteTable() override;
  void EmptyTable() override;
  void RenameTable(const std::string& newName) override;
  void BuildFieldDefs() override;
  void OpenTable() override;
  void CloseTable() override;
  void BeginExclusiveAccess() override;
  void EndExclusiveAccess() override;
  bool LockTable(int kind, int attempts, unsigned delayMs) override;
  void UnlockTable(int kind) override;
  // How often this cursor's session holds the kind on the table (0 for
  // tables without lock bytes); a commit or rollback may have let it go.
  int TableLockCount(int kind);
  void RenameTableField(const std::string& oldName, const std::string& newName) override;
  void RefreshIndexDefs() override;
  void AddIndex(const TORQIndexDef& index) override;
  void DeleteIndex(const std::string& name) override;
  void DeleteAllIndexes() override;
  void RestructureTable(const TORQTableMetadata& target, const TORQRestructureMap& map) override;
  void CheckRestructure(const TORQTableMetadata& target, const TORQRestructureMap& map) override;
  void CopyFieldValue(uint8_t* buffer, int field, TORQCursor& source, const uint8_t* sourceBuffer,
                      int sourceField) override;
  void InitRecordBuffer(uint8_t* buffer) override;
  void FreeRecordBuffer(uint8_t* buffer) override;
  int64_t GetRecordCount() override;
  int GetRecord(uint8_t* buffer, int mode, bool lock = false) override;
  void SetRecNo(int64_t recNo) override;
  int64_t GetRecNo() override;
  int ComparePositions(const uint8_t* bookmark1, const uint8_t* bookmark2) override;
  void SetToBegin() override;
  void SetToEnd() override;
  void PrepareEdit(uint8_t* buffer) override;
  void Cancel() override;
  void Post(uint8_t* buffer, const uint8_t* previousImage, bool insert) override;
  void Delete(const uint8_t* buffer) override;
  bool RefreshRecord(uint8_t* buffer) override;
  void SetIndexByFields(const std::string& fieldList) override;
  void SetFilter(const std::string& text, const TORQFilterOptions& options) override;
  void ClearFilter() override;
  // A filter already parsed (a statement's WHERE), bound here to the cursor.
  void SetFilterExpression(std::unique_ptr<TORQExpression> filter);
  // The cursor's table is in its database (MEMORY / TEMP / the file).
  bool TableExists() const;
  // While held, the table's counters are read once, before the first
  // navigation, instead of before every one: a statement that reads the
  // table many times sees one state of it.
  void HoldRefresh(bool hold);
  // The table's list of record pages lives in this cursor only (tables of
  // old files): pages other cursors add later are not seen through it.
  bool PageListIsPrivate() const;
  // A closed result view kept to be handed out again: true when it stands
  // as a fresh open leaves it (no filter, index, projection, BLOB stream or
  // handle, edit), and it is then positioned before the first record.
  bool RewindForReuse();
  bool Locate(const std::string& fieldList, const std::vector<TORQVariant>& values,
              const TORQLocateOptions& options) override;
  bool MoveToRecordId(const TORQRecordId& id) override;
  bool FindKey(const std::vector<TORQVariant>& values, bool partial, bool nearest) override;
  // From the first record FindKey(values, false, false) finds, the records
  // in the order of the current index, each delivered into `buffer` as
  // GetRecord does and made current, while `visit` returns true. Walks the
  // index once instead of finding each record's place again. With
  // equalKeysOnly the walk also ends at the first index entry whose leading
  // columns show other values than `values` (for a visit that would stop
  // there), without reading its record.
  void ScanFromKey(const std::vector<TORQVariant>& values, uint8_t* buffer, const std::function<bool()>& visit,
                   bool equalKeysOnly = false);
  std::unique_ptr<TORQLocalBLOBStream> OpenBlobStream(uint8_t* buffer, int field, TBlobStreamMode mode) override;
  void CloseBlobStream(TORQLocalBLOBStream* stream) override;
  void FreeBlobStreams(bool onlyUnmodified) override;
  int32_t GetTableCounter() override;
  void BeginBulkUpdate() override;
  void CommitBulkUpdate() override;
  void RollbackBulkUpdate() override;
  void CheckConstraints(const uint8_t* buffer, bool inserting) override;

  std::string BlobContent(const uint8_t* buffer, int tableField) override;
  void SetBlobContent(uint8_t* buffer, int tableField, const std::string& content) override;
  // The session committed or rolled back: cached table state is reloaded
  // and the locks of its transaction are gone.
  void AfterCommit();
  void AfterRollback();
  // The session's pages were put back to a statement's mark: the table's
  // counters and page index are reloaded (the transaction goes on).
  void AfterStatementUndo();

 private:
  friend class TORQCursorAccessGuard;
  TORQCursorTableAccess& Table() const;
  void OpenAccess(bool allowCreate);
  void CloseAccess();
  // Other sessions and processes may have written: counters re-read.
  void Refresh();

  // Navigation. The index the cursor follows (nullptr: physical order).
  TORQBTreeRecordIndex* CurrentIndex(int32_t& treeSession);
  // The current index of a key search, the cursor refreshed ("Nil pointer
  // occured" when the cursor has none).
  TORQBTreeRecordIndex& KeySearchIndex(int32_t& treeSession);
  std::vector<TORQVariant> KeyValuesOf(TORQBTreeRecordIndex& index, const uint8_t* record);
  std::vector<TORQTemporaryIndexRow> TemporaryIndexRows();
  bool PathOfCurrent(TORQBTreeRecordIndex& index, int32_t session, TORQKeyPath& path, bool& exact);
  // The next / prior record of the view; the flags move at the ends.
  int Step(int mode, std::vector<uint8_t>& record, TORQRecordId& id);
  void SetCurrent(const TORQRecordId& id);
  // The current index's key of the record, kept to find the place of a
  // current record that is gone.
  void RememberKey(const uint8_t* record);
  void Deliver(uint8_t* buffer, const std::vector<uint8_t>& record, const TORQRecordId& id);
  bool Passes(const uint8_t* record);
  bool IdPasses(const TORQRecordId& id);
  void EnsureBitmap();
  // BLOB cache entries this cursor gave a buffer.
  void ReleaseOwnBlobs(uint8_t* buffer);
  void ReleaseOwnBlob(uint8_t* buffer, int tableField);

  // Locks of multi-user editing.
  TORQTableLocksFile* LocksFile(int32_t& tableId);
  void SleepOutside(unsigned ms);
  bool TakeTableLockOutside(int kind, int attempts, unsigned delayMs, bool randomDelay);
  bool TakeRecordLock();
  void ReleaseRecordLock();
  void ReleaseEditLocks();
  // Before a write: the table lock (kind 3 within a transaction, else kind
  // 4; -13 when it cannot be had) and the counters re-read; returns the kind.
  int BeginWrite();
  // After it: the record lock, the write's table lock and, outside a
  // transaction, the edit's table lock go.
  void FinishWrite(int kind);
  bool TransactionLike() const;
  bool SameRecord(const uint8_t* a, const uint8_t* b) const;
  [[noreturn]] void Fail(int code, const std::string& underlying = "");

  TORQTableHome Home() const;
  std::vector<std::pair<int, int>> RestructurePairs(const TORQTableMetadata& target, const TORQRestructureMap& map);

  TORQLocalSession& local_;
  std::unique_ptr<TORQCursorTableAccess> table_;
  std::unique_ptr<TORQExpression> filter_;
  std::unique_ptr<TORQTemporaryIndexes> tempIndexes_;
  TORQTemporaryIndex* tempIndex_ = nullptr;
  std::vector<TORQLocalBLOBStream*> streams_;
  std::set<uint32_t> ownBlobs_;
  TORQRecordId current_;
  std::vector<TORQVariant> currentKey_;  // index key of the current record
  bool atBegin_ = true;
  bool atEnd_ = false;
  int accessDepth_ = 0;
  bool bulk_ = false;
  int editLockKind_ = -1;  // table lock of the prepared edit, -1 none
  enum class TRefreshHold : uint8_t { None, Pending, Done };
  TRefreshHold refreshHold_ = TRefreshHold::None;
  bool recordLocked_ = false;
  std::vector<uint8_t> editImage_;
};

}  // namespace duz
