// A statement or a post that fails inside an open transaction undoes only
// its own changes: the transaction's earlier work stays pending and commits,
// and the transaction stays open. Outside a transaction the failing
// statement leaves nothing either. Restructuring a table is refused while a
// transaction is open, so that it neither commits nor loses the
// transaction's work.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exec_fixture.h"
#include "platform/file_faults.h"
#include "sqlengine/api/orq_table.h"
#include "sqlengine/exec/statements/statement_locks.h"

namespace duz {
namespace {

using os::FaultKind;
using os::FileFault;
using os::FileOp;
using os::ScopedFileFaults;
using ::testing::HasSubstr;

// Letters that do not compress: a BLOB value of them takes pages of its own,
// so that writing it allocates pages (and journals each one).
std::string Noise(uint32_t seed, size_t n) {
  std::string s;
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s += static_cast<char>('a' + (x >> 16) % 26);
  }
  return s;
}

constexpr const char* kSetup =
    "CREATE TABLE T (ID INTEGER, V INTEGER, K INTEGER UNIQUE, M MEMO);"
    "INSERT INTO T (ID, V, K, M) VALUES (1, 10, 1, 'm1'), (2, 20, 2, 'm2'), (3, 30, 3, 'm3'), (4, 40, 4, 'm4'),"
    " (5, 50, 5, 'm5')";
const std::vector<std::string> kBase = {"1|10|1|m1", "2|20|2|m2", "3|30|3|m3", "4|40|4|m4", "5|50|5|m5"};
// The transaction's work before the statement that fails.
constexpr const char* kPending = "INSERT INTO T (ID, V, K, M) VALUES (77, 70, 77, 'pending')";
const std::string kPendingRow = "77|70|77|pending";

std::vector<std::string> Rows(test::ScriptDb& d) { return d.Rows("SELECT ID, V, K, M FROM T ORDER BY ID"); }

class TransactionSavepoint : public ::testing::Test {
 protected:
  void SetUp() override {
    // UPDATE runs a failed walk again outside a transaction: once is enough here.
    waits.WalkAttempts = 2;
    waits.WalkDelayMs = 0;
    TORQStatementLockWaits::SetForTesting(&waits);
  }
  void TearDown() override { TORQStatementLockWaits::SetForTesting(nullptr); }

  TORQStatementLockWaits waits;
};

struct FailingStatement {
  const char* name;
  std::string sql;
  std::optional<FileFault> fault;  // armed while the statement runs
  // Outside a transaction too the statement leaves nothing (a multi-row
  // VALUES posts its rows one by one there).
  bool wholeOutside;
};

std::vector<FailingStatement> FailingStatements() {
  // The fourth page the UPDATE allocates finds the disk full: its first
  // row's value is written by then.
  const FileFault diskFull{FileOp::Write, "*journal*", 4, FaultKind::DiskFull};
  return {
      {"UPDATE whose second row clashes with a unique key", "UPDATE T SET K = 60, V = 0 WHERE ID <= 2", std::nullopt,
       true},
      {"UPDATE that finds the disk full half way", "UPDATE T SET V = 0, M = '" + Noise(1, 20000) + "'", diskFull,
       true},
      {"INSERT ... SELECT whose fifth row clashes with a unique key",
       "INSERT INTO T (ID, V, K, M) SELECT ID + 100, V, 10 - ID, M FROM T", std::nullopt, true},
      {"INSERT of several rows whose second clashes with a unique key",
       "INSERT INTO T (ID, V, K, M) VALUES (200, 0, 200, 'x'), (201, 0, 1, 'y')", std::nullopt, false},
  };
}

TEST_F(TransactionSavepoint, AFailingStatementUndoesOnlyItsOwnChanges) {
  for (const FailingStatement& c : FailingStatements()) {
    for (const bool inTransaction : {true, false}) {
      if (!inTransaction && !c.wholeOutside) continue;
      SCOPED_TRACE(std::string(c.name) + (inTransaction ? ", inside a transaction" : ", outside a transaction"));
      test::ScriptDb d(true);
      d.Exec(kSetup);
      std::vector<std::string> expected = kBase;
      if (inTransaction) {
        d.Exec(std::string("START TRANSACTION; ") + kPending);
        expected.push_back(kPendingRow);
      }
      {
        std::optional<ScopedFileFaults> faults;
        if (c.fault) faults.emplace(*c.fault);
        EXPECT_THROW(d.Exec(c.sql), std::exception);
        if (faults) {
          EXPECT_GT(faults->Failures(0), 0);
        }
      }
      EXPECT_EQ(d.db.InTransaction(), inTransaction);
      EXPECT_EQ(Rows(d), expected);
      if (inTransaction) {
        // The transaction goes on: a later statement of it counts too.
        d.Exec("UPDATE T SET V = 71 WHERE ID = 77; COMMIT");
        expected.back() = "77|71|77|pending";
      }
      EXPECT_FALSE(d.db.InTransaction());
      EXPECT_EQ(Rows(d), expected);
      d.ExpectClean();
    }
  }
}

TEST_F(TransactionSavepoint, APostThatFailsInsideATransactionUndoesOnlyItself) {
  test::ScriptDb d(true);
  d.Exec(kSetup);
  d.db.StartTransaction();
  d.Exec(kPending);
  TORQTable t;
  t.SetDatabaseName("X");
  t.SetTableName("T");
  t.Open();
  t.First();
  ASSERT_EQ(t.FieldByName("ID").AsInteger(), 1);
  t.Edit();
  t.FieldByName("V").SetAsInteger(0);
  t.FieldByName("M").SetAsString(Noise(2, 20000));
  {
    ScopedFileFaults faults(FileFault{FileOp::Write, "*journal*", 2, FaultKind::DiskFull});
    EXPECT_THROW(t.Post(), std::exception);
    EXPECT_GT(faults.Failures(0), 0);
  }
  t.Cancel();
  EXPECT_TRUE(d.db.InTransaction());
  // The same record changed again within the transaction.
  t.First();
  t.Edit();
  t.FieldByName("V").SetAsInteger(12);
  t.Post();
  t.Close();
  d.db.Commit();
  std::vector<std::string> expected = kBase;
  expected[0] = "1|12|1|m1";
  expected.push_back(kPendingRow);
  EXPECT_EQ(Rows(d), expected);
  d.ExpectClean();
}

TEST_F(TransactionSavepoint, AlterTableInsideATransactionIsRefusedAndLeavesItsWorkPending) {
  const struct {
    const char* alter;
    const char* columnsAfter;  // SELECT * once the change is made outside the transaction
  } cases[] = {
      {"ALTER TABLE T ADD (N INTEGER)", "1|10|1|m1|NULL"},
      {"ALTER TABLE T DROP (V)", "1|1|m1"},
      {"ALTER TABLE T MODIFY (V LARGEINT)", "1|10|1|m1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alter);
    test::ScriptDb d(true);
    d.Exec(kSetup);
    d.Exec(std::string("START TRANSACTION; ") + kPending);
    EXPECT_THAT(test::MessageOf([&] { d.Exec(c.alter); }), HasSubstr("within a transaction"));
    EXPECT_TRUE(d.db.InTransaction());
    std::vector<std::string> pending = kBase;
    pending.push_back(kPendingRow);
    EXPECT_EQ(Rows(d), pending);
    // Nothing was committed behind the transaction's back.
    d.Exec("ROLLBACK");
    EXPECT_EQ(Rows(d), kBase);
    d.Exec(c.alter);
    EXPECT_EQ(d.Rows("SELECT * FROM T WHERE ID = 1"), std::vector<std::string>{c.columnsAfter});
    d.ExpectClean();
  }
}

}  // namespace
}  // namespace duz
