// The journal a writer keeps beside its database: what it lists while
// sessions work, that it shrinks back after commits, that a record cut short
// by a crash ends it, and that it starts afresh rather than grow without
// bound while one session keeps pages pending. A settlement the journal
// cannot take leaves the pages listed and lets no one take them meanwhile.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_faults.h"
#include "sqlengine/storage/disk_database_data.h"
#include "sqlengine/storage/page_types.h"
#include "storage_fixture.h"
#include "support/temp_dir.h"

namespace duz {
namespace {

class JournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir / "j.fdb";
    TORQDatabaseCreateParams p;
    p.MaxConnections = 4;
    TORQDiskDatabaseData().CreateDatabase(path, p);
    db.OpenDatabase(path, {}, false, false, true);
  }
  TORQJournalContent Content() {
    const std::vector<uint8_t> bytes = test::ReadAll(db.Pages().JournalPath());
    return TORQRollbackJournal::Parse(std::string(bytes.begin(), bytes.end()));
  }
  int32_t NewPage(int32_t session, const char* text) {
    TORQPage* page = db.Pages().AddPage(session, ptTableRecord);
    std::memcpy(page->Data(), text, std::strlen(text));
    const int32_t no = page->PageNo;
    db.Pages().ReleasePage(page);
    return no;
  }
  void Rewrite(int32_t session, int32_t pageNo, const char* text) {
    TORQPage* page = db.Pages().GetPage(session, pageNo, false, ptTableRecord);
    std::memcpy(page->Data(), text, std::strlen(text));
    page->Dirty = true;
    db.Pages().ReleasePage(page);
  }

  test::TempDir dir;
  std::string path;
  TORQDiskDatabaseData db;
};

TEST_F(JournalTest, ListsPendingPagesUntilSettledAndShrinksBack) {
  const int32_t a = db.ConnectSession(true), b = db.ConnectSession(true);
  const int32_t pa = NewPage(a, "a"), pb = NewPage(b, "b");
  const std::string journal = db.Pages().JournalPath();
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(Content().PendingPages, (std::set<int32_t>{pa, pb}));
  db.Pages().CommitSession(a);
  EXPECT_EQ(Content().PendingPages, std::set<int32_t>{pb});
  EXPECT_FALSE(Content().OpenCommit);
  const auto sizeWithB = std::filesystem::file_size(journal);
  db.Pages().RollbackSession(b);
  EXPECT_TRUE(Content().PendingPages.empty());
  EXPECT_LT(std::filesystem::file_size(journal), sizeWithB) << "cut back to its header";
  db.DisconnectSession(a);
  db.DisconnectSession(b);
  db.CloseDatabase();
  EXPECT_FALSE(std::filesystem::exists(journal)) << "removed with the file's close";
}

TEST_F(JournalTest, ARecordCutShortEndsTheJournal) {
  const int32_t a = db.ConnectSession(true);
  NewPage(a, "x");
  const int32_t second = NewPage(a, "y");
  const std::vector<uint8_t> bytes = test::ReadAll(db.Pages().JournalPath());
  for (size_t cut = 1; cut <= 12; ++cut) {
    const TORQJournalContent c = TORQRollbackJournal::Parse(std::string(bytes.begin(), bytes.end() - cut));
    EXPECT_EQ(c.PendingPages.count(second), 0u) << cut;
    EXPECT_EQ(c.PendingPages.size(), 1u) << cut;
  }
  std::vector<uint8_t> flipped = bytes;
  flipped[flipped.size() - 6] ^= 1;
  EXPECT_EQ(TORQRollbackJournal::Parse(std::string(flipped.begin(), flipped.end())).PendingPages.size(), 1u);
  db.Pages().RollbackSession(a);
  db.DisconnectSession(a);
}

// Session a keeps a page pending while b commits before-images by the
// thousand: the journal moves to a fresh file instead of growing on.
TEST_F(JournalTest, StartsAfreshInsteadOfGrowingWhileAPageStaysPending) {
  const int32_t a = db.ConnectSession(true), b = db.ConnectSession(true);
  const int32_t pending = NewPage(a, "pending");
  const int32_t page = NewPage(b, "v0");
  db.Pages().CommitSession(b);
  const std::string first = db.Pages().JournalPath();
  for (int i = 1; i <= 4200; ++i) {
    Rewrite(b, page, ("v" + std::to_string(i)).c_str());
    db.Pages().CommitSession(b);
  }
  const std::string now = db.Pages().JournalPath();
  EXPECT_NE(now, first);
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_LT(std::filesystem::file_size(now), 17u << 20);
  EXPECT_EQ(Content().PendingPages, std::set<int32_t>{pending});
  EXPECT_EQ(TORQRollbackJournal::JournalsOf(path), std::vector<std::string>{now});
  db.Pages().RollbackSession(a);
  EXPECT_FALSE(db.Pages().FreeSpace().IsPageUsed(pending));
  db.DisconnectSession(a);
  db.DisconnectSession(b);
}

// The journal's file refuses the settlement record (once, or until the disk
// has room again).
struct JournalFault {
  const char* name;
  os::FileFault fault;
};
const JournalFault kJournalFaults[] = {
    {"write error", {os::FileOp::Write, "*-journal-*", 1, os::FaultKind::Fail, EIO}},
    {"short write", {os::FileOp::Write, "*-journal-*", 1, os::FaultKind::Short, EIO}},
    {"flush error", {os::FileOp::Flush, "*-journal-*", 1, os::FaultKind::Fail, EIO}},
    {"disk full", {os::FileOp::Write, "*-journal-*", 1, os::FaultKind::DiskFull, ENOSPC, 0, true}},
};

TEST_F(JournalTest, ASettlementTheFileDidNotTakeLeavesThePagesListed) {
  for (const JournalFault& f : kJournalFaults) {
    SCOPED_TRACE(f.name);
    TORQRollbackJournal journal;
    journal.Create(dir / "solo.fdb", 4096, 0, 0);
    journal.Allocated(7, 40);
    journal.Allocated(7, 41);
    {
      os::ScopedFileFaults armed(f.fault);
      EXPECT_THROW(journal.Settled(7), std::exception);
      EXPECT_EQ(armed.Failures(), 1);
    }
    EXPECT_TRUE(journal.HasPending()) << "forgotten although the file may still list them";
    journal.Settled(7);
    EXPECT_FALSE(journal.HasPending());
    EXPECT_TRUE(TORQRollbackJournal::Parse(journal.ReadAll()).PendingPages.empty());
    journal.CloseAndDelete();
  }
}

// Session a rolls back, its pages go back to the maps, but the journal does
// not take the settlement; session b then takes pages and commits while
// session c keeps a page pending (so the journal is not cut back). A kill
// at that moment leaves the file and the journal, which the next open
// replays: b's committed page must stay b's.
TEST_F(JournalTest, PagesBackBeforeTheirSettlementIsJournaledGoToNoOneElse) {
  for (const JournalFault& f : kJournalFaults) {
    SCOPED_TRACE(f.name);
    db.CloseDatabase();
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(e.path());
    SetUp();
    const int32_t a = db.ConnectSession(true), b = db.ConnectSession(true), c = db.ConnectSession(true);
    NewPage(c, "pending");
    const std::vector<int32_t> mine = {NewPage(a, "a1"), NewPage(a, "a2"), NewPage(a, "a3")};
    int32_t theirs = -1;
    {
      os::ScopedFileFaults armed(f.fault);
      EXPECT_NO_THROW(db.Pages().RollbackSession(a)) << "the pages are back: the rollback itself succeeded";
      EXPECT_EQ(armed.Failures(), 1);
      // A disk still full keeps the settlement, and so every allocation, out.
      if (f.fault.Persistent) {
        EXPECT_THROW(NewPage(b, "early"), std::exception);
      }
    }
    theirs = NewPage(b, "theirs");
    db.Pages().CommitSession(b);

    const std::string snapshot = dir / "killed.fdb";
    std::filesystem::copy_file(path, snapshot);
    for (const std::string& j : TORQRollbackJournal::JournalsOf(path))
      std::filesystem::copy_file(j, snapshot + j.substr(path.size()));
    {
      TORQDiskDatabaseData reopened;
      reopened.OpenDatabase(snapshot, {}, false, false, true);
      EXPECT_TRUE(reopened.Pages().FreeSpace().IsPageUsed(theirs)) << "a committed page was freed by the replay";
      const int32_t s = reopened.ConnectSession(true);
      TORQPage* page = reopened.Pages().GetPage(s, theirs, false, ptTableRecord);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(page->Data()), 6), "theirs");
      reopened.Pages().ReleasePage(page);
      for (int32_t p : mine)
        if (p != theirs && p < reopened.Pages().Header().TotalPageCount) {
          EXPECT_FALSE(reopened.Pages().FreeSpace().IsPageUsed(p)) << p;
        }
      reopened.DisconnectSession(s);
      reopened.CloseDatabase();
    }
    db.Pages().RollbackSession(c);
    db.DisconnectSession(a);
    db.DisconnectSession(b);
    db.DisconnectSession(c);
    db.CloseDatabase();
    EXPECT_TRUE(TORQRollbackJournal::JournalsOf(path).empty());
    db.OpenDatabase(path, {}, false, false, true);
    EXPECT_TRUE(db.Pages().FreeSpace().IsPageUsed(theirs));
    EXPECT_EQ(db.Pages().Header().State, kStateConsistent);
  }
}

}  // namespace
}  // namespace duz
