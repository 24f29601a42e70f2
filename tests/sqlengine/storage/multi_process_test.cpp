// Several processes on one database file: connection slots, single-user
// fallback, table and record locks, cached pages checked against the file,
// commits under the commit locks, new object ids, and a process that dies in
// the middle of a commit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "db_child.h"
#include "sqlengine/storage/database_checker.h"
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
  // Sends each child its command behind a common start line; the answers
  // are left to the caller.
  void Race(const std::vector<std::pair<DbChild*, std::string>>& commands) {
    const std::string go = dir / "go";
    for (const auto& [child, command] : commands) {
      ASSERT_TRUE(child->Send("await " + go));
      ASSERT_TRUE(child->Send(command));
    }
    test::WriteAll(go, {});
    for (const auto& [child, command] : commands) ASSERT_EQ(child->Answer(), "ok");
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

// The numbers after "ok" of a child's answer; none when it is not "ok".
std::vector<int32_t> NumbersOf(const std::string& answer) {
  std::istringstream in(answer);
  std::string word;
  std::vector<int32_t> out;
  if (!(in >> word) || word != "ok") return out;
  for (int32_t n; in >> n;) out.push_back(n);
  return out;
}

// A commit needs kind 4 on the tables its transaction edits, which a read
// lock of another process holds off; the commit goes through once the reader
// lets go, and takes its kinds 3 and 4 away with it.
TEST_F(MultiProcess, CommitWaitsForAReaderInAnotherProcess) {
  std::string r, w;
  auto reader = Connected(r);
  auto writer = Connected(w);
  ASSERT_EQ(writer->Call("opentable " + w + " T"), "ok");
  ASSERT_EQ(reader->Call("lock " + r + " T 1 0"), "ok");
  ASSERT_EQ(writer->Call("lock " + w + " T 3 0"), "ok");
  ASSERT_TRUE(writer->Send("commit " + w + " " + std::to_string(pageNo) + " second"));
  EXPECT_EQ(writer->Answer(400), "timeout");
  EXPECT_EQ(reader->Call("unlock " + r + " T 1"), "ok");
  EXPECT_EQ(writer->Answer(), "ok");
  EXPECT_EQ(reader->Call("lock " + r + " T 3 0"), "ok");
  EXPECT_EQ(reader->Call("unlock " + r + " T 3"), "ok");
  reader.reset();
  writer.reset();
  TORQDiskDatabaseData db;
  db.OpenDatabase(path, {}, false, false, true);
  EXPECT_EQ(Text(db, db.ConnectSession(true), true), "second");
}

// Two processes run transactions on one table at the same time, each
// counting up one shared page and adding a page of its own per round. The
// table locks order the rounds: no count is lost, every added page holds
// what its process wrote, no page is handed out twice, and the file is
// sound afterwards.
TEST_F(MultiProcess, ConcurrentCommitsOfTwoProcessesAllLand) {
  constexpr int kRounds = 20;
  std::string a, b;
  auto childA = Connected(a);
  auto childB = Connected(b);
  ASSERT_EQ(childA->Call("opentable " + a + " T"), "ok");
  ASSERT_EQ(childB->Call("opentable " + b + " T"), "ok");
  const std::string args = " T " + std::to_string(pageNo) + " " + std::to_string(kRounds);
  Race({{childA.get(), "bump " + a + args}, {childB.get(), "bump " + b + args}});
  const std::string answerA = childA->Answer(), answerB = childB->Answer();
  const std::vector<int32_t> pagesA = NumbersOf(answerA), pagesB = NumbersOf(answerB);
  ASSERT_EQ(pagesA.size(), static_cast<size_t>(kRounds)) << answerA;
  ASSERT_EQ(pagesB.size(), static_cast<size_t>(kRounds)) << answerB;
  childA.reset();
  childB.reset();

  TORQDiskDatabaseData db;
  db.OpenDatabase(path, {}, false, false, false);
  ASSERT_FALSE(db.ReadOnly());
  EXPECT_FALSE(db.NeedsRepair());
  auto& pm = db.Pages();
  TORQPage* counter = pm.GetPage(0, pageNo, true, ptTableRecord);
  uint32_t count = 0;
  std::memcpy(&count, counter->Data() + 16, 4);
  pm.ReleasePage(counter);
  EXPECT_EQ(count, 2u * kRounds);
  std::set<int32_t> distinct;
  for (const auto& [session, pages] : {std::pair{a, pagesA}, std::pair{b, pagesB}}) {
    for (int i = 0; i < kRounds; ++i) {
      distinct.insert(pages[i]);
      TORQPage* p = pm.GetPage(0, pages[i], true, ptTableRecord);
      EXPECT_STREQ(reinterpret_cast<const char*>(p->Data()), ("s" + session + "n" + std::to_string(i)).c_str());
      pm.ReleasePage(p);
    }
  }
  EXPECT_EQ(distinct.size(), 2u * kRounds);
  EXPECT_EQ(TORQDatabaseChecker(db).Check(), std::vector<std::string>{});
}

// The next-object-id word is counted up under its own lock: a process waits
// while another holds it, and ids drawn by two processes at the same time
// are all different and leave no gap.
TEST_F(MultiProcess, NewObjectIdsAcrossProcesses) {
  constexpr int kIds = 1000;
  DbChild childA, childB;
  ASSERT_EQ(childA.Call("open " + path + " 1"), "ok ro=0 repair=0");
  ASSERT_EQ(childB.Call("open " + path + " 1"), "ok ro=0 repair=0");
  const std::string word = std::to_string(kNextObjectIdByte);
  ASSERT_EQ(childA.Call("lockarea " + word), "ok");
  ASSERT_TRUE(childB.Send("ids 1"));
  EXPECT_EQ(childB.Answer(300), "timeout");
  ASSERT_EQ(childA.Call("unlockarea " + word), "ok");
  const std::vector<int32_t> first = NumbersOf(childB.Answer());
  ASSERT_EQ(first.size(), 1u);

  Race({{&childA, "ids " + std::to_string(kIds)}, {&childB, "ids " + std::to_string(kIds)}});
  std::vector<int32_t> ids = NumbersOf(childA.Answer());
  const std::vector<int32_t> idsB = NumbersOf(childB.Answer());
  ids.insert(ids.end(), idsB.begin(), idsB.end());
  ASSERT_EQ(ids.size(), 2u * kIds);
  const std::set<int32_t> distinct(ids.begin(), ids.end());
  EXPECT_EQ(distinct.size(), ids.size());
  EXPECT_EQ(*distinct.begin(), first[0] + 1);
  EXPECT_EQ(*distinct.rbegin(), first[0] + 2 * kIds);
  TORQDiskDatabaseData db;
  db.OpenDatabase(path, {}, false, false, true);
  EXPECT_EQ(db.NewObjectId(), first[0] + 2 * kIds + 1);
}

// The dead process's journal puts the page back: the open finds the state
// byte settled and the committed text. Only a file left mid-commit without
// a journal (by a writer that keeps none) still needs repair.
TEST_F(MultiProcess, ProcessKilledMidCommitIsUndoneByTheNextOpen) {
  for (bool withJournal : {true, false}) {
    SCOPED_TRACE(withJournal ? "journal kept" : "journal lost");
    {
      std::string s;
      auto child = Connected(s);
      EXPECT_EQ(child->Call("crash " + s + " " + std::to_string(pageNo) + " lost"), "eof");
      EXPECT_EQ(child->Wait(), 9);
    }
    EXPECT_EQ(test::ReadAll(path).at(42), 1);
    if (!withJournal)
      for (const std::string& j : TORQRollbackJournal::JournalsOf(path)) std::remove(j.c_str());
    // The dead process's file lock went with it: the open does not wait.
    TORQDiskDatabaseData db;
    db.OpenDatabase(path, {}, false, false, true);
    EXPECT_EQ(db.NeedsRepair(), !withJournal);
    EXPECT_EQ(Text(db, db.ConnectSession(true), true), "first");
    EXPECT_TRUE(TORQRollbackJournal::JournalsOf(path).empty());
  }
}

}  // namespace
}  // namespace duz
