/*
 * Creates, drops, opens and writes disk tables. Opening parses the metadata, builds the record
 * layout, field manager, record-page index (B-tree or in memory), record manager and record hooks,
 * then loads the counters. Each write (insert, update, delete, empty, autoinc values, add index)
 * goes through Write. Outside a transaction Write commits or rolls back the session. Inside one it
 * works within a savepoint, and if that savepoint cannot be rolled back it rolls back the whole
 * transaction and raises. The counters (change counter, record count, last autoinc values) are
 * written after each successful write and parsed again only when the file's stamp or the in-memory
 * values differ from the last parse.
 */
#include "sqlengine/table/disk_table.h"

#include <algorithm>

#include "sqlengine/table/btree_record_page_index_adapter.h"
#include "sqlengine/orq_exception.h"
#include "sqlengine/storage/disk_database_data.h"
#include "sqlengine/storage/file_header.h"
#include "sqlengine/orq_raise.h"
#include "sqlengine/storage/records/field_type_catalogue.h"
#include "sqlengine/storage/records/record_page.h"

namespace duz {

// Three callables: Create always builds a B-tree, Open chooses the kind by root, and Drop frees
// stored pages only for a B-tree, since a memory index stores nothing.
TORQRecordPageIndexFactory& RecordPageIndexFactory() {
  // New tables get a page-index B-tree; tables whose stored root is -1 keep
  // an index in memory, filled from their pages when opened.
  static TORQRecordPageIndexFactory factory{
      [](TORQPageManager& pages, int32_t sessionId) {
        return TORQBTreeRecordPageIndexAdapter::Create(pages, sessionId);
      },
      [](TORQPageManager& pages, int32_t root) -> std::unique_ptr<TORQRecordPageIndex> {
        // A negative root gives a memory index, which FillMemoryIndex must then fill from the
        // table's pages.
        if (root < 0) return std::make_unique<TORQMemoryRecordPageIndex>();
        return std::make_unique<TORQBTreeRecordPageIndexAdapter>(pages, root);
      },
      [](TORQPageManager& pages, int32_t sessionId, int32_t root) {
        if (root >= 0) TORQBTreeRecordPageIndexAdapter::Drop(pages, sessionId, root);
      },
  };
  return factory;
}

namespace {

TORQTableCounters NewCounters(const TORQTableMetadata& m) {
  TORQTableCounters c;
  // One entry per field, so LastAutoinc's length equals the field count that RefreshCounters
  // checks. Autoincrement types start at their initial value and all others at 0.
  for (int i = 0; i < m.Fields.Count(); ++i)
    c.LastAutoinc.push_back(IsAutoIncType(m.Fields[i].DeclaredType) ? m.Fields[i].AutoInc.InitialValue : 0);
  return c;
}

// The record pages of a table for an index kept in memory: every page of the
// file that carries the table id.
void FillMemoryIndex(TORQDiskDatabaseData& db, TORQDiskRecordManager& records, int32_t sessionId,
                     const std::string& name) {
  // A B-tree index already lists its pages and needs no filling.
  if (records.PageIndex().RootPageNo() >= 0) return;
  // The repair may change the record count, so the stored count is put back. Load can then compare
  // it with the pages through CheckRecordCount.
  const int64_t stored = records.Counters().RecordCount;
  records.RepairRecordPageIndex(sessionId, name);
  (void)db;
  records.Counters().RecordCount = stored;
}

TORQMemoryRecordReader ReaderOf(TORQDiskRecordManager& records) {
  return [&records](int32_t sessionId, const TORQRecordId& id, std::vector<uint8_t>& out) {
    // A zero-filled buffer of the memory record size, filled by ReadRecord, whose result is
    // returned.
    out.assign(static_cast<size_t>(records.Layout().MemorySize()), 0);
    return records.ReadRecord(sessionId, id, out.data());
  };
}

TORQRecordWalker WalkerOf(TORQDiskRecordManager& records) {
  return [&records](int32_t sessionId, const TORQRecordVisitor& visit) {
    std::vector<uint8_t> record(static_cast<size_t>(records.Layout().MemorySize()), 0);
    TORQNavigationRequest request;
    // Steps with nmNext until the result is anything other than nrOk, handing each record's id and
    // bytes to the visitor.
    request.Mode = nmNext;
    request.Record = record.data();
    while (records.GetRecord(sessionId, request) == nrOk) visit(request.Current, record.data());
  };
}

// A record that vanished after the hooks ran: the write is rolled back (its
// keys and BLOBs with it) and reported as not done.
struct TORQRecordGone {};

// Answers key questions for one index only, from an answer already known.
class TORQOneIndexKeyAnswer : public TORQKeyChecker {
 public:
  TORQOneIndexKeyAnswer(int32_t indexId, bool mayInsert) : indexId_(indexId), mayInsert_(mayInsert) {}
  // Only the index being added gets the known answer; every other index admits the key, and every
  // change is admitted.
  bool CanInsertKey(int32_t, int32_t indexId, const uint8_t*) override { return indexId != indexId_ || mayInsert_; }
  bool CanChangeKey(int32_t, int32_t, const uint8_t*, const uint8_t*, const TORQRecordId&) override { return true; }

 private:
  int32_t indexId_;
  bool mayInsert_;
};

}  // namespace

int32_t TORQDiskTable::Create(TORQDiskDatabaseData& db, const std::string& name, TORQTableMetadata m) {
  m.Fields.ValidateForCreate(name);
  // Zero or fewer records per page means one stored record does not fit in a page's data area.
  if (RecordsPerPage(static_cast<int32_t>(db.Pages().DataSize()), m.Fields.Layout().StoredSize()) <= 0)
    RaiseORQ(20174,
             "Cannot create table. Record is too large to fit in current database page. Please increase page size of "
             "database file or decrease record size");
  // Object ids are assigned before binding, because BindConstraints copies the index and field ids
  // into the constraints.
  for (int i = 0; i < m.Fields.Count(); ++i) m.Fields[i].ObjectId = db.NewObjectId();
  for (int i = 0; i < m.Indexes.Count(); ++i) {
    TORQIndexDef& index = m.Indexes[i];
    index.ObjectId = db.NewObjectId();
    // An index already named by a primary or unique constraint does not get a second, implied
    // constraint.
    bool derived = false;
    for (int c = 0; c < m.Constraints.Count(); ++c)
      if ((m.Constraints[c].Type == ctPrimary || m.Constraints[c].Type == ctUnique) &&
          SameText(m.Constraints[c].Names[2], index.Name))
        derived = true;
    if (!derived)
      if (TORQConstraintDef* c = m.Constraints.AddFromIndex(index)) c->ObjectId = db.NewObjectId();
  }
  // ObjectId < 0 marks a constraint that has no id yet.
  for (int c = 0; c < m.Constraints.Count(); ++c)
    if (m.Constraints[c].ObjectId < 0) m.Constraints[c].ObjectId = db.NewObjectId();
  TORQBaseConstraintManager constraints(m);
  // Naming comes before binding, and binding needs the field and index ids assigned above.
  constraints.NameConstraints();
  constraints.BindConstraints();
  int32_t id = -1;
  db.UnderTablesLock([&] {
    // The page-index root goes into m before Serialize, so the stored metadata carries it.
    m.RecordPageIndexRoot = RecordPageIndexFactory().Create(db.Pages(), kSystemSessionId);
    TORQTableRecordHooks::CreateStructures(db.Pages(), kSystemSessionId, m);
    id = db.CreateTable(name, m.Serialize(), NewCounters(m).Serialize());
  });
  return id;
}

void TORQDiskTable::Drop(TORQDiskDatabaseData& db, const std::string& name) {
  DropThen(db, name, [&] { db.DropTable(name); });
}

void TORQDiskTable::Replace(TORQDiskDatabaseData& db, const std::string& name, const std::string& by) {
  DropThen(db, name, [&] { db.ReplaceTable(name, by); });
}

void TORQDiskTable::DropThen(TORQDiskDatabaseData& db, const std::string& name,
                             const std::function<void()>& unlist) {
  // Under the tables lock, a short-lived record manager frees everything the table owns in order:
  // the hooks' structures, then the records, then the page index. Only after that is the entry
  // removed by dropping it or replacing it.
  db.UnderTablesLock([&] {
    const TORQTableListEntry entry = db.FindTable(name);
    TORQTableMetadata m = TORQTableMetadata::Parse(db.ReadTableMetadata(kSystemSessionId, entry));
    TORQTableCounters counters = TORQTableCounters::Parse(db.ReadTableMostUpdated(kSystemSessionId, entry));
    TORQRecordLayout layout = m.Fields.Layout();
    auto index = RecordPageIndexFactory().Open(db.Pages(), m.RecordPageIndexRoot);
    TORQDiskRecordManager records(db.Pages(), entry.TableId, layout, *index, counters);
    records.IsPageUsed = [&db](int32_t p) { return db.Pages().FreeSpace().IsPageUsed(p); };
    // A memory index is filled first so the record manager knows the table's pages before emptying
    // them.
    FillMemoryIndex(db, records, kSystemSessionId, name);
    TORQTableRecordHooks(db.Pages(), m, layout, ReaderOf(records), WalkerOf(records)).DropAll(kSystemSessionId);
    records.EmptyTable(kSystemSessionId);
    RecordPageIndexFactory().Drop(db.Pages(), kSystemSessionId, m.RecordPageIndexRoot);
    unlist();
  });
}

TORQDiskTable::TORQDiskTable(TORQDiskDatabaseData& db, int32_t sessionId, const std::string& name, bool exclusive,
                             bool repair)
    : db_(db), session_(sessionId), name_(name), repair_(repair) {
  TORQDiskTableFiles& files = db.OpenTable(sessionId, name, exclusive);
  tableId_ = files.Entry.TableId;
  // A constructor that throws runs no destructor, so the catch below is what closes the table on
  // failure.
  opened_ = true;
  try {
    meta_ = TORQTableMetadata::Parse(db.ReadTableMetadata(sessionId, files.Entry));
    layout_ = meta_.Fields.Layout();
    constraints_.BindConstraints();
    fields_ = std::make_unique<TORQBaseFieldManager>(meta_.Fields.RecordFields(), layout_);
    // Repair ignores the stored index and rebuilds a memory index from the file's pages in Load.
    index_ = repair ? std::make_unique<TORQMemoryRecordPageIndex>()
                    : RecordPageIndexFactory().Open(db.Pages(), meta_.RecordPageIndexRoot);
    records_ = std::make_unique<TORQDiskRecordManager>(db.Pages(), tableId_, layout_, *index_, counters_);
    records_->IsPageUsed = [&db](int32_t p) { return db.Pages().FreeSpace().IsPageUsed(p); };
    // Page ownership is checked only for files at or above kMinSoundFormatVersion.
    records_->SetCheckOwnership(db.Pages().Header().FormatVersion >= kMinSoundFormatVersion);
    hooks_ = std::make_unique<TORQTableRecordHooks>(db.Pages(), meta_, layout_, ReaderOf(*records_),
                                                    WalkerOf(*records_));
    // Load runs last because it uses records_ and fields_.
    Load();
  } catch (...) {
    db.CloseTable(sessionId, tableId_);
    throw;
  }
}

TORQDiskTable::~TORQDiskTable() {
  if (!opened_) return;
  // Errors from closing are swallowed, since a throwing destructor would end the program.
  try {
    db_.CloseTable(session_, tableId_);
  } catch (...) {
  }
}

void TORQDiskTable::Load() {
  if (repair_) {
    // Counters that cannot be read leave fresh ones; the records are what
    // the pages of the table hold.
    try {
      RefreshCounters();
      // claimedCount_ keeps the record count the counters claimed before the repair recounts.
      claimedCount_ = counters_.RecordCount;
    } catch (const std::exception&) {
      // Unreadable counters are replaced by fresh ones, and autoincrement values restart from
      // their initial values.
      counters_ = NewCounters(meta_);
      fields_->LastValues() = counters_.LastAutoinc;
    }
    // The pages the stored index still yields are passed to the repair.
    records_->RepairRecordPageIndex(session_, name_, StoredIndexPages());
    return;
  }
  RefreshCounters();
  FillMemoryIndex(db_, *records_, session_, name_);
  records_->CheckRecordCount(session_);
}

std::vector<int32_t> TORQDiskTable::StoredIndexPages() {
  // As many pages as the stored index still yields (it may be damaged, or
  // loop: never more steps than the file has pages), sorted.
  std::vector<int32_t> pages;
  try {
    auto stored = RecordPageIndexFactory().Open(db_.Pages(), meta_.RecordPageIndexRoot);
    // The step limit stops a NextPage chain that loops, and any exception keeps the pages
    // collected so far.
    const int32_t limit = db_.Pages().GetTotalPageCount();
    for (int32_t p = stored->FirstPage(session_); p >= 0 && int32_t(pages.size()) < limit;
         p = stored->NextPage(session_, p))
      pages.push_back(p);
  } catch (const std::exception&) {
  }
  std::sort(pages.begin(), pages.end());
  return pages;
}

void TORQDiskTable::RefreshCounters() {
  const TORQTableListEntry& entry = db_.OpenedTable(tableId_)->Entry;
  // The file as last parsed, and the counters still as parsed from it: a
  // parse would give them again.
  const std::optional<int32_t> stamp = db_.TableMostUpdatedStamp(session_, entry);
  // Parsing is skipped only when the stamp is known and unchanged and the in-memory counters still
  // equal the parsed ones. A missing stamp always leads to a parse.
  if (stamp && stamp == parsedStamp_ && counters_.ChangeCounter == parsed_.ChangeCounter &&
      counters_.RecordCount == parsed_.RecordCount && fields_->LastValues() == parsed_.LastAutoinc) {
    records_->SetCountersStamp(stamp);
    return;
  }
  // Cleared before parsing, so a parse that fails leaves no stamp marking the old values as
  // current.
  parsedStamp_.reset();
  records_->SetCountersStamp(std::nullopt);
  TORQTableCounters c = TORQTableCounters::Parse(db_.ReadTableMostUpdated(session_, entry));
  // Any mismatch with the field count rejects the counters, as SetLastAutoincValues does.
  if (c.LastAutoinc.size() != static_cast<size_t>(meta_.Fields.Count())) RaiseORQ(20164, "Invalid table header data");
  counters_.ChangeCounter = c.ChangeCounter;
  counters_.RecordCount = c.RecordCount;
  fields_->LastValues() = c.LastAutoinc;
  parsed_ = std::move(c);
  parsedStamp_ = stamp;
  records_->SetCountersStamp(stamp);
}

void TORQDiskTable::WriteCounters() {
  // The field manager's autoincrement values are copied into counters_ before serialising.
  counters_.LastAutoinc = fields_->LastValues();
  db_.WriteTableMostUpdated(session_, db_.OpenedTable(tableId_)->Entry, counters_.Serialize());
}

template <typename Fn>
auto TORQDiskTable::Write(Fn&& fn) {
  // Outside a transaction the write is its own transaction: the counters are written and
  // committed. On any failure the session is rolled back and the original exception rethrown, and
  // errors from the rollback itself are swallowed.
  if (!InTransaction) {
    try {
      auto result = fn();
      WriteCounters();
      Commit();
      return result;
    } catch (...) {
      try {
        Rollback();
      } catch (...) {
      }
      throw;
    }
  }
  // Inside a transaction a failed write undoes only itself: the session's
  // earlier work stays pending and the transaction stays open.
  const uint64_t mark = db_.Pages().BeginSavepoint(session_);
  try {
    auto result = fn();
    WriteCounters();
    db_.Pages().ReleaseSavepoint(session_, mark);
    return result;
  } catch (...) {
    // UndoWrite either reloads and returns, so the original exception is rethrown, or raises the
    // transaction-rolled-back error itself.
    UndoWrite(mark, std::current_exception());
    throw;
  }
}

void TORQDiskTable::UndoWrite(uint64_t mark, std::exception_ptr cause) {
  try {
    // A savepoint rollback that returns false or throws falls through to rolling back the whole
    // session. After a successful one the restored pages are read again by Reload.
    if (db_.Pages().RollbackToSavepoint(session_, mark)) {
      Reload();
      return;
    }
  } catch (const std::exception&) {
  }
  // The write cannot be undone alone: the whole transaction goes, and its
  // owner is told that it has ended.
  try {
    Rollback();
  } catch (...) {
  }
  // Tells the owner that the transaction it held no longer exists.
  if (OnTransactionLost) OnTransactionLost();
  RaiseTransactionRolledBack("The change", cause);
}

void RaiseTransactionRolledBack(const char* what, std::exception_ptr cause) {
  std::string reason = "unknown error";
  try {
    // Takes the message from a std::exception; any other exception leaves "unknown error".
    std::rethrow_exception(cause);
  } catch (const std::exception& e) {
    reason = e.what();
  } catch (...) {
  }
  RaiseORQFmt(kErrTransactionRolledBack, "%s could not be undone alone; the transaction was rolled back: %s", what,
              reason.c_str());
}

void TORQDiskTable::SetLastAutoincValues(const std::vector<int64_t>& values) {
  // The vector must hold one value per field, like the stored counters.
  if (values.size() != static_cast<size_t>(meta_.Fields.Count())) RaiseORQ(20164, "Invalid table header data");
  Write([&] {
    fields_->LastValues() = values;
    return true;
  });
}

TORQRecordId TORQDiskTable::Insert(uint8_t* record) {
  // A refused record has written nothing, so it must not roll back the other
  // pending writes of an open transaction; only its autoincrement values are
  // given back.
  const std::vector<int64_t> lastValues = fields_->LastValues();
  try {
    fields_->ApplyAutoincValues(session_, record);
    // Constraints are checked before Write, so a refused record never opens a savepoint or
    // commits.
    CheckConstraints(record, nullptr, {});
  } catch (...) {
    fields_->LastValues() = lastValues;
    throw;
  }
  return Write([&] {
    hooks_->BeforeInsert(session_, record);
    TORQRecordId id;
    // A failed insert throws, so Write undoes the BeforeInsert changes.
    if (!records_->InsertRecord(session_, record, id)) throw EORQException(records_->LastError(), 0);
    hooks_->AfterInsert(session_, record, id);
    return id;
  });
}

bool TORQDiskTable::Update(const TORQRecordId& id, uint8_t* record) {
  std::vector<uint8_t> old;
  // A record that cannot be read is reported as not updated, and nothing is written.
  if (!Read(id, old)) return false;
  CheckConstraints(record, old.data(), id);
  try {
    return Write([&] {
      hooks_->BeforeUpdate(session_, old.data(), record, id);
      // Thrown inside Write so the hooks' changes are rolled back, then caught below and turned
      // into false. If the savepoint cannot be undone, UndoWrite's error propagates instead.
      if (!records_->UpdateRecord(session_, record, id)) throw TORQRecordGone{};
      hooks_->AfterUpdate(session_, record, id);
      return true;
    });
  } catch (const TORQRecordGone&) {
    return false;
  }
}

bool TORQDiskTable::Delete(const TORQRecordId& id) {
  std::vector<uint8_t> old;
  if (!Read(id, old)) return false;
  try {
    return Write([&] {
      hooks_->BeforeDelete(session_, old.data(), id);
      // Delete has no after-hook; only BeforeDelete runs.
      if (!records_->DeleteRecord(session_, id)) throw TORQRecordGone{};
      return true;
    });
  } catch (const TORQRecordGone&) {
    return false;
  }
}

void TORQDiskTable::EmptyTable() {
  Write([&] {
    // The hooks clear their structures before the records are emptied.
    hooks_->OnEmptyTable(session_);
    records_->EmptyTable(session_);
    return true;
  });
}

void TORQDiskTable::CheckConstraints(const uint8_t* record, const uint8_t* oldRecord, const TORQRecordId& id) {
  TORQConstraintCheck check;
  check.SessionId = session_;
  check.Record = record;
  check.CheckKeys = true;
  check.Raise = true;
  // A null old record means an insert.
  check.Inserting = oldRecord == nullptr;
  check.Id = id;
  check.OldRecord = oldRecord;
  // The current record count lets an empty table skip the duplicate test.
  check.RecordCount = counters_.RecordCount;
  constraints_.Check(check, layout_, &hooks_->Indexes());
}

void TORQDiskTable::AddIndex(const TORQIndexDef& index) {
  if (meta_.Indexes.IndexOf(index.Name) >= 0)
    RaiseORQFmt(20022, "Cannot create index '%s'. Index already exists", index.Name.c_str());
  // All changes are made on a copy. meta_ takes it only after the write succeeds.
  TORQTableMetadata m = meta_;
  auto def = std::make_unique<TORQIndexDef>(index);
  def->ObjectId = db_.NewObjectId();
  def->Temporary = false;
  TORQRecordKeyRef(IndexFieldsOf(*def, m.Fields));
  TORQIndexDef& added = m.Indexes.Add(std::move(def));
  // The index's implied primary or unique constraint gets its own object id, and binding then runs
  // on the copy.
  if (TORQConstraintDef* c = m.Constraints.AddFromIndex(added)) c->ObjectId = db_.NewObjectId();
  TORQBaseConstraintManager constraints(m);
  constraints.BindConstraints();
  try {
    Write([&] {
      // The tree is created inside Write, so a failure rolls it back with the rest.
      added.RootPageNo = TORQIndexRecordHooks::CreateTree(db_.Pages(), session_, added, m.Fields);
      // Each record's key is admitted as if the record were inserted: the
      // new constraint's messages report records that violate it.
      auto admit = [&](const uint8_t* record, bool duplicate) {
        // AddIndex's duplicate flag becomes this index's answer. Existing records are also checked
        // against every other constraint, such as not-null and check, and any violation stops the
        // add.
        TORQOneIndexKeyAnswer answer(added.ObjectId, !duplicate);
        TORQConstraintCheck check;
        check.SessionId = session_;
        check.Record = record;
        check.CheckKeys = true;
        check.RecordCount = counters_.RecordCount;
        constraints.Check(check, layout_, &answer);
      };
      hooks_->Indexes().AddIndex(session_, added, m.Fields, Walker(), admit);
      // The metadata with the new index is written in the same write, so it commits or rolls back
      // together with the tree.
      db_.WriteTableMetadata(session_, db_.OpenedTable(tableId_)->Entry, m.Serialize());
      return true;
    });
  } catch (...) {
    // The maintained indexes are those of the metadata as it stands.
    hooks_ = std::make_unique<TORQTableRecordHooks>(db_.Pages(), meta_, layout_, ReaderOf(*records_),
                                                    WalkerOf(*records_));
    throw;
  }
  meta_ = m;
  // Rebinding makes the constraint ids follow meta_'s new contents.
  constraints_.BindConstraints();
}

TORQRecordWalker TORQDiskTable::Walker() { return WalkerOf(*records_); }

bool TORQDiskTable::Read(const TORQRecordId& id, std::vector<uint8_t>& record) {
  // Zero-filled to the memory record size before reading.
  record.assign(static_cast<size_t>(layout_.MemorySize()), 0);
  return records_->ReadRecord(session_, id, record.data());
}

void TORQDiskTable::Commit() { db_.CommitSession(session_); }

void TORQDiskTable::Rollback() {
  // Rolling back the session restores the pages, so everything read from them is loaded again.
  db_.RollbackSession(session_);
  Reload();
}

void TORQDiskTable::Reload() {
  records_->ForgetListedPages();
  index_->Rollback(session_);
  // A memory index is emptied so that Load's FillMemoryIndex rebuilds it from the restored pages,
  // then the counters are read again.
  if (index_->RootPageNo() < 0) index_->Clear(session_);
  Load();
}

}  // namespace duz
