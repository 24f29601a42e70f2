// One table of a database file opened for record access: its metadata, the
// record layout, counters, record-page index, record, field and constraint
// managers, and the table-level write sequence (BLOBs and index keys through
// the hooks, the record, the most-updated file, the commit).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sqlengine/table/constraint_manager.h"
#include "sqlengine/table/table_record_hooks.h"
#include "sqlengine/table/table_metadata.h"
#include "sqlengine/storage/records/field_manager.h"
#include "sqlengine/storage/records/record_manager.h"

namespace duz {

class TORQDiskDatabaseData;
class TORQPageManager;

// A failed change inside a transaction that could not be undone by itself:
// the whole transaction was rolled back and has ended.
inline constexpr int kErrTransactionRolledBack = 30615;
// Raises kErrTransactionRolledBack: "<what> could not be undone alone; the
// transaction was rolled back: <cause's message>".
[[noreturn]] void RaiseTransactionRolledBack(const char* what, std::exception_ptr cause);

// Makes the record-page index of a table. The default gives new tables a
// page-index B-tree and keeps the index of a table whose root is -1 in
// memory, rebuilt from the table's pages on open; tests may replace these.
struct TORQRecordPageIndexFactory {
  // Allocates the structure for a new table inside the session; its root.
  std::function<int32_t(TORQPageManager& pages, int32_t sessionId)> Create;
  std::function<std::unique_ptr<TORQRecordPageIndex>(TORQPageManager& pages, int32_t rootPageNo)> Open;
  // Frees the structure's pages.
  std::function<void(TORQPageManager& pages, int32_t sessionId, int32_t rootPageNo)> Drop;
};
TORQRecordPageIndexFactory& RecordPageIndexFactory();

class TORQDiskTable {
 public:
  // Gives fields, indexes and derived constraints object ids, names and
  // binds constraints, checks that a record fits a page, allocates the
  // record-page index, the BLOB page index (BLOB fields only) and the root
  // of every index, writes the metadata and most-updated files and lists
  // the table; returns its id.
  static int32_t Create(TORQDiskDatabaseData& db, const std::string& name, TORQTableMetadata metadata);
  // Frees every BLOB and the BLOB page index, the record pages and the
  // record-page index, the index trees, then the table's files, in one
  // commit.
  static void Drop(TORQDiskDatabaseData& db, const std::string& name);
  // Drops the table as Drop does and gives its name to the table `by`, in
  // the same commit.
  static void Replace(TORQDiskDatabaseData& db, const std::string& name, const std::string& by);

  // In repair mode the table is read from what the file still holds: the
  // record pages are found by scanning the file (the stored page index and
  // counters are not trusted) and nothing is written back.
  TORQDiskTable(TORQDiskDatabaseData& db, int32_t sessionId, const std::string& name, bool exclusive = false,
                bool repair = false);
  ~TORQDiskTable();
  TORQDiskTable(const TORQDiskTable&) = delete;
  TORQDiskTable& operator=(const TORQDiskTable&) = delete;

  const std::string& Name() const { return name_; }
  int32_t TableId() const { return tableId_; }
  int32_t SessionId() const { return session_; }
  TORQTableMetadata& Metadata() { return meta_; }
  const TORQRecordLayout& Layout() const { return layout_; }
  TORQDiskRecordManager& Records() { return *records_; }
  TORQBaseFieldManager& FieldManager() { return *fields_; }
  TORQBaseConstraintManager& Constraints() { return constraints_; }
  const TORQTableCounters& Counters() const { return counters_; }
  int64_t RecordCount() const { return counters_.RecordCount; }
  bool RepairMode() const { return repair_; }
  // Repair mode: the record count the table's counters claimed (-1 when
  // they could not be read).
  int64_t ClaimedRecordCount() const { return claimedCount_; }

  // BLOB storage (nullptr for a table without BLOB fields) and the indexes.
  TORQDiskBlobManager* Blobs() { return hooks_->Blobs(); }
  TORQIndexRecordHooks& Indexes() { return hooks_->Indexes(); }
  // While a transaction is open, writes are not committed one by one, and
  // a write that fails undoes only its own changes.
  bool InTransaction = false;
  // Called when a failed write inside a transaction had to roll the whole
  // transaction back (so that its owner ends it).
  std::function<void()> OnTransactionLost;

  std::vector<uint8_t> NewRecord() const { return layout_.NewMemoryRecord(); }
  // Applies autoincrement values, checks the constraints (keys included),
  // then the write sequence. Raises the record manager's error when the
  // record cannot be stored.
  TORQRecordId Insert(uint8_t* record);
  // Checks the constraints against the record's previous image, then the
  // write sequence. False when the slot holds no record.
  bool Update(const TORQRecordId& id, uint8_t* record);
  bool Delete(const TORQRecordId& id);
  void EmptyTable();
  // Adds an index (its definition's columns, flags and name) and builds it
  // from the table's records in physical order. A primary or unique index
  // derives its constraint; records that violate it make the call fail with
  // the constraint's message and leave the table as it was.
  void AddIndex(const TORQIndexDef& index);
  bool Read(const TORQRecordId& id, std::vector<uint8_t>& record);

  void Commit();
  // Discards the session's changes and reloads counters and index.
  void Rollback();
  // Reloads counters and index after the session's pages were put back.
  void Reload();
  // Re-reads the most-updated file (other sessions may have written).
  void RefreshCounters();
  // The last value given by each field's autoincrement (one per field, as
  // FieldManager().LastValues()), written to the most-updated file.
  void SetLastAutoincValues(const std::vector<int64_t>& values);

 private:
  // Frees the table's contents in the system session; unlist then takes it
  // off the table list and commits.
  static void DropThen(TORQDiskDatabaseData& db, const std::string& name, const std::function<void()>& unlist);
  void Load();
  // Repair mode: the record pages the stored page index names.
  std::vector<int32_t> StoredIndexPages();
  void CheckConstraints(const uint8_t* record, const uint8_t* oldRecord, const TORQRecordId& id);
  TORQRecordWalker Walker();
  void WriteCounters();
  // Runs a write. Outside a transaction it is committed, or on failure the
  // session is rolled back; inside one a failure undoes just this write.
  template <typename Fn>
  auto Write(Fn&& fn);
  // Puts the session's pages back to the mark taken before a failed write;
  // raises kErrTransactionRolledBack when only a rollback of the whole
  // transaction could.
  void UndoWrite(uint64_t mark, std::exception_ptr cause);

  TORQDiskDatabaseData& db_;
  int32_t session_;
  std::string name_;
  int32_t tableId_ = -1;
  TORQTableMetadata meta_;
  TORQRecordLayout layout_;
  TORQTableCounters counters_;
  // The counters RefreshCounters last parsed and the stamp of the file then.
  TORQTableCounters parsed_;
  std::optional<int32_t> parsedStamp_;
  std::unique_ptr<TORQRecordPageIndex> index_;
  std::unique_ptr<TORQDiskRecordManager> records_;
  std::unique_ptr<TORQBaseFieldManager> fields_;
  TORQBaseConstraintManager constraints_{meta_};
  std::unique_ptr<TORQTableRecordHooks> hooks_;
  bool opened_ = false;
  bool repair_ = false;
  int64_t claimedCount_ = -1;
};

}  // namespace duz
