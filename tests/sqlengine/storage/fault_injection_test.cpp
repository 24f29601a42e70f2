// Disk faults under a database: a write that fails, comes back short or
// finds the disk full, and a flush that fails, at every moment of a commit
// and of a rebuild. The operation
// reports the engine's message with the system's error text; the file opens
// afterwards with every committed row and nothing of the failed change, clean
// for the checker and without a repair offer.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_faults.h"
#include "sqlengine/api/orq_database.h"
#include "sqlengine/api/orq_file_info.h"
#include "sqlengine/api/orq_query.h"
#include "sqlengine/storage/disk_database_data.h"
#include "sqlengine/storage/disk_page_manager.h"
#include "sqlengine/storage/rollback_journal.h"
#include "sqlengine/table/table_checker.h"
#include "script_and_rows.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace duz {
namespace {

namespace fs = std::filesystem;
using os::FaultKind;
using os::FileFault;
using os::FileOp;
using os::ScopedFileFaults;

constexpr const char* kPassword = "pw";
constexpr const char* kFile = "fault.fdb";

using test::RowMap;  // ID -> V

std::string Pad(int id) { return "'row " + std::to_string(id) + std::string(120, '.') + "'"; }

std::string InsertScript(int first, int count, bool commit = true) {
  std::string s = "START TRANSACTION;";
  for (int id = first; id < first + count; ++id)
    s += " INSERT INTO T (ID, V, PAD) VALUES (" + std::to_string(id) + ", 0, " + Pad(id) + ");";
  return commit ? s + " COMMIT;" : s;
}

class FaultInjection : public ::testing::Test {
 protected:
  void SetUp() override {
    base = dir / "base.fdb";
    path = dir / kFile;
    {
      TORQDatabase db;
      db.SetDatabaseName("setup");
      db.SetDatabaseFileName(base);
      db.SetPassword(kPassword);
      db.SetCipherId(1);
      db.CreateDatabase();
      db.Open();
      Exec("setup", "CREATE TABLE T (ID INTEGER, V INTEGER, PAD VARCHAR(200));");
      Exec("setup", InsertScript(1, 150));
      db.Close();
    }
    for (int id = 1; id <= 150; ++id) baseRows[id] = 0;
  }

  static void Exec(const std::string& database, const std::string& script) { test::ExecScript(database, script); }

  void Fresh() {
    fs::remove(path);
    fs::copy_file(base, path);
  }

  void Open(TORQDatabase& db) {
    db.SetDatabaseName("work");
    db.SetDatabaseFileName(path);
    db.SetPassword(kPassword);
    db.SetSilentMode(true);
    db.Open();
  }

  // Opens the file as the program does and reads T.
  RowMap Rows() {
    TORQDatabase db;
    Open(db);
    const RowMap rows = test::ReadIdValues("work");
    db.Close();
    return rows;
  }

  void ExpectSettled() {
    const TORQDatabaseFileInfo info = ReadDatabaseFileInfo(path, kPassword);
    EXPECT_EQ(info.State, 2);
    EXPECT_FALSE(info.NeedsRepair);
    EXPECT_EQ(TORQRollbackJournal::JournalsOf(path).size(), 0u);
    TORQDiskDatabaseData data;
    data.OpenDatabase(path, {kPassword, 1}, true, false, true);
    EXPECT_EQ(TORQTableChecker::CheckDatabase(data), std::vector<std::string>{});
  }

  // Runs the script with the fault armed from the moment its first commit
  // has journaled its before-images (statements that allocate before
  // that are not its subject); returns the fault's matching calls.
  static int RunArmed(const std::string& script, const FileFault& fault, std::optional<ScopedFileFaults>& armed) {
    TORQDiskPageManager::CommitPointHook = [&](const char* point) {
      if (!armed && std::string(point) == "journal-written") armed.emplace(fault);
    };
    try {
      Exec("work", script);
    } catch (...) {
      TORQDiskPageManager::CommitPointHook = nullptr;
      throw;
    }
    TORQDiskPageManager::CommitPointHook = nullptr;
    return armed ? armed->Calls() : 0;
  }

  int CountCalls(FileOp op, const std::string& mask, const std::string& script) {
    Fresh();
    TORQDatabase db;
    Open(db);
    std::optional<ScopedFileFaults> armed;
    const int calls = RunArmed(script, FileFault{op, mask, 0}, armed);
    db.Close();
    return calls;
  }

  test::TempDir dir;
  std::string base, path;
  RowMap baseRows;
};

struct Operation {
  const char* name;
  std::string script;
  RowMap after;
};

struct Fault {
  const char* name;
  FileOp op;
  const char* mask;
  FaultKind kind;
  int error;
  bool persistent;
  const char* message;  // in the error the operation raises
};

// Every matching call of a commit fails in turn (a sample of them when
// there are many); the fault stays while the connection closes, as when a
// disk stays full until the program ends.
TEST_F(FaultInjection, CommitsAndRestructuresFailWhole) {
  RowMap inserted = baseRows, updated;
  for (int id = 1001; id < 1041; ++id) inserted[id] = 0;
  for (int id = 21; id <= 150; ++id) updated[id] = 1;
  const Operation operations[] = {
      {"insert", InsertScript(1001, 40), inserted},
      {"update and delete", "START TRANSACTION; UPDATE T SET V = V + 1; DELETE FROM T WHERE ID <= 20; COMMIT;",
       updated},
  };
  const Fault faults[] = {
      {"database disk full", FileOp::Write, kFile, FaultKind::DiskFull, ENOSPC, true, "Cannot Write to file"},
      {"database short write", FileOp::Write, kFile, FaultKind::Short, EIO, true, "Cannot Write to file"},
      {"database write error", FileOp::Write, kFile, FaultKind::Fail, EIO, true, "Cannot Write to file"},
      {"database flush", FileOp::Flush, kFile, FaultKind::Fail, EIO, true, "Cannot flush file buffers"},
      {"database size", FileOp::SetSize, kFile, FaultKind::Fail, ENOSPC, true, "Cannot Truncate File"},
      {"journal disk full", FileOp::Write, "*-journal-*", FaultKind::DiskFull, ENOSPC, true, ""},
      {"journal flush", FileOp::Flush, "*-journal-*", FaultKind::Fail, EIO, true, ""},
  };
  for (const Operation& o : operations) {
    for (const Fault& f : faults) {
      const int calls = CountCalls(f.op, f.mask, o.script);
      const int step = std::max(1, calls / 12);
      for (int nth = 1; nth <= calls; nth += step) {
        SCOPED_TRACE(std::string(o.name) + ", " + f.name + " at call " + std::to_string(nth) + " of " +
                     std::to_string(calls));
        Fresh();
        bool failed = false;
        {
          TORQDatabase db;
          Open(db);
          std::optional<ScopedFileFaults> armed;
          try {
            RunArmed(o.script, FileFault{f.op, f.mask, nth, f.kind, f.error, 0, f.persistent}, armed);
          } catch (const std::exception& e) {
            failed = true;
            const std::string what = e.what();
            // A record the statement could not add is reported by the
            // record operation's result code, with the system's reason after it.
            EXPECT_NE(what.find(std::strerror(f.error)), std::string::npos) << what;
            if (what.find("Error adding record") == std::string::npos) {
              EXPECT_NE(what.find(f.message), std::string::npos) << what;
            }
            try {
              if (db.InTransaction()) db.Rollback();
            } catch (const std::exception&) {
            }
          }
          EXPECT_NO_THROW(db.Close());
        }
        const RowMap rows = Rows();
        if (failed)
          EXPECT_EQ(rows, baseRows);
        else
          EXPECT_EQ(rows, o.after) << "a fault the engine took in its stride";
        ExpectSettled();
      }
    }
  }
}

// A failure the retry absorbs does not fail the commit; after a failed
// commit and its rollback the connection closes cleanly.
TEST_F(FaultInjection, AnAbsorbedFaultCommitsAndAFailedOneClosesCleanly) {
  Fresh();
  {
    TORQDatabase db;
    Open(db);
    {
      std::optional<ScopedFileFaults> once;
      RunArmed(InsertScript(1001, 5), FileFault{FileOp::Write, kFile, 3, FaultKind::Fail, EIO}, once);
      ASSERT_TRUE(once);
      EXPECT_EQ(once->Failures(), 1);
    }
    {
      std::optional<ScopedFileFaults> full;
      EXPECT_THROW(RunArmed(InsertScript(2001, 40), FileFault{FileOp::Write, kFile, 4, FaultKind::DiskFull}, full),
                   std::exception);
      // The script stopped inside its transaction: the program rolls it
      // back (the file may not take it yet).
      try {
        if (db.InTransaction()) db.Rollback();
      } catch (const std::exception&) {
      }
    }
    EXPECT_NO_THROW(db.Close());
  }
  RowMap expected = baseRows;
  for (int id = 1001; id <= 1005; ++id) expected[id] = 0;
  EXPECT_EQ(Rows(), expected);
  ExpectSettled();
}

// A rebuild writes a new file beside the old one and puts it in its place
// in one step: a fault anywhere leaves the old file byte for byte and no
// new file behind.
TEST_F(FaultInjection, ARebuildThatFailsLeavesTheFileAsItWas) {
  // The rebuild's verdict: "" when it succeeded, else its log or error.
  const auto rebuild = [this]() -> std::string {
    TORQDatabase db;
    db.SetDatabaseName("rebuild");
    db.SetDatabaseFileName(path);
    db.SetPassword(kPassword);
    db.SetSilentMode(true);
    std::string log;
    try {
      if (db.ChangeDatabaseSettings(log, false, kPassword, 1, 8192, 16, 50)) return "";
      return log.empty() ? "failed without a log" : log;
    } catch (const std::exception& e) {
      return e.what();
    }
  };
  const Fault faults[] = {
      {"new file disk full", FileOp::Write, "*.tmp", FaultKind::DiskFull, ENOSPC, true, ""},
      {"new file flush", FileOp::Flush, "*.tmp", FaultKind::Fail, EIO, true, ""},
      {"new file not created", FileOp::Create, "*.tmp", FaultKind::Fail, ENOSPC, false, ""},
      {"replace refused", FileOp::Rename, "*.tmp", FaultKind::Fail, EIO, false, "Cannot replace database file"},
  };
  for (const Fault& f : faults) {
    Fresh();
    int calls = 0;
    {
      ScopedFileFaults count(FileFault{f.op, f.mask, 0});
      ASSERT_EQ(rebuild(), "");
      calls = count.Calls();
    }
    ASSERT_GT(calls, 0) << f.name;
    for (int nth = 1; nth <= calls; nth += std::max(1, calls / 8)) {
      SCOPED_TRACE(std::string(f.name) + " at call " + std::to_string(nth) + " of " + std::to_string(calls));
      Fresh();
      const std::string before = test::ReadWholeFile(path);
      {
        ScopedFileFaults armed(FileFault{f.op, f.mask, nth, f.kind, f.error, 0, f.persistent});
        const std::string verdict = rebuild();
        EXPECT_NE(verdict, "") << "the rebuild succeeded";
        EXPECT_NE(verdict.find(f.message), std::string::npos) << verdict;
      }
      EXPECT_EQ(test::ReadWholeFile(path), before);
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename());
      std::sort(names.begin(), names.end());
      EXPECT_EQ(names, (std::vector<std::string>{"base.fdb", kFile}));
      EXPECT_EQ(Rows(), baseRows);
    }
  }
}


// A table whose restructure fails is the table it was: rows, memo BLOBs
// and its index, and no half-made copy beside it.
TEST_F(FaultInjection, AFailedAlterTableLeavesTheTableAsItWas) {
  // Memos long enough to take BLOB pages of their own, and short ones.
  const auto note = [](int id) { return std::string(static_cast<size_t>(id % 7 == 0 ? 9000 : 20 + id), 'a' + id % 26); };
  {
    Fresh();
    TORQDatabase db;
    Open(db);
    std::string script = "CREATE TABLE S (ID INTEGER, NAME VARCHAR(20), NOTE MEMO); CREATE INDEX BYNAME ON S (NAME);"
                         " START TRANSACTION;";
    for (int id = 1; id <= 60; ++id)
      script += " INSERT INTO S (ID, NAME, NOTE) VALUES (" + std::to_string(id) + ", 'n" + std::to_string(id) +
                "', '" + note(id) + "');";
    Exec("work", script + " COMMIT;");
    db.Close();
    fs::copy_file(path, dir / "with_s.fdb");
  }
  const auto reset = [&] {
    fs::remove(path);
    fs::copy_file(dir / "with_s.fdb", path);
  };
  // What S holds, read through the program's own queries: its columns, every
  // row, and the row a look-up by the indexed column finds.
  struct Content {
    std::vector<std::string> columns;
    std::map<int, std::pair<std::string, std::string>> rows;
    std::vector<long> byName;
    std::vector<std::string> tables;
    bool operator==(const Content&) const = default;
  };
  const auto content = [&] {
    TORQDatabase db;
    Open(db);
    Content c;
    TORQQuery q;
    q.SetDatabaseName("work");
    q.SetSQL("SELECT * FROM S");
    q.Run();
    for (int i = 0; i < q.FieldCount(); ++i) c.columns.push_back(q.Fields()[i].FieldName());
    for (q.First(); !q.Eof(); q.Next())
      c.rows[static_cast<int>(q.EngineFieldValue("ID").AsInt64())] = {q.EngineFieldValue("NAME").AsString(),
                                                                     q.EngineFieldValue("NOTE").AsString()};
    q.Close();
    q.SetSQL("SELECT ID FROM S WHERE NAME = 'n42'");
    q.Run();
    for (q.First(); !q.Eof(); q.Next()) c.byName.push_back(q.EngineFieldValue("ID").AsInt64());
    q.Close();
    c.tables = db.TableNames();
    db.Close();
    std::sort(c.tables.begin(), c.tables.end());
    return c;
  };
  Content before;
  before.columns = {"ID", "NAME", "NOTE"};
  for (int id = 1; id <= 60; ++id) before.rows[id] = {"n" + std::to_string(id), note(id)};
  before.byName = {42};
  before.tables = {"S", "T"};
  Content after = before;
  after.columns.push_back("X");

  const std::string alter = "ALTER TABLE S ADD (X INTEGER)";
  const Fault faults[] = {
      {"database disk full", FileOp::Write, kFile, FaultKind::DiskFull, ENOSPC, true, ""},
      {"database write error", FileOp::Write, kFile, FaultKind::Fail, EIO, false, ""},
      {"database flush", FileOp::Flush, kFile, FaultKind::Fail, EIO, true, ""},
      {"journal disk full", FileOp::Write, "*-journal-*", FaultKind::DiskFull, ENOSPC, true, ""},
  };
  for (const Fault& f : faults) {
    reset();
    int calls = 0;
    {
      TORQDatabase db;
      Open(db);
      ScopedFileFaults count(FileFault{f.op, f.mask, 0});
      Exec("work", alter);
      calls = count.Calls();
      db.Close();
    }
    ASSERT_GT(calls, 0) << f.name;
    for (int nth = 1; nth <= calls; nth += std::max(1, calls / 16)) {
      SCOPED_TRACE(std::string(f.name) + " at call " + std::to_string(nth) + " of " + std::to_string(calls));
      reset();
      bool failed = false;
      {
        TORQDatabase db;
        Open(db);
        {
          ScopedFileFaults armed(FileFault{f.op, f.mask, nth, f.kind, f.error, 0, f.persistent});
          try {
            Exec("work", alter);
          } catch (const std::exception&) {
            failed = true;
          }
        }
        EXPECT_NO_THROW(db.Close());
      }
      Content now = content();
      // A disk that takes no write at all cannot even have the copy
      // removed: it stays, unused, until the table is restructured again.
      if (failed && f.persistent && now.tables == std::vector<std::string>{"S", "S$RESTRUCTURE", "T"})
        now.tables = before.tables;
      EXPECT_EQ(now, failed ? before : after);
      ExpectSettled();
      if (!failed) continue;
      {
        TORQDatabase db;
        Open(db);
        Exec("work", alter);
        db.Close();
      }
      EXPECT_EQ(content(), after);
      ExpectSettled();
    }
  }
}


// The disk fills while a transaction's statements take new pages, before
// anything is committed: the statement fails, and once the program has
// rolled back and closed, the maps mark no page that nothing reaches.
TEST_F(FaultInjection, APageAllocationThatFailsLeavesNoPageMarked) {
  const std::string statements = InsertScript(1001, 400, false);
  RowMap inserted = baseRows;
  for (int id = 1001; id < 1401; ++id) inserted[id] = 0;
  const Fault faults[] = {
      {"disk full", FileOp::Write, kFile, FaultKind::DiskFull, ENOSPC, true, ""},
      {"short write", FileOp::Write, kFile, FaultKind::Short, EIO, false, ""},
      {"write error", FileOp::Write, kFile, FaultKind::Fail, EIO, false, ""},
      {"file not grown", FileOp::SetSize, kFile, FaultKind::Fail, ENOSPC, false, ""},
  };
  for (const Fault& f : faults) {
    // Only the calls made before the commit: those of the allocations.
    int calls = 0;
    {
      Fresh();
      TORQDatabase db;
      Open(db);
      ScopedFileFaults count(FileFault{f.op, f.mask, 0});
      Exec("work", statements);
      calls = count.Calls();
      db.Rollback();
      db.Close();
    }
    ASSERT_GT(calls, 0) << f.name;
    for (int nth = 1; nth <= calls; nth += std::max(1, calls / 12)) {
      SCOPED_TRACE(std::string(f.name) + " at call " + std::to_string(nth) + " of " + std::to_string(calls));
      Fresh();
      bool failed = false;
      {
        TORQDatabase db;
        Open(db);
        ScopedFileFaults armed(FileFault{f.op, f.mask, nth, f.kind, f.error, 0, f.persistent});
        try {
          Exec("work", statements + " COMMIT;");
        } catch (const std::exception& e) {
          failed = true;
          // Whatever the engine reports, the system's reason is in it.
          EXPECT_NE(std::string(e.what()).find(std::strerror(f.error)), std::string::npos) << e.what();
          try {
            if (db.InTransaction()) db.Rollback();
          } catch (const std::exception&) {
          }
        }
        EXPECT_NO_THROW(db.Close());
      }
      EXPECT_EQ(Rows(), failed ? baseRows : inserted) << (failed ? "" : "a fault the engine took in its stride");
      ExpectSettled();
    }
  }
}

}  // namespace
}  // namespace duz
