// The table locks a statement takes as a whole, so that other processes
// never see it half done and it never works on rows they are changing:
// UPDATE, DELETE and INSERT ... SELECT hold the write lock (kind 4, then kind
// 3) on their table; a query holds the read lock (kind 1) on every table it
// reads, all of them together. Tables that need no locks (memory tables,
// exclusive or single-user databases) take none.
#pragma once

#include <memory>
#include <vector>

#include "sqlengine/exec/statements/sql_command.h"
#include "sqlengine/session/local_cursor.h"

namespace duz {

class TORQSQLUnion;
class TORQStatementTable;

struct TORQStatementLockWaits {
  // Kind 4 of a writing statement: one attempt at a time, this far apart.
  int WriteAttempts = 1125;
  unsigned WriteDelayMs = 80;
  // UPDATE's whole walk, rolled back and run again after a failure.
  int WalkAttempts = 15;
  unsigned WalkDelayMs = 100;
  // Kind 1 on every table of a query: this many rounds, each asking every
  // table with ReadTries attempts (base delay ReadBaseDelayMs), and a pause
  // of ReadSleepMs after a round that did not get them all.
  int ReadAttempts = 900;
  int ReadTries = 2;
  unsigned ReadBaseDelayMs = 20;
  unsigned ReadSleepMs = 100;

  // Tests shorten the waits; nullptr restores the product's values.
  static void SetForTesting(const TORQStatementLockWaits* waits);
  static const TORQStatementLockWaits& Current();
};

class TORQStatementWriteLock {
 public:
  // Takes kind 4 on the table ("Table is locked" with `lockedCode` when it is
  // never granted), then tries kind 3 once.
  TORQStatementWriteLock(TORQStatementTable& table, int lockedCode);
  ~TORQStatementWriteLock();
  TORQStatementWriteLock(const TORQStatementWriteLock&) = delete;
  TORQStatementWriteLock& operator=(const TORQStatementWriteLock&) = delete;
  // Lets the locks go (what a commit or rollback already released is skipped).
  void Release();

 private:
  TORQLocalCursor* cursor_ = nullptr;
  bool post_ = false, transEdit_ = false;
};

class TORQQueryReadLocks {
 public:
  // Opens every base table of the query in the query's database and takes
  // kind 1 on all of them ("Table is locked", 20225, when a table cannot be
  // opened or the locks are never all granted).
  TORQQueryReadLocks(const TORQSQLExecution& execution, TORQSQLUnion& query);
  ~TORQQueryReadLocks();
  TORQQueryReadLocks(const TORQQueryReadLocks&) = delete;
  TORQQueryReadLocks& operator=(const TORQQueryReadLocks&) = delete;
  // Takes the locks again after a Release, on the tables opened before, for
  // a query that is run again (nothing when they are held).
  void Take();
  // "Cannot unlock table" (20227) when a lock cannot be let go.
  void Release();
  // Releases what is held; false when a release failed.
  bool Unlock();

 private:
  std::vector<std::unique_ptr<TORQLocalCursor>> tables_;
  size_t held_ = 0;  // tables_[0 .. held_) hold kind 1
};

}  // namespace duz
