// Several processes on one database file: connection slots, single-user
// fallback, table and record locks, cached pages checked against the file,
// and a process that dies in the middle of a commit.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "db_child.h"
#include "sqlengine/storage/disk_database_data.h"
#include "sqlengine/storage/page_types.h"
#include "storage_fixture.h"
#include "support/temp_dir.h"

namespace duz {
namespace {

using test::DbChild;
using test::NativeErrorOf;

class MultiProcess : public ::testing::Test {
 protected:
  // A database with a few slots, one table and one committed record page
  // holding "first".
  void SetUp() override {
    path = dir / "shared.fdb";
    TORQDatabaseCreateParams p;
    p.MaxConnections = 4;
    TORQDiskDatabaseData().CreateDatabase(path, p);
    TORQDiskDatabaseData db;
    db.OpenDatabase(path, {}, false, false, false);
    db.CreateTable("T", "meta", "most");
    TORQPage* page = db.Pages().AddPage(kSystemSessionId, ptTableRecord);
    std::memcpy(page->Data(), "first", 5);
    pageNo = page->PageNo;
    db.Pages().ReleasePage(page);
    db.Pages().CommitSession(kSystemSessionId);
  }
  // A child with the database open in multi-user mode and one session; the
  // session id is returned through `session`.
  std::unique_ptr<DbChild> Connected(std::string& session) {
    auto c = std::make_unique<DbChild>();
    EXPECT_EQ(c->Call("open " + path + " 1"), "ok ro=0 repair=0");
    std::string answer = c->Call("connect");
    EXPECT_EQ(answer.substr(0, 3), "ok ");
    session = answer.size() > 3 ? answer.substr(3) : "-1";
    return c;
  }
  std::string Text(TORQDiskDatabaseData& db, int32_t session, bool validate) {
    TORQPage* p = db.Pages().GetPage(session, pageNo, validate, ptTableRecord);
    std::string s(reinterpret_cast<char*>(p->Data()), 6);
    db.Pages().ReleasePage(p);
    return s.c_str();
  }

  test::TempDir dir;
  std::string path;
  int32_t pageNo = -1;
};

TEST_F(MultiProcess, ConnectionSlotsAreSharedBetweenProcesses) {
  std::string a, b;
  auto childA = Connected(a);
  auto childB = Connected(b);
  EXPECT_EQ(a, "0");
  EXPECT_EQ(b, "1");

  TORQDiskDatabaseData db;
  db.OpenDatabase(path, {}, false, false, true);
  EXPECT_EQ(db.ConnectSession(true), 2);
  EXPECT_EQ(db.Sessions().SlotsInUse(), 3);
  // A slot given back is the first one found free again.
  EXPECT_EQ(childA->Call("disconnect 0"), "ok");
  EXPECT_EQ(db.ConnectSession(true), 0);
  EXPECT_EQ(db.ConnectSession(true), 3);
  EXPECT_EQ(NativeErrorOf([&] { db.ConnectSession(true); }), 20094);
  // A process that ends loses its slot with its handle.
  childB.reset();
  EXPECT_EQ(db.ConnectSession(true), 1);
}

TEST_F(MultiProcess, SingleUserOpenBesideAConnectedProcessIsReadOnly) {
  std::string s;
  auto child = Connected(s);
  TORQDiskDatabaseData db;
  db.OpenDatabase(path, {}, false, false, false);
  EXPECT_TRUE(db.ReadOnly());
  db.CloseDatabase();

  child->Call("disconnect " + s);
  db.OpenDatabase(path, {}, false, false, false);
  EXPECT_FALSE(db.ReadOnly());
  // While it holds every slot, no multi-user process can connect, and a
  // second single-user process gets a read-only database.
  EXPECT_EQ(child->Call("connect"), "error 20094");
  DbChild other;
  EXPECT_EQ(other.Call("open " + path + " 0"), "ok ro=1 repair=0");
  db.CloseDatabase();
  EXPECT_EQ(child->Call("connect"), "ok 0");
}

// Kind 5 is held and requested as a record lock on distinct records, kind 6
// as the lock of the table's locks file; every other kind by its own byte.
// A single-user process that fell back to read-only connects to a free slot,
// so its table locks do not land on the bytes of a connected process.
TEST_F(MultiProcess, ReadOnlyFallbackDoesNotTakeAnotherProcessesLockBytes) {
  std::string s;
  auto child = Connected(s);
  ASSERT_EQ(s, "0");
  TORQDiskDatabaseData db;
  db.OpenDatabase(path, {}, false, false, false);
  ASSERT_TRUE(db.ReadOnly());
  const int32_t mine = db.ConnectSession(false);
  EXPECT_EQ(mine, 1);
  TORQTableLocksFile locks(db.Pages(), db.MaxConnections());
  const TORQTableListEntry t = db.FindTable("T");
  locks.Open(t.LocksStart);
  ASSERT_TRUE(db.Locks().LockTable(mine, locks, t.TableId, lkRead, true, {1, 0}));
  EXPECT_EQ(child->Call("lock " + s + " T 1 1"), "ok");
  EXPECT_EQ(child->Call("unlock " + s + " T 1"), "ok");
  db.Locks().UnlockTable(mine, locks, t.TableId, lkRead);
  locks.Close();
  db.DisconnectSession(mine);
  EXPECT_EQ(child->Call("connect"), "ok 1");
}

TEST_F(MultiProcess, TableLockCompatibilityBetweenProcesses) {
  const int expected[7][7] = {
      {1, 1, 1, 1, 1, 1, 0}, {1, 1, 1, 1, 0, 1, 0}, {1, 1, 1, 0, 1, 1, 0}, {1, 1, 0, 0, 0, 1, 0},
      {1, 0, 1, 0, 0, 1, 0}, {1, 1, 1, 1, 1, 1, 0}, {0, 0, 0, 0, 0, 0, 0},
  };
  std::string a, b;
  auto holder = Connected(a);
  auto requester = Connected(b);
  auto take = [](DbChild& c, const std::string& s, int kind, const std::string& record) {
    return c.Call(kind == lkRecord ? "lockrec " + s + " T " + record : "lock " + s + " T " + std::to_string(kind) + " 0");
  };
  auto give = [](DbChild& c, const std::string& s, int kind) {
    return c.Call(kind == lkRecord ? "unlockrec " + s + " T" : "unlock " + s + " T " + std::to_string(kind));
  };
  for (int held = 0; held < 7; ++held) {
    for (int requested = 0; requested < 7; ++requested) {
      SCOPED_TRACE("held " + std::to_string(held) + ", requested " + std::to_string(requested));
      ASSERT_EQ(take(*holder, a, held, "7 1"), "ok");
      const std::string got = take(*requester, b, requested, "7 2");
      EXPECT_EQ(got, expected[held][requested] ? "ok" : "fail");
      if (got == "ok") {
        EXPECT_EQ(give(*requester, b, requested), "ok");
      }
      ASSERT_EQ(give(*holder, a, held), "ok");
      // Once released, nothing of the holder blocks the request any more.
      EXPECT_EQ(take(*requester, b, requested, "7 2"), "ok");
      EXPECT_EQ(give(*requester, b, requested), "ok");
    }
  }
  // The table layer's requests for kind 3 pass beside another's kind 2.
  ASSERT_EQ(holder->Call("lock " + a + " T 2 1"), "ok");
  EXPECT_EQ(requester->Call("lock " + b + " T 3 0"), "fail");
  EXPECT_EQ(requester->Call("lock " + b + " T 3 1"), "ok");
}

TEST_F(MultiProcess, TablesLockAndTheTableListAcrossProcesses) {
  std::string s;
  auto child = Connected(s);
  TORQDiskDatabaseData db;
  db.OpenDatabase(path, {}, false, false, true);
  ASSERT_EQ(child->Call("locktables"), "ok");
  EXPECT_EQ(NativeErrorOf([&] { db.CreateTable("U", "meta", "most"); }), 20210);  // after 200 attempts
  ASSERT_EQ(child->Call("unlocktables"), "ok");
  db.CreateTable("U", "meta", "most");
  // The other process reads the list again and sees the new table.
  EXPECT_EQ(child->Call("tables"), "ok T U");
  EXPECT_EQ(NativeErrorOf([&] { db.CreateTable("u", "meta", "most"); }), 30395);
}

TEST_F(MultiProcess, RecordLocks) {
  std::string a, b;
  auto childA = Connected(a);
  auto childB = Connected(b);
  ASSERT_EQ(childA->Call("lockrec " + a + " T 9 3"), "ok");
  // One record per table and session.
  EXPECT_EQ(childA->Call("lockrec " + a + " T 9 4"), "fail");
  EXPECT_EQ(childB->Call("lockrec " + b + " T 9 3"), "fail");
  EXPECT_EQ(childB->Call("lockrec " + b + " T 9 4"), "ok");
  EXPECT_EQ(childB->Call("unlockrec " + b + " T"), "ok");
  EXPECT_EQ(childB->Call("unlockrec " + b + " T"), "fail");
  EXPECT_EQ(childA->Call("unlockrec " + a + " T"), "ok");
  EXPECT_EQ(childB->Call("lockrec " + b + " T 9 3"), "ok");
  // The record is free again when its holder's process ends.
  childB.reset();
  EXPECT_EQ(childA->Call("lockrec " + a + " T 9 3"), "ok");
}

TEST_F(MultiProcess, PageRewrittenByAnotherProcessIsReadAgain) {
  TORQDiskDatabaseData db;
  db.OpenDatabase(path, {}, false, false, true);
  const int32_t mine = db.ConnectSession(true);
  EXPECT_EQ(Text(db, mine, true), "first");

  std::string s;
  auto child = Connected(s);
  ASSERT_EQ(child->Call("write " + s + " " + std::to_string(pageNo) + " second"), "ok");
  // The cached image serves unchecked reads; a checked read sees the new
  // change counter on disk and reads the page again.
  EXPECT_EQ(Text(db, mine, false), "first");
  EXPECT_EQ(Text(db, mine, true), "second");
  ASSERT_EQ(child->Call("write " + s + " " + std::to_string(pageNo) + " third"), "ok");
  EXPECT_EQ(Text(db, mine, true), "third");
  db.DisconnectSession(mine);
}

TEST_F(MultiProcess, ProcessKilledMidCommitLeavesTheDatabaseNeedingRepair) {
  {
    std::string s;
    auto child = Connected(s);
    EXPECT_EQ(child->Call("crash " + s + " " + std::to_string(pageNo) + " lost"), "eof");
    EXPECT_EQ(child->Wait(), 9);
  }
  EXPECT_EQ(test::ReadAll(path).at(42), 1);
  // The dead process's file lock went with it: the open does not wait.
  TORQDiskDatabaseData db;
  db.OpenDatabase(path, {}, false, false, true);
  EXPECT_TRUE(db.NeedsRepair());
  EXPECT_EQ(Text(db, db.ConnectSession(true), true), "first");
}

}  // namespace
}  // namespace duz
