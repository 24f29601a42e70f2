#include "sqlengine/exec/statements/statement_locks.h"

#include <exception>

#include "platform/system.h"
#include "platform/text.h"
#include "sqlengine/exec/statements/sql_select.h"
#include "sqlengine/exec/statements/sql_union.h"
#include "sqlengine/exec/statements/statement_table.h"
#include "sqlengine/orq_raise.h"
#include "sqlengine/storage/table_lock_manager.h"

namespace duz {

namespace {

const TORQStatementLockWaits kProductWaits{};
const TORQStatementLockWaits* g_waits = &kProductWaits;

void CollectTables(TORQSQLUnion& query, std::vector<const TORQNamedTable*>& out);

void CollectNested(TORQSQLCommand& command, std::vector<const TORQNamedTable*>& out) {
  for (TORQSQLUnion* nested : command.SubqueryHost().Parsed()) CollectTables(*nested, out);
}

void CollectReference(const TORQTableReference& reference, std::vector<const TORQNamedTable*>& out) {
  switch (reference.Kind) {
    case trkTable:
      out.push_back(&reference.Table);
      break;
    case trkJoin:
      if (reference.Left) CollectReference(*reference.Left, out);
      if (reference.Right) CollectReference(*reference.Right, out);
      break;
    case trkDerived:
      if (reference.Derived) CollectTables(*reference.Derived, out);
      break;
  }
}

void CollectNode(TORQQueryExprNode& node, std::vector<const TORQNamedTable*>& out) {
  if (node.Select) {
    for (const auto& reference : node.Select->From) CollectReference(*reference, out);
    CollectNested(*node.Select, out);
  }
  if (node.Left) CollectNode(*node.Left, out);
  if (node.Right) CollectNode(*node.Right, out);
}

// Every table the query reads: FROM lists, joins, derived tables and the
// nested queries of its conditions and expressions.
void CollectTables(TORQSQLUnion& query, std::vector<const TORQNamedTable*>& out) {
  if (query.Root) CollectNode(*query.Root, out);
  CollectNested(query, out);
}

}  // namespace

void TORQStatementLockWaits::SetForTesting(const TORQStatementLockWaits* waits) {
  g_waits = waits ? waits : &kProductWaits;
}

const TORQStatementLockWaits& TORQStatementLockWaits::Current() { return *g_waits; }

TORQStatementWriteLock::TORQStatementWriteLock(TORQStatementTable& table, int lockedCode) {
  if (table.NeedsNoLocks()) return;
  TORQLocalCursor& cursor = table.Cursor();
  const TORQStatementLockWaits& waits = TORQStatementLockWaits::Current();
  for (int attempt = 1; !cursor.LockTable(lkPost, 1, 0); ++attempt) {
    if (attempt >= waits.WriteAttempts) RaiseORQ(lockedCode, "Table is locked");
    os::Sleep(waits.WriteDelayMs);
  }
  cursor_ = &cursor;
  post_ = true;
  // Kind 4 keeps every other writer out already; kind 3 is what the
  // record posts of a transaction ask for, so it is taken if it comes at once.
  transEdit_ = cursor.LockTable(lkTransEdit, 1, 0);
}

TORQStatementWriteLock::~TORQStatementWriteLock() {
  try {
    Release();
  } catch (...) {
  }
}

void TORQStatementWriteLock::Release() {
  if (!cursor_) return;
  TORQLocalCursor& cursor = *cursor_;
  cursor_ = nullptr;
  // A commit lets every kind 3 and 4 of the session go, a rollback its kind 3.
  if (transEdit_ && cursor.TableLockCount(lkTransEdit) > 0) cursor.UnlockTable(lkTransEdit);
  if (post_ && cursor.TableLockCount(lkPost) > 0) cursor.UnlockTable(lkPost);
}

TORQQueryReadLocks::TORQQueryReadLocks(const TORQSQLExecution& execution, TORQSQLUnion& query) {
  TORQLocalSession* session = execution.Session;
  if (!session || execution.ExclusiveDatabase || execution.InMemory || !session->MultiUser()) return;
  std::vector<const TORQNamedTable*> named;
  CollectTables(query, named);
  std::vector<std::string> seen;
  for (const TORQNamedTable* table : named) {
    // Memory tables are the process's own; a table of another database file
    // is read through a session of its own.
    if (table->InMemory || !table->DatabaseName.empty()) continue;
    bool again = false;
    for (const std::string& name : seen) again = again || SameText(name, table->TableName);
    if (again) continue;
    seen.push_back(table->TableName);
    TORQCursorSettings settings;
    settings.TableName = table->TableName;
    settings.ReadOnly = true;
    auto cursor = std::make_unique<TORQLocalCursor>(*session, settings);
    try {
      cursor->OpenTable();
    } catch (const std::exception&) {
      // A missing table is reported by the query itself, with its name.
      if (!cursor->TableExists()) continue;
      RaiseORQ(20225, "Table is locked");
    }
    tables_.push_back(std::move(cursor));
  }
  Take();
}

void TORQQueryReadLocks::Take() {
  if (tables_.empty() || held_ == tables_.size()) return;
  const TORQStatementLockWaits& waits = TORQStatementLockWaits::Current();
  for (int attempt = 1;; ++attempt) {
    while (held_ < tables_.size() && tables_[held_]->LockTable(lkRead, waits.ReadTries, waits.ReadBaseDelayMs)) ++held_;
    if (held_ == tables_.size()) return;
    // All together or none: a writer waiting for one of them must get in.
    if (!Unlock()) RaiseORQ(20226, "Cannot unlock table");
    if (attempt >= waits.ReadAttempts) RaiseORQ(20225, "Table is locked");
    os::Sleep(waits.ReadSleepMs);
  }
}

TORQQueryReadLocks::~TORQQueryReadLocks() { Unlock(); }

bool TORQQueryReadLocks::Unlock() {
  bool ok = true;
  for (size_t i = 0; i < held_; ++i) {
    try {
      tables_[i]->UnlockTable(lkRead);
    } catch (const std::exception&) {
      ok = false;
    }
  }
  held_ = 0;
  return ok;
}

void TORQQueryReadLocks::Release() {
  if (!Unlock()) RaiseORQ(20227, "Cannot unlock table");
}

}  // namespace duz
