// ChangeDatabaseSettings: the refusals that change nothing, the rebuild into
// new page settings and ciphers (compared row by row with the source through
// orqtool dump, and checked by orqtool check), Abort at any report, the
// autoincrement counters, a table that cannot be copied, and a drive without
// enough free space.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "support/native_error.h"
#include "maintenance_fixture.h"
#include "platform/file.h"
#include "sqlengine/api/orq_database.h"
#include "sqlengine/orq_exception.h"
#include "support/scripted_dialogs.h"

namespace duz {
namespace {

using ::testing::HasSubstr;
using test::Exists;
using test::FileBytes;
using test::Orqtool;

using test::NativeErrorOf;

// A database file written by WriteSource in a temp dir of its own, with helpers that point a
// TORQDatabase at it and run orqtool dump and check on it.
struct Source {
  test::TempDir dir;
  std::string path = dir / "data.fdb";
  std::string password;

  // Each Source writes a fresh file in its constructor; the plain password text is kept for
  // SetPassword and for the tool arguments.
  explicit Source(test::SourceOptions o = {}) : password(o.Password.Password) { test::WriteSource(path, o); }

  void Configure(TORQDatabase& db) const {
    db.SetDatabaseName("MaintDB");
    db.SetDatabaseFileName(path);
    db.SetPassword(password);
    db.SetSilentMode(true);
  }
  // An empty password passes no --password option, which is what the unencrypted files need.
  std::vector<std::string> PwArgs(const std::string& pw) const {
    return pw.empty() ? std::vector<std::string>{} : std::vector<std::string>{"--password", pw};
  }
  // The dump text is the comparison basis: a rebuild counts as faithful when the dump under the
  // new password equals the dump taken before.
  std::string Dump(const std::string& pw) const {
    std::vector<std::string> args{"dump", path};
    for (auto& a : PwArgs(pw)) args.push_back(a);
    const test::ToolResult r = Orqtool(dir, args);
    EXPECT_EQ(r.exit, 0) << r.err;
    return r.out;
  }
  void ExpectCheckClean(const std::string& pw) const {
    std::vector<std::string> args{"check", path};
    for (auto& a : PwArgs(pw)) args.push_back(a);
    const test::ToolResult r = Orqtool(dir, args);
    EXPECT_EQ(r.exit, 0) << r.out << r.err;
  }
};

// Each refusal must throw, and afterwards the file must match the bytes read before and no ".tmp"
// must exist.
TEST(ChangeDatabaseSettings, RefusalsChangeNothing) {
  Source s;
  const std::string before = FileBytes(s.path);
  {
    TORQDatabase db;
    s.Configure(db);
    db.Open();
    std::string log;
    try {
      // The call on an open database throws, and the component stays connected.
      db.ChangeDatabaseSettings(log, false, "", 0, 16224, 64, 128);
      ADD_FAILURE() << "no error";
    } catch (const EORQException& e) {
      EXPECT_THAT(e.what(), HasSubstr("Cannot perform this operation on an open database"));
    }
    EXPECT_TRUE(db.Connected());
  }
  // Zero and negative MaxConnections are both refused with native error 20274 on a closed
  // component.
  for (int32_t connections : {0, -5}) {
    SCOPED_TRACE(connections);
    TORQDatabase db;
    s.Configure(db);
    std::string log;
    try {
      db.ChangeDatabaseSettings(log, false, "", 0, 16224, 64, connections);
      ADD_FAILURE() << "no error";
    } catch (const EORQException& e) {
      EXPECT_EQ(e.NativeError(), 20274);
      EXPECT_THAT(e.what(), HasSubstr("MaxConnections value must be positive ( >= 0)"));
    }
  }
  EXPECT_EQ(FileBytes(s.path), before);
  EXPECT_FALSE(Exists(s.path + ".tmp"));
}

// Every cipher id as source and as target: source cipher c is rebuilt into
// cipher (c + 3) mod 8 with a new password; the unencrypted file gains one.
TEST(ChangeDatabaseSettings, RebuildKeepsEveryRowBlobAndIndexUnderNewSettings) {
  struct Case {
    int sourceCipher;  // -1: no password
    int targetCipher;  // -1: no password
  };
  // Besides the eight cipher rotations, one case encrypts a plain file with cipher 5 and one
  // decrypts a cipher 4 file.
  std::vector<Case> cases{{-1, 5}, {4, -1}};
  // The rotation (c + 3) mod 8 maps 5 to 0 and 6 to 1, so each cipher id appears once as source
  // and once as target.
  for (int c = 0; c < 8; ++c) cases.push_back({c, (c + 3) % 8});
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "cipher " << k.sourceCipher << " -> " << k.targetCipher);
    test::SourceOptions o;
    if (k.sourceCipher >= 0) o.Password = TORQPassword{"old pw", uint8_t(k.sourceCipher)};
    o.Rows = 120;
    Source s(o);
    const std::string dumpBefore = s.Dump(s.password);
    // Makes sure the dump lists the PK index, so the later equal dumps also cover index
    // definitions.
    ASSERT_THAT(dumpBefore, HasSubstr("\"PK\""));
    const std::string newPassword = k.targetCipher >= 0 ? "new pw" : "";

    TORQDatabase db;
    s.Configure(db);
    // The log is seeded with text so the test sees that a successful rebuild clears it.
    std::string log = "not cleared";
    // With no target password, max(-1, 0) passes cipher 0, and CipherId is then left unchecked.
    EXPECT_TRUE(db.ChangeDatabaseSettings(log, false, newPassword, std::max(k.targetCipher, 0), 16224, 64, 128));
    EXPECT_EQ(log, "");
    EXPECT_FALSE(Exists(s.path + ".tmp"));
    // The component takes the new password, so the Open below works without SetPassword.
    EXPECT_EQ(db.Password(), newPassword);
    db.Open();
    EXPECT_EQ(db.PageSize(), 16224);
    EXPECT_EQ(db.PagesPerExtent(), 64);
    EXPECT_EQ(db.MaxConnections(), 128);
    if (k.targetCipher >= 0) {
      EXPECT_EQ(db.CipherId(), k.targetCipher);
    }
    db.Close();

    EXPECT_EQ(s.Dump(newPassword), dumpBefore);
    s.ExpectCheckClean(newPassword);
  }
}

// The continue flag cleared at any progress report, the last one (100 %)
// included, fails the operation: the file stays byte for byte, no ".tmp" is
// left, and a repair that fails without a log says "Unknown error".
TEST(ChangeDatabaseSettings, AbortLeavesTheFileAsItWas) {
  struct Operation {
    const char* what;
    bool repair;
  };
  for (const Operation op : {Operation{"change settings", false}, Operation{"repair", true}}) {
    SCOPED_TRACE(op.what);
    // Runs the operation, clearing the flag at report number abortAt (0:
    // never); the number of reports made.
    auto run = [&](const Source& s, int abortAt, bool& ok, std::string& log) {
      TORQDatabase db;
      s.Configure(db);
      int calls = 0;
      TORQProgressEvent handler = [&](TORQDatabase&, int, bool& goOn) {
        if (++calls == abortAt) goOn = false;
      };
      (op.repair ? db.OnRepairProgress : db.OnChangeDatabaseSettingsProgress) = handler;
      if (op.repair) {
        db.RepairDatabase(log);
        // Success of the repair is judged from no ".tmp" being left and an empty log.
        ok = !Exists(s.path + ".tmp") && log.empty();
      } else {
        ok = db.ChangeDatabaseSettings(log, false, "", 0, 16224, 64, 128);
      }
      return calls;
    };
    bool ok = false;
    std::string log;
    // A run without abort counts the reports; 600 rows give the larger table several reports.
    const int reports = run(Source(test::WithRows(600)), 0, ok, log);
    ASSERT_TRUE(ok) << log;
    ASSERT_GE(reports, 4) << "two tables, several reports for the larger one, and the final 100 %";
    // Every report number gets a fresh Source, since a completed run would have rewritten the
    // file.
    for (int abortAt = 1; abortAt <= reports; ++abortAt) {
      SCOPED_TRACE(testing::Message() << "abort at report " << abortAt << " of " << reports);
      Source s(test::WithRows(600));
      const std::string before = FileBytes(s.path);
      log.clear();
      // The returned count equals abortAt, so no report follows the one that cleared the flag.
      EXPECT_EQ(run(s, abortAt, ok, log), abortAt) << "the operation stops at the first cleared flag";
      if (op.repair) {
        EXPECT_EQ(log, "Unknown error");
      } else {
        EXPECT_FALSE(ok);
      }
      // The byte comparison is wrapped in EXPECT_TRUE so a failure prints the message, not two
      // whole files.
      EXPECT_TRUE(FileBytes(s.path) == before) << "the database file changed";
      EXPECT_FALSE(Exists(s.path + ".tmp"));
    }
  }
}

// The autoincrement counters move with the tables: rows deleted at the end
// of a table keep their numbers used, as in the file before the rebuild.
TEST(ChangeDatabaseSettings, AutoincrementCountersAreCarriedOver) {
  struct Operation {
    const char* what;
    std::function<void(TORQDatabase&)> run;
  } ops[] = {{"change settings",
              [](TORQDatabase& db) {
                std::string log;
                EXPECT_TRUE(db.ChangeDatabaseSettings(log, false, "", 0, 16224, 64, 128)) << log;
              }},
             {"repair", [](TORQDatabase& db) {
                std::string log;
                db.RepairDatabase(log);
                EXPECT_EQ(log, "");
              }}};
  for (const Operation& op : ops) {
    SCOPED_TRACE(op.what);
    test::TempDir dir;
    const std::string path = dir / "seq.fdb";
    // The tool creates the file, so these counters come from SQL inserts and deletes.
    ASSERT_EQ(Orqtool(dir, {"create", path}).exit, 0);
    // Seq gave 1, 2, 3 and keeps 1; Gone gave 1, 2 and keeps nothing.
    const test::ToolResult setup = Orqtool(
        dir, {"sql", path, "-c",
              "CREATE TABLE Seq (ID AUTOINC, Name VARCHAR(10)); CREATE TABLE Gone (N AUTOINC, X INTEGER); "
              "INSERT INTO Seq (Name) VALUES ('a'); INSERT INTO Seq (Name) VALUES ('b'); "
              "INSERT INTO Seq (Name) VALUES ('c'); INSERT INTO Gone (X) VALUES (1); "
              "INSERT INTO Gone (X) VALUES (2); DELETE FROM Seq WHERE ID > 1; DELETE FROM Gone"});
    ASSERT_EQ(setup.exit, 0) << setup.err;
    {
      TORQDatabase db;
      db.SetDatabaseName("SeqDB");
      db.SetDatabaseFileName(path);
      db.SetSilentMode(true);
      // Both operations run on a component that was never opened, as they refuse an open one.
      op.run(db);
    }
    const test::ToolResult seq =
        Orqtool(dir, {"sql", path, "-c", "INSERT INTO Seq (Name) VALUES ('d'); SELECT ID FROM Seq"});
    EXPECT_EQ(seq.exit, 0) << seq.err;
    // Seq handed out 1, 2 and 3 and kept row 1, so the new row gets 4, not 2, when the counter
    // survived.
    EXPECT_EQ(seq.out, "ID\n1\n4\n");
    const test::ToolResult gone =
        Orqtool(dir, {"sql", path, "-c", "INSERT INTO Gone (X) VALUES (3); SELECT N FROM Gone"});
    EXPECT_EQ(gone.exit, 0) << gone.err;
    // Gone was emptied after 1 and 2, so its next number is 3.
    EXPECT_EQ(gone.out, "N\n3\n");
  }
}

TEST(ChangeDatabaseSettings, EventsFrameTheRebuild) {
  Source s(test::WithRows(50));
  TORQDatabase db;
  s.Configure(db);
  std::vector<std::string> seen;
  int last = -1;
  bool ordered = true;
  db.BeforeChangeDatabaseSettings = [&](TORQDatabase&) { seen.push_back("before"); };
  db.AfterChangeDatabaseSettings = [&](TORQDatabase&) { seen.push_back("after"); };
  db.OnChangeDatabaseSettingsProgress = [&](TORQDatabase&, int percent, bool&) {
    // Percentages must never go down, and the last one must be 100.
    if (percent < last) ordered = false;
    last = percent;
    // Consecutive reports collapse into one "progress" entry, so the expected list holds whatever
    // the number of reports.
    if (seen.back() != "progress") seen.push_back("progress");
  };
  std::string log;
  EXPECT_TRUE(db.ChangeDatabaseSettings(log, false, "", 0, 8192, 16, 50));
  EXPECT_EQ(seen, (std::vector<std::string>{"before", "progress", "after"}));
  EXPECT_EQ(last, 100);
  EXPECT_TRUE(ordered);
}

// Without a progress handler and not silent, the wait window is used: it
// pumps window messages from the start and appears only after 500 ms.
TEST(ChangeDatabaseSettings, WithoutHandlerTheWaitWindowPumpsMessages) {
  // ScriptedDialogs counts ProcessMessages calls; with only 20 rows the rebuild is short.
  Source s(test::WithRows(20));
  test::ScriptedDialogs dialogs;
  TORQDatabase db;
  s.Configure(db);
  db.SetSilentMode(false);
  std::string log;
  EXPECT_TRUE(db.ChangeDatabaseSettings(log, false, "", 0, 8192, 16, 50));
  EXPECT_GT(dialogs.ProcessMessagesCalls(), 0);
}

// A table whose record does not fit the new page size cannot be created in
// the target: the rebuild fails with the reason in the log.
TEST(ChangeDatabaseSettings, ATableThatCannotBeCopiedFailsTheRebuild) {
  // The source uses page size 16224 and the Wide table, whose roughly 6000-byte record cannot fit
  // the 4096 target.
  test::SourceOptions o;
  o.PageSize = 16224;
  o.WideTable = true;
  o.Rows = 20;
  Source s(o);
  const std::string before = FileBytes(s.path);
  TORQDatabase db;
  s.Configure(db);
  std::string log;
  // The failure comes back as false with a log naming the table and the Create table step, not as
  // an exception.
  EXPECT_FALSE(db.ChangeDatabaseSettings(log, false, "", 0, 4096, 8, 500));
  EXPECT_THAT(log, HasSubstr("Wide"));
  EXPECT_THAT(log, HasSubstr("Create table"));
  EXPECT_EQ(FileBytes(s.path), before);
  EXPECT_FALSE(Exists(s.path + ".tmp"));
}

TEST(ChangeDatabaseSettings, NotEnoughFreeSpaceIsRefusedBeforeAnythingIsWritten) {
  Source s;
  const std::string before = FileBytes(s.path);
  TORQDatabase db;
  s.Configure(db);
  // Free space is one byte less than the source file, so a copy of the same size does not fit.
  os::SetDiskFreeForTesting(before.size() - 1);
  std::string log;
  const int error = NativeErrorOf([&] { db.ChangeDatabaseSettings(log, false, "", 0, 16224, 64, 128); });
  // The override is reset right after the call so later tests see the real free space.
  os::SetDiskFreeForTesting(std::nullopt);
  EXPECT_EQ(error, 20303);
  EXPECT_EQ(FileBytes(s.path), before);
  EXPECT_FALSE(Exists(s.path + ".tmp"));
}

TEST(TruncateDatabase, CutsTheUnusedPagesAtTheEnd) {
  Source s(test::WithRows(10));
  TORQDatabase db;
  s.Configure(db);
  const size_t before = FileBytes(s.path).size();
  // TruncateDatabase runs on the closed component and leaves it disconnected.
  db.TruncateDatabase();
  EXPECT_FALSE(db.Connected());
  const size_t after = FileBytes(s.path).size();
  EXPECT_LT(after, before) << "a fresh file has the grown range beyond its last page";
  s.ExpectCheckClean("");
  db.Open();
  db.Close();
  // Opening and closing again must not grow the file back.
  EXPECT_EQ(FileBytes(s.path).size(), after);
}

// The three components fail the name check, the session check and the open check in turn; each
// fails a different one, so the expected message shows which refusal the operation reports.
TEST(DatabaseFileOperations, PreconditionsInTheirOrder) {
  Source s;
  struct Case {
    const char* what;
    std::function<void(TORQDatabase&)> op;
  } ops[] = {
      {"delete", [](TORQDatabase& db) { db.DeleteDatabase(); }},
      {"truncate", [](TORQDatabase& db) { db.TruncateDatabase(); }},
      {"repair",
       [](TORQDatabase& db) {
         std::string log;
         db.RepairDatabase(log);
       }},
      {"change", [](TORQDatabase& db) {
         std::string log;
         db.ChangeDatabaseSettings(log, false, "", 0, 4096, 8, 10);
       }}};
  for (const Case& c : ops) {
    SCOPED_TRACE(c.what);
    auto messageOf = [&](TORQDatabase& db) {
      try {
        c.op(db);
      } catch (const std::exception& e) {
        return std::string(e.what());
      }
      // An empty string means the operation threw nothing.
      return std::string();
    };
    {
      TORQDatabase unnamed;
      unnamed.SetDatabaseFileName(s.path);
      EXPECT_THAT(messageOf(unnamed), HasSubstr("Database name missing"));
    }
    {
      TORQDatabase noSession;
      s.Configure(noSession);
      noSession.SetSessionName("NoSuchSession");
      EXPECT_THAT(messageOf(noSession), HasSubstr("Invalid session name 'NoSuchSession'"));
    }
    {
      TORQDatabase open;
      s.Configure(open);
      open.Open();
      EXPECT_THAT(messageOf(open), HasSubstr("Cannot perform this operation on an open database"));
    }
  }
  // After all the refusals, including those of delete, the file is still there; only a fully
  // configured DeleteDatabase removes it.
  EXPECT_TRUE(Exists(s.path));
  TORQDatabase db;
  s.Configure(db);
  db.DeleteDatabase();
  EXPECT_FALSE(Exists(s.path));
}

TEST(DatabaseFileOperations, TableNamesConnectOnlyForTheCall) {
  Source s(test::WithRows(3, TORQPassword{"pw", 3}));
  TORQDatabase db;
  s.Configure(db);
  std::vector<std::string> names{"stale"};
  // The stale entry must be replaced, not added to.
  db.GetTableNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Docs", "Empty"}));
  EXPECT_FALSE(db.Connected());
  db.SetPassword("wrong");
  // With a wrong password the list comes back empty instead of raising.
  db.GetTableNames(names);
  EXPECT_TRUE(names.empty()) << "a file that does not open gives no names";
  db.SetPassword("pw");
  // The lookup ignores case, "docs" finding "Docs", and leaves the component connected.
  EXPECT_TRUE(db.TableExists("docs"));
  EXPECT_TRUE(db.Connected());
  EXPECT_FALSE(db.TableExists("Missing"));
}

}  // namespace
}  // namespace duz

namespace duz {
namespace {

TEST(OrqtoolRebuild, UnnamedSettingsKeepTheirValueAndARefusalLeavesTheFile) {
  test::TempDir dir;
  const std::string path = dir / "tool.fdb";
  ASSERT_EQ(Orqtool(dir, {"create", path, "--password", "pw", "--cipher", "6", "--pages-per-extent", "16",
                          "--max-connections", "77"})
                .exit,
            0);
  // Only the page size is given; the info output must still show pages per extent, max connections
  // and cipher from the created file.
  const test::ToolResult rebuilt = Orqtool(dir, {"rebuild", path, "--password", "pw", "--page-size", "8192"});
  EXPECT_EQ(rebuilt.exit, 0) << rebuilt.err;
  const std::string info = Orqtool(dir, {"info", path, "--password", "pw"}).out;
  for (const char* expected : {"\"pageSize\":8192", "\"pagesPerExtent\":16", "\"maxConnections\":77", "\"cipherId\":6"})
    EXPECT_THAT(info, HasSubstr(expected));

  const std::string before = FileBytes(path);
  // A rebuild with max connections 0 exits 1, names error 20274 on stderr and leaves the file and
  // no ".tmp".
  const test::ToolResult refused = Orqtool(dir, {"rebuild", path, "--password", "pw", "--max-connections", "0"});
  EXPECT_EQ(refused.exit, 1);
  EXPECT_THAT(refused.err, HasSubstr("20274"));
  EXPECT_EQ(FileBytes(path), before);
  EXPECT_FALSE(Exists(path + ".tmp"));
}

}  // namespace
}  // namespace duz
