// Processes killed at named moments of a commit or of a transaction: the
// next open finds every transaction whole or absent, the file clean for the
// checker, no repair needed, the pages of the dead writer free again and its
// journal gone; the pages of a writer that is still alive are left alone.
// A rebuild killed on its way leaves nothing beside the file once it is
// opened or rebuilt again.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crash_child.h"
#include "sqlengine/api/orq_database.h"
#include "sqlengine/api/orq_file_info.h"
#include "sqlengine/api/orq_query.h"
#include "sqlengine/storage/disk_database_data.h"
#include "sqlengine/storage/rebuild_target.h"
#include "sqlengine/table/table_checker.h"
#include "script_and_rows.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace duz {
namespace {

using test::CrashChild;

constexpr const char* kPassword = "pw";
constexpr int kBaseRows = 300;

std::string Pad(int id) { return "'row " + std::to_string(id) + std::string(150, '.') + "'"; }

// A transaction inserting `count` rows from `first`, committed or left open.
std::string InsertScript(int first, int count, const std::string& table = "T", bool commit = true) {
  std::string s = "START TRANSACTION;";
  for (int id = first; id < first + count; ++id)
    s += " INSERT INTO " + table + " (ID, V, PAD) VALUES (" + std::to_string(id) + ", 0, " + Pad(id) + ");";
  return commit ? s + " COMMIT;" : s;
}

const std::string kUpdateScript = "START TRANSACTION; UPDATE T SET V = V + 1; DELETE FROM T WHERE ID <= 20; COMMIT;";

using test::RowMap;  // ID -> V

RowMap BaseRows() {
  RowMap rows;
  for (int id = 1; id <= kBaseRows; ++id) rows[id] = 0;
  return rows;
}

class CrashRecovery : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir / "crash.fdb";
    TORQDatabase db;
    db.SetDatabaseName("setup");
    db.SetDatabaseFileName(path);
    db.SetPassword(kPassword);
    db.SetCipherId(1);
    db.CreateDatabase();
    db.Open();
    Exec("setup", "CREATE TABLE T (ID INTEGER, V INTEGER, PAD VARCHAR(200));");
    Exec("setup", "CREATE TABLE T2 (ID INTEGER, V INTEGER, PAD VARCHAR(200));");
    Exec("setup", InsertScript(1, kBaseRows));
    db.Close();
    basePages = UsedPages();
  }

  static void Exec(const std::string& database, const std::string& script) { test::ExecScript(database, script); }

  std::unique_ptr<CrashChild> OpenChild() {
    auto child = std::make_unique<CrashChild>();
    EXPECT_EQ(child->Call("open " + path + " " + kPassword), "ok");
    return child;
  }

  // Runs the script in a child armed to die at the point; true when it died.
  bool KillAt(const std::string& point, int nth, const std::string& script) {
    auto child = OpenChild();
    EXPECT_EQ(child->Call("arm " + point + " " + std::to_string(nth)), "ok");
    const std::string answer = child->Call("sql " + script);
    return answer == "eof" && child->Wait() == -1;
  }

  // Opens the file as the program does (or read-only) and reads T.
  RowMap Rows(bool readOnly = false) {
    TORQDatabase db;
    db.SetDatabaseName("reader");
    db.SetDatabaseFileName(path);
    db.SetPassword(kPassword);
    db.SetMultiUser(true);
    db.SetReadOnly(readOnly);
    db.SetSilentMode(true);
    db.Open();
    const RowMap rows = test::ReadIdValues("reader");
    db.Close();
    return rows;
  }

  int UsedPages() {
    TORQDiskDatabaseData db;
    db.OpenDatabase(path, {kPassword, 1}, true, false, true);
    int used = 0;
    for (int32_t p = 0; p < db.Pages().Header().TotalPageCount; ++p) used += db.Pages().FreeSpace().IsPageUsed(p);
    return used;
  }

  std::vector<std::string> Check() {
    TORQDiskDatabaseData db;
    db.OpenDatabase(path, {kPassword, 1}, true, false, true);
    return TORQTableChecker::CheckDatabase(db);
  }

  // The file's own state byte (a read-only open shows the settled state).
  int StateByteOnDisk() { return static_cast<uint8_t>(test::ReadWholeFile(path).at(42)); }

  size_t Journals() { return TORQRollbackJournal::JournalsOf(path).size(); }

  // Names in the folder that belong to the database file, the file aside.
  std::vector<std::string> Beside() {
    const std::string name = std::filesystem::path(path).filename();
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      const std::string f = e.path().filename();
      if (f != name && f.rfind(name, 0) == 0) out.push_back(f);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // Rebuilds the file in this process with another page size.
  std::string Rebuild(int pageSize) {
    TORQDatabase db;
    db.SetDatabaseName("rebuilder");
    db.SetDatabaseFileName(path);
    db.SetPassword(kPassword);
    db.SetCipherId(1);
    db.SetSilentMode(true);
    std::string log;
    try {
      return db.ChangeDatabaseSettings(log, false, kPassword, 1, pageSize, 16, 50) ? "ok" : "failed: " + log;
    } catch (const std::exception& e) {
      return e.what();
    }
  }

  void ExpectSettled() {
    const TORQDatabaseFileInfo info = ReadDatabaseFileInfo(path, kPassword);
    EXPECT_EQ(info.State, 2);
    EXPECT_FALSE(info.NeedsRepair);
    EXPECT_EQ(Journals(), 0u);
    EXPECT_EQ(Check(), std::vector<std::string>{});
  }

  test::TempDir dir;
  std::string path;
  int basePages = 0;
};

// Before the commit's end is journaled the transaction is undone whole;
// from then on it is kept whole.
TEST_F(CrashRecovery, KilledAtEachMomentOfACommit) {
  RowMap inserted = BaseRows();
  for (int id = 1001; id < 1001 + 200; ++id) inserted[id] = 0;
  RowMap updated;
  for (int id = 21; id <= kBaseRows; ++id) updated[id] = 1;
  struct Case {
    const char* point;
    int nth;
    bool insert;  // else the update and delete
    bool kept;
  };
  const Case cases[] = {
      {"journal-written", 1, true, false},    // before-images taken, not yet synced
      {"pages-half-written", 1, true, false}, // half the pages on disk
      {"pages-written", 1, true, false},      // every page on disk, end not journaled
      {"commit-journaled", 1, true, true},    // end journaled, state byte still 1
      {"allocation-journaled", 5, true, false},  // mid-transaction, while allocating
      {"pages-half-written", 1, false, false},
      {"commit-journaled", 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.point) + (c.insert ? " insert" : " update"));
    SetUp();
    ASSERT_TRUE(KillAt(c.point, c.nth, c.insert ? InsertScript(1001, 200) : kUpdateScript));
    EXPECT_EQ(Journals(), 1u) << "the dead writer's journal stays for the next open";
    EXPECT_EQ(StateByteOnDisk(), 1);
    const RowMap rows = Rows();
    EXPECT_EQ(rows, c.kept ? (c.insert ? inserted : updated) : BaseRows());
    ExpectSettled();
    if (!c.kept) {
      EXPECT_EQ(UsedPages(), basePages) << "the dead writer's pages are free again";
    }
  }
}

// A read-only open (the checker's among them) writes nothing, so it cannot
// replay a dead writer's journal: it reads the before-images of the commit
// the writer left unfinished instead, and sees the last committed state. The
// file stays as the writer left it until a writable open settles it.
TEST_F(CrashRecovery, ReadOnlyOpensSeeTheCommittedStateOfADeadWritersFile) {
  RowMap updated;
  for (int id = 21; id <= kBaseRows; ++id) updated[id] = 1;
  struct Case {
    const char* point;
    bool kept;
  };
  for (const Case& c : {Case{"journal-written", false}, Case{"pages-half-written", false},
                        Case{"pages-written", false}, Case{"commit-journaled", true}}) {
    SCOPED_TRACE(c.point);
    SetUp();
    ASSERT_TRUE(KillAt(c.point, 1, kUpdateScript));
    const std::string before = test::ReadWholeFile(path);
    EXPECT_EQ(Rows(true), c.kept ? updated : BaseRows());
    const test::ToolResult check = test::RunTool(DUZ_BIN_DIR, "orqtool", dir, {"check", path, "--password", kPassword});
    EXPECT_EQ(check.exit, 0) << check.out << check.err;
    EXPECT_EQ(check.out, "ok\n");
    EXPECT_EQ(test::ReadWholeFile(path), before) << "a read-only open wrote to the file";
    EXPECT_EQ(Journals(), 1u);
    EXPECT_EQ(Rows(), c.kept ? updated : BaseRows());
    ExpectSettled();
  }
}

// A writer killed with its transaction open and no commit under way leaves
// the state byte at 2: its pages come back at the next open all the same.
TEST_F(CrashRecovery, KilledWithATransactionOpen) {
  {
    auto child = OpenChild();
    ASSERT_EQ(child->Call("sql " + InsertScript(5000, 60, "T", false) + " UPDATE T SET V = 7 WHERE ID = 1;"), "ok");
    ::kill(child->Pid(), SIGKILL);
    EXPECT_EQ(child->Wait(), -1);
  }
  EXPECT_GT(UsedPages(), basePages);
  EXPECT_EQ(Rows(), BaseRows());
  ExpectSettled();
  EXPECT_EQ(UsedPages(), basePages);
}

// The journal of a live writer is never replayed: another process opening,
// reading and committing meanwhile leaves its pending pages alone, and its
// commit lands whole afterwards. A writer that dies while allocating is
// undone by the next commit of a process that was already running.
TEST_F(CrashRecovery, LiveWritersKeepTheirPagesAndDeadOnesAreUndoneByTheNextCommit) {
  auto alive = OpenChild();
  ASSERT_EQ(alive->Call("sql " + InsertScript(2001, 100, "T", false)), "ok");
  const int withPending = UsedPages();
  EXPECT_GT(withPending, basePages);
  EXPECT_EQ(Rows(), BaseRows());  // an open that replays dead journals only
  EXPECT_EQ(UsedPages(), withPending);

  auto dying = OpenChild();
  ASSERT_EQ(dying->Call("arm allocation-journaled 3"), "ok");
  // Another table: the live writer's transaction holds T against writers.
  EXPECT_EQ(dying->Call("sql " + InsertScript(3001, 100, "T2")), "eof");
  EXPECT_EQ(dying->Wait(), -1);
  EXPECT_EQ(StateByteOnDisk(), 1);

  ASSERT_EQ(alive->Call("sql COMMIT;"), "ok");
  ASSERT_EQ(alive->Call("close"), "ok");
  RowMap expected = BaseRows();
  for (int id = 2001; id < 2101; ++id) expected[id] = 0;
  EXPECT_EQ(Rows(), expected);
  ExpectSettled();
}

// An older copy of the file put back in its place (as an undone update does)
// must not receive the before-images of the later state the dead writer's
// journal was written for.
TEST_F(CrashRecovery, AJournalOfALaterStateLeavesAnOlderCopyAlone) {
  const std::string copy = dir / "copy.fdb";
  std::filesystem::copy_file(path, copy);
  {
    auto child = OpenChild();
    ASSERT_EQ(child->Call("sql UPDATE T SET V = 5 WHERE ID = 1;"), "ok");
    ASSERT_EQ(child->Call("arm pages-half-written 1"), "ok");
    EXPECT_EQ(child->Call("sql " + kUpdateScript), "eof");
  }
  ASSERT_EQ(Journals(), 1u);
  std::filesystem::remove(path);
  std::filesystem::copy_file(copy, path);
  const std::string before = test::ReadWholeFile(path);
  EXPECT_EQ(Rows(), BaseRows());
  ExpectSettled();
  EXPECT_EQ(test::ReadWholeFile(path), before);
}

// A rebuild killed on its way (while creating its new file, filling it,
// committing into it) leaves the new file and the journals of its writer
// beside the database. The next open, or the next rebuild, removes them;
// the database is the one from before the killed rebuild.
TEST_F(CrashRecovery, WhatAKilledRebuildLeftGoesAtTheNextOpenOrRebuild) {
  struct Case {
    const char* point;
    int nth;
    bool rebuildNext;  // else an open
  };
  const Case cases[] = {
      {"allocation-journaled", 1, false},  // the new file's first page
      {"pages-half-written", 3, false},
      {"commit-journaled", 2, false},
      {"allocation-journaled", 8, false},
      {"journal-written", 2, true},
      {"pages-written", 3, true},
  };
  const std::string target = path + ".tmp";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.point) + " " + std::to_string(c.nth) + (c.rebuildNext ? ", rebuilt next" : ", opened next"));
    SetUp();
    {
      test::CrashChild child;
      ASSERT_EQ(child.Call("arm " + std::string(c.point) + " " + std::to_string(c.nth)), "ok");
      ASSERT_EQ(child.Call("rebuild " + path + " " + kPassword + " 8192"), "eof") << "the rebuild was not killed";
      EXPECT_EQ(child.Wait(), -1);
    }
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_FALSE(TORQRollbackJournal::JournalsOf(target).empty());
    if (c.rebuildNext) {
      EXPECT_EQ(Rebuild(8192), "ok");
    } else {
      EXPECT_EQ(Rows(), BaseRows());
    }
    EXPECT_EQ(Beside(), std::vector<std::string>{});
    EXPECT_EQ(Rows(), BaseRows());
    EXPECT_EQ(ReadDatabaseFileInfo(path, kPassword).PageSize, c.rebuildNext ? 8192 : 4096);
    ExpectSettled();
  }
}

// What a rebuild that still runs writes beside the database stays: its new
// file, claimed for as long as the rebuild runs, or a new file some handle
// has open. An open leaves it alone and a second rebuild refuses to start;
// once nothing holds it any more, the next open removes it.
TEST_F(CrashRecovery, TheFilesOfARebuildThatRunsStay) {
  const std::string target = path + ".tmp";
  for (const bool claimed : {true, false}) {
    SCOPED_TRACE(claimed ? "claimed by a running rebuild" : "open in a handle");
    SetUp();
    std::optional<TORQRebuildTarget> running;
    if (claimed) {
      running.emplace(path);
      running->Claim();
    }
    std::filesystem::copy_file(path, target);  // a new file being filled
    std::optional<os::File> handle;
    if (!claimed)
      handle = os::File::Open(target, os::FileAccess::Read, os::FileShare::DenyNone, os::FileCreate::OpenExisting);
    const std::string content = test::ReadWholeFile(target);
    const std::vector<std::string> before = Beside();

    EXPECT_EQ(Rows(), BaseRows());
    EXPECT_EQ(Beside(), before);
    const std::string refused = Rebuild(8192);
    EXPECT_NE(refused.find("in use"), std::string::npos) << refused;
    EXPECT_EQ(Beside(), before);
    EXPECT_EQ(test::ReadWholeFile(target), content);
    EXPECT_EQ(ReadDatabaseFileInfo(path, kPassword).PageSize, 4096);

    running.reset();
    handle.reset();
    EXPECT_EQ(Rows(), BaseRows());
    EXPECT_EQ(Beside(), std::vector<std::string>{});
    ExpectSettled();
  }
}

}  // namespace
}  // namespace duz
