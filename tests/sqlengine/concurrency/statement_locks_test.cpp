// Statements of two processes on one table: UPDATE, DELETE and
// INSERT ... SELECT wait for the table's write lock and a query for the read
// locks of all its tables; a lock held too long gives "Table is locked", a
// lock let go in time only a delay; a failed UPDATE walk is rolled back and
// run again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "shared_database.h"
#include "sql_child.h"
#include "sqlengine/exec/statements/statement_locks.h"
#include "sqlengine/session/local_cursor.h"
#include "sqlengine/session/orq_engine_error.h"
#include "support/native_error.h"

namespace duz {
namespace {

using test::NativeErrorOf;
using test::SharedDatabase;
using test::SharedUser;
using test::SqlChild;
using Clock = std::chrono::steady_clock;

// The record-operation code of what fn raises (0 when nothing).
int EngineCodeOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const EORQEngineError& e) {
    return e.Code();
  }
  return 0;
}

constexpr const char* kTables =
    "CREATE TABLE C (id INTEGER, n INTEGER, PRIMARY KEY (id));"
    "INSERT INTO C VALUES (1, 0), (2, 0), (3, 0), (4, 0), (5, 0), (6, 0);"
    "CREATE TABLE D (id INTEGER, label VARCHAR(10));"
    "INSERT INTO D VALUES (2, 'two'), (4, 'four')";

class StatementLocks : public ::testing::Test {
 protected:
  void TearDown() override {
    TORQStatementLockWaits::SetForTesting(nullptr);
    TORQLocalCursor::SetLockWaitsForTesting(nullptr);
  }
  std::unique_ptr<SqlChild> Child() {
    auto child = std::make_unique<SqlChild>();
    EXPECT_EQ(child->Call("open " + db.path), "ok");
    return child;
  }
  // Rows of C and D, for "nothing changed".
  std::vector<std::string> Content(SharedUser& user) {
    std::vector<std::string> rows = user.Rows("SELECT id, n FROM C ORDER BY id");
    for (const std::string& row : user.Rows("SELECT id, label FROM D ORDER BY id")) rows.push_back(row);
    return rows;
  }
  void AwaitFile(const std::string& file) {
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(file) && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(std::filesystem::exists(file));
  }

  SharedDatabase db{kTables};
};

TEST_F(StatementLocks, TwoProcessesUpdatingOneTableLoseNoUpdate) {
  auto all = Child();
  auto some = Child();
  ASSERT_TRUE(all->Send("repeat 120 UPDATE C SET n = n + 1"));
  ASSERT_TRUE(some->Send("repeat 120 UPDATE C SET n = n + 1 WHERE id <= 3"));
  EXPECT_EQ(all->Answer(), "ok 720");
  EXPECT_EQ(some->Answer(), "ok 360");
  SharedUser me(db.path);
  EXPECT_THAT(me.Rows("SELECT id, n FROM C ORDER BY id"),
              ::testing::ElementsAre("1|240", "2|240", "3|240", "4|120", "5|120", "6|120"));
}

// The other process holds a table lock longer than the statement waits.
TEST_F(StatementLocks, ALockHeldTooLongRefusesTheStatementAndChangesNothing) {
  static const TORQStatementLockWaits shortWaits{5, 10, 3, 10, 5, 2, 20, 10};
  TORQStatementLockWaits::SetForTesting(&shortWaits);
  struct Case {
    const char* held;  // table and kind the other process holds
    int kind;
    const char* sql;
    bool live;  // opened as a live result instead of run
    int code;
  };
  const Case cases[] = {
      {"C", 1, "UPDATE C SET n = 5", false, 20223},
      {"C", 4, "UPDATE C SET n = 6 WHERE id > 3", false, 20223},
      {"C", 1, "DELETE FROM C WHERE id = 2", false, 20223},
      {"C", 1, "INSERT INTO C SELECT id + 10, n FROM C", false, 20224},
      {"D", 1, "INSERT INTO D (id, label) SELECT id, 'copy' FROM C WHERE id = 1", false, 20224},
      {"C", 4, "SELECT * FROM C", false, 20225},
      {"C", 4, "SELECT * FROM C WHERE id = 1", true, 20225},
      {"D", 4, "SELECT C.id, D.label FROM C, D WHERE C.id = D.id", false, 20225},
      {"D", 4, "SELECT id FROM C WHERE id IN (SELECT id FROM D)", false, 20225},
      {"D", 4, "SELECT * FROM (SELECT id FROM D) x", false, 20225},
      {"C", 4, "INSERT INTO D SELECT id, 'x' FROM C", false, 20225},
  };
  auto other = Child();
  SharedUser me(db.path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const std::vector<std::string> before = Content(me);
    ASSERT_EQ(other->Call(std::string("lock ") + c.held + " " + std::to_string(c.kind)), "ok");
    auto run = [&] {
      if (!c.live) {
        me.Exec(c.sql);
        return;
      }
      me.Query().SetRequestLive(true);
      me.Query().SetSQL(c.sql);
      me.Query().Open();
      me.Query().Close();
      me.Query().SetRequestLive(false);
    };
    EXPECT_EQ(NativeErrorOf(run), c.code);
    me.Query().SetRequestLive(false);
    ASSERT_EQ(other->Call(std::string("unlock ") + c.held + " " + std::to_string(c.kind)), "ok");
    EXPECT_EQ(Content(me), before);
    EXPECT_EQ(NativeErrorOf(run), 0);
  }
}

// A query opened again with a new parameter value runs the plan kept from
// its first open: it takes the read locks of its tables for every run as a
// first open does, fails with the same code while another process holds a
// write lock, and lets them go when it is done.
TEST_F(StatementLocks, AQueryOpenedAgainTakesItsReadLocksEachTime) {
  static const TORQStatementLockWaits shortWaits{5, 10, 3, 10, 5, 2, 20, 10};
  TORQStatementLockWaits::SetForTesting(&shortWaits);
  struct Case {
    const char* held;  // the table another process write-locks (kind 4)
    const char* sql;
    std::vector<std::string> two, four;  // rows for :p = 2 and :p = 4
  };
  const Case cases[] = {
      {"C", "SELECT n FROM C WHERE id = :p", {"0"}, {"0"}},
      {"D", "SELECT C.id, D.label FROM C INNER JOIN D ON C.id = D.id WHERE C.id = :p", {"2|two"}, {"4|four"}},
      {"D", "SELECT id FROM C WHERE id = :p UNION SELECT id + 10 FROM D WHERE id = :p", {"2", "12"}, {"4", "14"}},
  };
  auto other = Child();
  SharedUser me(db.path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    TORQQuery reopened, fresh;
    for (TORQQuery* q : {&reopened, &fresh}) {
      q->SetDatabaseName("MINE");
      q->SetSQL(c.sql);
    }
    auto open = [](TORQQuery& q, int p) {
      q.SetActive(false);
      q.ParamByName("p").SetValue(Variant(int64_t{p}));
      q.SetActive(true);
      std::vector<std::string> rows;
      for (q.First(); !q.Eof(); q.Next()) {
        std::string row;
        for (int i = 0; i < q.FieldCount(); ++i) row += (i ? "|" : "") + q.Fields()[i].AsString();
        rows.push_back(row);
      }
      std::sort(rows.begin(), rows.end());
      return rows;
    };
    std::vector<std::string> two = c.two, four = c.four;
    std::sort(two.begin(), two.end());
    std::sort(four.begin(), four.end());
    EXPECT_EQ(open(reopened, 2), two);

    ASSERT_EQ(other->Call(std::string("lock ") + c.held + " 4"), "ok");
    const int firstOpen = NativeErrorOf([&] { open(fresh, 4); });
    EXPECT_EQ(firstOpen, 20225);
    EXPECT_EQ(NativeErrorOf([&] { open(reopened, 4); }), firstOpen);
    ASSERT_EQ(other->Call(std::string("unlock ") + c.held + " 4"), "ok");

    // Refused, the plan was let go; this open keeps a new one.
    EXPECT_EQ(open(reopened, 4), four);
    // Run again on the kept plan: it waits for a lock let go in time.
    const std::string marker = db.dir / (std::string("held_") + c.held + std::to_string(&c - cases));
    ASSERT_TRUE(other->Send(std::string("hold ") + c.held + " 4 300 " + marker));
    AwaitFile(marker);
    TORQStatementLockWaits::SetForTesting(nullptr);
    const auto start = Clock::now();
    EXPECT_EQ(open(reopened, 2), two);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(150));
    EXPECT_EQ(other->Answer(), "ok");
    TORQStatementLockWaits::SetForTesting(&shortWaits);
    // The kept plan's run let its locks go: the write lock is granted at once.
    EXPECT_EQ(open(reopened, 4), four);
    ASSERT_EQ(other->Call(std::string("lock ") + c.held + " 4"), "ok");
    ASSERT_EQ(other->Call(std::string("unlock ") + c.held + " 4"), "ok");
    // And its next run fails like a first open while the lock is held.
    ASSERT_EQ(other->Call(std::string("lock ") + c.held + " 4"), "ok");
    EXPECT_EQ(NativeErrorOf([&] { open(reopened, 2); }), firstOpen);
    ASSERT_EQ(other->Call(std::string("unlock ") + c.held + " 4"), "ok");
  }
}

// A query opened again on its kept plan reads the tables as they are at
// each open: rows another process or another connection of this process
// changed, added (enough for the tables and the key index to grow by many
// pages, and for the index made on D.id to be out of date) or removed in
// between are seen, in the looked-up tables and through the join alike.
TEST_F(StatementLocks, AQueryOpenedAgainSeesWhatOthersWroteInBetween) {
  std::string growth;
  for (int step = 0; step < 9; ++step) growth += "INSERT INTO C SELECT id + " + std::to_string(6 << step) + ", n FROM C;";
  struct Step {
    std::string write;  // run by the other user before the opens ("" none)
    int p;
    std::vector<std::string> rows;  // sorted
  };
  // Ids grown from id i + 6k carry the n of id i (k >= 1); i = 6 for multiples of 6.
  const std::vector<Step> steps = {
      {"", 2, {"2|0|two"}},
      {"UPDATE C SET n = 7 WHERE id = 2; INSERT INTO D VALUES (2, 'deux')", 2, {"2|7|deux", "2|7|two"}},
      {"", 4, {"4|0|four"}},
      {growth + "INSERT INTO D SELECT id + 3000, label FROM D; DELETE FROM D WHERE label = 'two'", 2, {"2|7|deux"}},
      {"", 3002, {"3002|7|deux"}},
      {"", 3004, {"3004|0|four"}},
      {"", 3, {}},
      {"UPDATE C SET n = 5 WHERE id = 3004; DELETE FROM C WHERE id = 3002; INSERT INTO D VALUES (3, 'three')", 3004,
       {"3004|5|four"}},
      {"", 3002, {}},
      {"", 3, {"3|0|three"}},
  };
  const char* text = "SELECT C.id, C.n, D.label FROM C INNER JOIN D ON C.id = D.id WHERE C.id = :p";
  for (const bool otherProcess : {true, false}) {
    SCOPED_TRACE(otherProcess ? "another process" : "another connection");
    SharedDatabase data{kTables};
    std::unique_ptr<SqlChild> child;
    // The other connection of this process: a database component of its own.
    TORQDatabase otherDb;
    TORQQuery writer;
    if (otherProcess) {
      child = std::make_unique<SqlChild>();
      ASSERT_EQ(child->Call("open " + data.path), "ok");
    } else {
      otherDb.SetDatabaseName("OTHER");
      otherDb.SetDatabaseFileName(data.path);
      otherDb.SetMultiUser(true);
      otherDb.SetSilentMode(true);
      otherDb.Open();
      writer.SetDatabaseName("OTHER");
      writer.SetParamCheck(false);
    }
    SharedUser me(data.path);
    TORQQuery reopened;
    reopened.SetDatabaseName("MINE");
    reopened.SetSQL(text);
    for (const Step& s : steps) {
      SCOPED_TRACE(s.write + " / p = " + std::to_string(s.p));
      if (!s.write.empty()) {
        if (child) {
          ASSERT_EQ(child->Call("exec " + s.write).rfind("ok ", 0), 0u);
        } else {
          writer.SetSQL(s.write);
          writer.ExecSQL();
        }
      }
      reopened.SetActive(false);
      reopened.ParamByName("p").SetValue(Variant(int64_t{s.p}));
      reopened.SetActive(true);
      std::vector<std::string> rows;
      for (reopened.First(); !reopened.Eof(); reopened.Next()) {
        std::string row;
        for (int i = 0; i < reopened.FieldCount(); ++i) row += (i ? "|" : "") + reopened.Fields()[i].AsString();
        rows.push_back(row);
      }
      std::sort(rows.begin(), rows.end());
      EXPECT_EQ(rows, s.rows);
    }
    reopened.SetActive(false);
    writer.Close();
  }
}

// A script's transaction keeps its locks after the statements that took
// them are gone, and lets every one go when it ends.
TEST_F(StatementLocks, ATransactionLetsItsLocksGoWhenItEnds) {
  static const TORQStatementLockWaits shortWaits{5, 10, 3, 10, 5, 2, 20, 10};
  TORQStatementLockWaits::SetForTesting(&shortWaits);
  struct Case {
    const char* end;
    const char* value;  // of row 1 afterwards
  };
  const Case cases[] = {{"COMMIT", "7"}, {"ROLLBACK", "0"}};
  auto other = Child();
  SharedUser me(db.path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    me.Exec("UPDATE C SET n = 0 WHERE id = 1; DELETE FROM D WHERE id = 2; INSERT INTO D VALUES (2, 'two')");
    ASSERT_EQ(other->Call("exec START TRANSACTION; UPDATE C SET n = 7 WHERE id = 1; DELETE FROM D WHERE id = 2"),
              "ok 2");
    EXPECT_EQ(NativeErrorOf([&] { me.Exec("UPDATE C SET n = 8 WHERE id = 2"); }), 20223);
    ASSERT_EQ(other->Call(std::string("exec ") + c.end), "ok 0");
    EXPECT_EQ(me.Rows("SELECT n FROM C WHERE id = 1"), std::vector<std::string>{c.value});
    EXPECT_EQ(me.Exec("UPDATE C SET n = 8 WHERE id = 2"), 1);
    EXPECT_EQ(me.Exec("INSERT INTO D SELECT 9, label FROM D WHERE id = 4"), 1);
    EXPECT_EQ(me.Exec("DELETE FROM D WHERE id = 9"), 1);
  }
}

// With the product's waits a lock let go after a while only delays the
// statement.
TEST_F(StatementLocks, ALockLetGoInTimeOnlyDelaysTheStatement) {
  struct Case {
    const char* held;
    int kind;
    const char* sql;
    const char* check;  // a query, and the rows it must give afterwards
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"C", 1, "UPDATE C SET n = n + 1 WHERE id = 2", "SELECT n FROM C WHERE id = 2", {"1"}},
      {"C", 1, "DELETE FROM C WHERE id = 6", "SELECT COUNT(*) FROM C", {"5"}},
      {"D", 1, "INSERT INTO D SELECT id, 'copy' FROM C WHERE id = 1", "SELECT label FROM D WHERE id = 1", {"copy"}},
      {"C", 4, "SELECT id FROM C WHERE id IN (SELECT id FROM D)", nullptr, {}},
  };
  auto other = Child();
  SharedUser me(db.path);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const std::string marker = db.dir / ("held" + std::to_string(++n));
    ASSERT_TRUE(other->Send(std::string("hold ") + c.held + " " + std::to_string(c.kind) + " 400 " + marker));
    AwaitFile(marker);
    const auto start = Clock::now();
    EXPECT_EQ(NativeErrorOf([&] { me.Exec(c.sql); }), 0);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_EQ(other->Answer(), "ok");
    if (c.check) {
      EXPECT_EQ(me.Rows(c.check), c.rows);
    }
  }
}

// A record another process is editing makes the walk fail; it is rolled
// back as a whole and run again.
TEST_F(StatementLocks, AFailedUpdateWalkIsRolledBackAndRunAgain) {
  static const TORQCursorLockWaits shortRecordWaits{900, 100, 2250, 40, 3, 10};
  TORQLocalCursor::SetLockWaitsForTesting(&shortRecordWaits);
  auto other = Child();
  SharedUser me(db.path);

  // Locked for longer than every attempt: the rows before the locked one
  // are not left changed.
  static const TORQStatementLockWaits fewAttempts{1125, 80, 3, 10, 900, 2, 20, 100};
  TORQStatementLockWaits::SetForTesting(&fewAttempts);
  const std::string first = db.dir / "record1";
  ASSERT_TRUE(other->Send("holdrecord C 3 1500 " + first));
  AwaitFile(first);
  EXPECT_EQ(EngineCodeOf([&] { me.Exec("UPDATE C SET n = n + 1"); }), rcRecordLocked);
  EXPECT_THAT(me.Rows("SELECT n FROM C"), ::testing::Each("0"));
  EXPECT_EQ(other->Answer(), "ok");

  // Let go while the attempts go on: every row changes once.
  TORQStatementLockWaits::SetForTesting(nullptr);
  const std::string second = db.dir / "record2";
  ASSERT_TRUE(other->Send("holdrecord C 3 300 " + second));
  AwaitFile(second);
  EXPECT_EQ(me.Exec("UPDATE C SET n = n + 1"), 6);
  EXPECT_THAT(me.Rows("SELECT n FROM C"), ::testing::Each("1"));
  EXPECT_EQ(other->Answer(), "ok");
}

}  // namespace
}  // namespace duz
