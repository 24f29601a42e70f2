// The page cache over a database file: session isolation until commit,
// rollback, eviction, the commit protocol and the change counter.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "sqlengine/storage/disk_database_data.h"
#include "sqlengine/storage/page_types.h"
#include "storage_fixture.h"
#include "support/temp_dir.h"

namespace duz {
namespace {

using test::I32;
using test::NativeErrorOf;
using test::ReadAll;

// Fixture that creates a fresh database file in a temporary directory for each test and keeps it
// open through db; the helpers below all go through db->Pages(), so a test that closes and reopens
// db keeps using them unchanged.
class PageCache : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file is created and then opened again by a separate object, so every test starts from a
    // page cache that has only read what is on disk.
    path = dir / "cache.fdb";
    TORQDatabaseCreateParams p;
    p.Password = password;
    TORQDiskDatabaseData().CreateDatabase(path, p);
    db = std::make_unique<TORQDiskDatabaseData>();
    db->OpenDatabase(path, password, false, false, false);
  }
  TORQDiskPageManager& pm() { return db->Pages(); }
  // A committed record page holding text at the start of its data area.
  int32_t NewPage(int32_t session, const std::string& text) {
    // Session 0 is committed right after the write, so the returned page holds the committed image
    // that other sessions read from then on.
    TORQPage* p = pm().AddPage(session, ptTableRecord);
    std::memcpy(p->Data(), text.data(), text.size());
    int32_t n = p->PageNo;
    pm().ReleasePage(p);
    pm().CommitSession(session);
    return n;
  }
  std::string Text(int32_t session, int32_t pageNo, size_t n) {
    // The page is always released before returning, so a test that calls Text never leaves a page
    // held that would block a later commit, rollback or savepoint undo.
    TORQPage* p = pm().GetPage(session, pageNo, true, ptTableRecord);
    std::string s(reinterpret_cast<char*>(p->Data()), n);
    pm().ReleasePage(p);
    return s;
  }
  void Change(int32_t session, int32_t pageNo, const std::string& text) {
    TORQPage* p = pm().GetPage(session, pageNo, true, ptTableRecord);
    std::memcpy(p->Data(), text.data(), text.size());
    // Dirty is set by hand because the memcpy alone goes to the buffer without the page manager
    // seeing it.
    p->Dirty = true;
    pm().ReleasePage(p);
  }

  TORQPassword password;
  test::TempDir dir;
  std::string path;
  std::unique_ptr<TORQDiskDatabaseData> db;
};

class EncryptedPageCache : public PageCache {
 public:
  // The second field is the cipher id that EncryptBuffer also takes; id 0 is the one CipherName
  // calls Rijndael_128.
  EncryptedPageCache() { password = {"pw", 0}; }
};

TEST_F(PageCache, ChangesStayPrivateUntilCommit) {
  const int32_t n = NewPage(0, "original");
  Change(0, n, "changed!");
  EXPECT_EQ(Text(0, n, 8), "changed!");
  // Session 1 has made no changes, so it reads the last committed image while session 0 sees its
  // own dirty copy.
  EXPECT_EQ(Text(1, n, 8), "original") << "another session reads the committed image";
  pm().CommitSession(0);
  EXPECT_EQ(Text(1, n, 8), "changed!");
  // Closing and reopening shows that the commit reached the file and not just the cache.
  db->CloseDatabase();
  db->OpenDatabase(path, password, false, false, false);
  EXPECT_EQ(Text(1, n, 8), "changed!");
}

TEST_F(PageCache, RollbackDiscardsChangesAndFreesAllocatedPages) {
  const int32_t n = NewPage(0, "kept");
  Change(0, n, "lost");
  TORQPage* added = pm().AddPage(0, ptTableRecord);
  const int32_t fresh = added->PageNo;
  pm().ReleasePage(added);
  // A page added in the open transaction is already marked used in the free-space map before the
  // session ends.
  EXPECT_TRUE(pm().FreeSpace().IsPageUsed(fresh));
  pm().RollbackSession(0);
  EXPECT_FALSE(pm().FreeSpace().IsPageUsed(fresh));
  // Nothing beyond page n is used any more: the 8 grown pages are cut again.
  EXPECT_EQ(pm().GetTotalPageCount(), 6);
  // With the added page and any pages grown for it dropped, the highest page in use falls back to
  // the committed page n.
  EXPECT_EQ(pm().Header().HighestPageInUse, n);
  EXPECT_EQ(Text(0, n, 4), "kept");
  EXPECT_FALSE(pm().SessionHasChanges(0));
  // Check() returning no entries means the free-space map agrees with the file after the cut.
  EXPECT_TRUE(pm().FreeSpace().Check().empty());
}

TEST_F(PageCache, SavepointsPutBackOnlyWhatChangedSinceTheirMark) {
  const int32_t a = NewPage(0, "A0"), b = NewPage(0, "B0");
  // A1 comes before the outer mark, so undoing to that mark must keep it rather than return to the
  // committed A0.
  Change(0, a, "A1");  // the transaction's earlier work
  const uint64_t outer = pm().BeginSavepoint(0);
  Change(0, a, "A2");
  Change(0, b, "B2");
  // Page c is allocated after the outer mark; the rollback to the mark below does not free it at
  // once, and it is given back only at the commit.
  TORQPage* added = pm().AddPage(0, ptTableRecord);
  const int32_t c = added->PageNo;
  std::memcpy(added->Data(), "C2", 2);
  pm().ReleasePage(added);
  // An inner mark released keeps its changes with the outer one.
  const uint64_t kept = pm().BeginSavepoint(0);
  Change(0, a, "A3");
  pm().ReleaseSavepoint(0, kept);
  EXPECT_FALSE(pm().HasSavepoint(0, kept));
  // Releasing the inner mark merges its change into the outer one, so a still reads A3 until the
  // outer mark is undone.
  EXPECT_EQ(Text(0, a, 2), "A3");
  // An inner mark put back undoes only what followed it.
  const uint64_t inner = pm().BeginSavepoint(0);
  Change(0, b, "B3");
  ASSERT_TRUE(pm().RollbackToSavepoint(0, inner));
  EXPECT_EQ(Text(0, b, 2), "B2");
  EXPECT_EQ(Text(0, a, 2), "A3");
  // A page still handed out refuses the undo and leaves everything as is.
  TORQPage* held = pm().GetPage(0, a, true, ptTableRecord);
  // RollbackToSavepoint reports failure with false instead of raising, and leaves the mark in
  // place, so the same mark succeeds again once the page is released.
  EXPECT_FALSE(pm().RollbackToSavepoint(0, outer));
  pm().ReleasePage(held);
  EXPECT_EQ(Text(0, a, 2), "A3");
  // The outer mark: a back to the transaction's image, b to the file's.
  ASSERT_TRUE(pm().RollbackToSavepoint(0, outer));
  EXPECT_FALSE(pm().HasSavepoint(0, outer));
  // A mark is used up by its own rollback; a second undo to it returns false.
  EXPECT_FALSE(pm().RollbackToSavepoint(0, outer));
  EXPECT_EQ(Text(0, a, 2), "A1");
  EXPECT_EQ(Text(0, b, 2), "B0");
  EXPECT_EQ(Text(1, a, 2), "A0") << "another session still reads the committed image";
  // The page allocated after the mark is given back by the commit.
  EXPECT_TRUE(pm().FreeSpace().IsPageUsed(c));
  pm().CommitSession(0);
  EXPECT_FALSE(pm().FreeSpace().IsPageUsed(c));
  EXPECT_EQ(Text(1, a, 2), "A1");
  EXPECT_EQ(Text(1, b, 2), "B0");
  EXPECT_TRUE(pm().FreeSpace().Check().empty());
}

TEST_F(PageCache, SavepointsEndWithTheTransaction) {
  const int32_t a = NewPage(0, "A0");
  // The same steps run twice, once ending in a commit and once in a rollback, so that both endings
  // are checked for dropping open marks and freeing pages allocated after a mark.
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    const uint64_t mark = pm().BeginSavepoint(0);
    Change(0, a, commit ? "A1" : "A2");
    TORQPage* added = pm().AddPage(0, ptTableRecord);
    const int32_t c = added->PageNo;
    pm().ReleasePage(added);
    // Undoing to the first mark removes the change and page c from the active work, and a second
    // mark is opened so that the session's ending has to clear it.
    ASSERT_TRUE(pm().RollbackToSavepoint(0, mark));
    // The page allocated after the mark: freed by the rollback as by the commit.
    const uint64_t next = pm().BeginSavepoint(0);
    Change(0, a, commit ? "A3" : "A4");
    commit ? pm().CommitSession(0) : pm().RollbackSession(0);
    EXPECT_FALSE(pm().HasSavepoint(0, next));
    EXPECT_FALSE(pm().RollbackToSavepoint(0, next));
    EXPECT_FALSE(pm().FreeSpace().IsPageUsed(c));
    EXPECT_FALSE(pm().SessionHasChanges(0));
    // In the commit pass a becomes A3; in the rollback pass A4 is discarded, so session 1 still
    // sees the A3 left by the first pass.
    EXPECT_EQ(Text(1, a, 2), "A3") << "a rollback leaves the last commit";
  }
  EXPECT_TRUE(pm().FreeSpace().Check().empty());
}

TEST_F(PageCache, CommitWritesStateOneThenCountsAndRestoresTwo) {
  uint8_t stateDuringCommit = 0;
  // Bytes 38 to 41 of the file hold the counter that the test expects each commit with changes to
  // raise by one, and byte 42 holds the state byte.
  int32_t counterBefore = I32(ReadAll(path), 38);
  // The hook reads the file from disk at the start of the commit, catching the state byte the
  // commit writes before the pages.
  pm().OnCommitStarted = [&] { stateDuringCommit = ReadAll(path)[42]; };
  NewPage(0, "x");
  EXPECT_EQ(stateDuringCommit, 1);
  auto b = ReadAll(path);
  EXPECT_EQ(b[42], 2);
  EXPECT_EQ(I32(b, 38), counterBefore + 1);
  // A session without changes writes nothing.
  stateDuringCommit = 0;
  pm().CommitSession(0);
  // The hook did not run, so stateDuringCommit kept the 0 it was reset to: a session without
  // changes never starts the commit protocol.
  EXPECT_EQ(stateDuringCommit, 0);
}

TEST_F(PageCache, ChangeCounterWrapsAndFreedPagesAreMarked) {
  const int32_t n = NewPage(0, "w");
  TORQPage* p = pm().GetPage(0, n, true, ptTableRecord);
  // The counter is set close to 0x7FFFFFFF; after the commit the test reads 0, so the counter
  // wraps to 0 before it can reach that value, and the next commit gives 1.
  p->Header().SetChangeCounter(0x7FFFFFFC);
  p->Dirty = true;
  pm().ReleasePage(p);
  pm().CommitSession(0);
  // The + 4 points at the same four page bytes that the failed-read test treats as the change
  // counter; for n = 6 the offset is 380 + 24576 + 4 = 24960.
  const size_t at = 380 + static_cast<size_t>(n) * 4096 + 4;
  EXPECT_EQ(I32(ReadAll(path), at), 0);
  Change(0, n, "v");
  pm().CommitSession(0);
  EXPECT_EQ(I32(ReadAll(path), at), 1);
  const int32_t m = NewPage(0, "tail");
  // A later used page keeps m from being the last page, so freeing m cannot shrink the file and
  // m's bytes stay readable.
  NewPage(0, "keeps the file from shrinking");
  pm().FreePage(0, m);
  pm().CommitSession(0);
  // A freed page is written with 0x7FFFFFFF in its counter, the same value a failed read leaves.
  EXPECT_EQ(I32(ReadAll(path), 380 + static_cast<size_t>(m) * 4096 + 4), 0x7FFFFFFF);
  EXPECT_FALSE(pm().FreeSpace().IsPageUsed(m));
}

// A page read from the file gets no cleared buffer first; a read that fails,
// past the end of the file or cut short by it, must leave no stale bytes.
TEST_F(PageCache, FailedReadLeavesAClearedPage) {
  {
    std::ofstream tail(path, std::ios::binary | std::ios::app);
    tail << std::string(100, '\xAB');  // the file now ends inside a page
  }
  // partial is the page in which the 100 appended bytes begin, so it is cut short by the end of
  // the file; partial + 1000 lies wholly past it.
  const auto partial = static_cast<int32_t>((std::filesystem::file_size(path) - 380) / 4096);
  for (int32_t pageNo : {partial, partial + 1000}) {
    SCOPED_TRACE(pageNo);
    TORQPage page(&pm(), pm().PageSize(), pm().HeaderSize());
    page.PageNo = pageNo;
    // ReadPage returns false on either short read, and the page must come back zeroed except for
    // the 0x7FFFFFFF counter.
    EXPECT_FALSE(pm().ReadPage(page));
    EXPECT_EQ(page.Header().ChangeCounter(), 0x7FFFFFFF);
    std::vector<uint8_t> bytes(page.Buffer(), page.Buffer() + page.PageSize());
    std::memset(bytes.data() + 4, 0, 4);  // the change counter
    EXPECT_EQ(bytes, std::vector<uint8_t>(page.PageSize(), 0));
  }
}

TEST_F(PageCache, EvictsTheOldestUnusedPagesBeyondCapacity) {
  std::vector<int32_t> pages;
  // Each page's text is "page" plus a three-digit number, seven bytes, so all forty can be read
  // back and compared with Text(…, 7).
  for (int i = 0; i < 40; ++i) pages.push_back(NewPage(0, "page" + std::to_string(100 + i)));
  pm().SetCacheCapacity(10);
  // Lowering the capacity may evict at once, so at most ten of the forty pages remain cached.
  EXPECT_LE(pm().CachedPageCount(), 10u);
  // Reading all forty in order through session 1 leaves the cache full, with the ten most recently
  // read pages, so the first is gone and the last is kept.
  for (int32_t n : pages) Text(1, n, 7);
  EXPECT_EQ(pm().CachedPageCount(), 10u);
  EXPECT_FALSE(pm().IsCached(pages[0]));
  EXPECT_TRUE(pm().IsCached(pages.back()));
  // Re-read on demand, with the right content.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(Text(1, pages[i], 7), "page" + std::to_string(100 + i));
  // Pages in use are never evicted.
  std::vector<TORQPage*> held;
  // Held pages are not evicted even when there are more of them than the capacity: fifteen stay
  // cached at the same time.
  for (int i = 0; i < 15; ++i) held.push_back(pm().GetPage(1, pages[i], true, ptTableRecord));
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(pm().IsCached(pages[i])) << i;
  for (TORQPage* h : held) pm().ReleasePage(h);
  // Once released, the cache drops back to ten; the test expects pages[14] kept and pages[4]
  // evicted.
  EXPECT_EQ(pm().CachedPageCount(), 10u);
  EXPECT_TRUE(pm().IsCached(pages[14]));
  EXPECT_FALSE(pm().IsCached(pages[4]));
  EXPECT_GT(DefaultPageCacheCapacity(), 0u);
  EXPECT_LE(DefaultPageCacheCapacity(), 1000u);
}

TEST_F(PageCache, RefusesMapPagesWrongTypesAndMisuse) {
  const int32_t n = NewPage(0, "t");
  // Each misuse is identified only by the native error code it raises; pages 0 and 1 are refused
  // even with type 255, which the record page is accepted with further down while ptTableIndex is
  // not.
  EXPECT_EQ(NativeErrorOf([&] { pm().GetPage(0, 0, true, 255); }), 30434);
  EXPECT_EQ(NativeErrorOf([&] { pm().GetPage(0, 1, true, 255); }), 30434);
  EXPECT_EQ(NativeErrorOf([&] { pm().FreePage(0, 1); }), 30434);
  EXPECT_EQ(NativeErrorOf([&] { pm().GetPage(-1, n, true, 255); }), 20186);
  db->CloseDatabase();
  db->OpenDatabase(path, password, false, false, false);
  EXPECT_EQ(NativeErrorOf([&] { pm().GetPage(0, n, true, ptTableIndex); }), 20153);
  // Without a change in session 0, CommitSession would return without doing anything and raise no
  // error about the held page.
  pm().ReleasePage(pm().AddPage(0, ptTableRecord));  // something to commit
  TORQPage* p = pm().GetPage(0, n, true, 255);
  EXPECT_EQ(NativeErrorOf([&] { pm().GetPage(1, n, true, 255); }), 20090);
  p->Dirty = true;
  // A page still held and marked dirty makes the commit fail with a code that differs from the one
  // a held clean page gets below.
  EXPECT_EQ(NativeErrorOf([&] { pm().CommitSession(0); }), 20152);
  pm().ReleasePage(p);
  TORQPage* q = pm().GetPage(0, n, true, 255);
  EXPECT_EQ(NativeErrorOf([&] { pm().CommitSession(0); }), 20086);
  EXPECT_EQ(NativeErrorOf([&] { pm().RollbackSession(0); }), 20088);
  pm().ReleasePage(q);
  // Session 0 still has the added page pending, which CheckNoPendingPages refuses until the
  // rollback that follows.
  EXPECT_EQ(NativeErrorOf([&] { pm().CheckNoPendingPages(); }), 20097);
  pm().RollbackSession(0);
  pm().CheckNoPendingPages();
  // Buffer() on a page whose buffer was never allocated raises instead of returning a pointer.
  EXPECT_EQ(NativeErrorOf([&] { TORQPage(nullptr, 4096, 40).Buffer(); }), 20038);
  TORQPage small(nullptr, 4096, 40);
  small.AllocateBuffer();
  EXPECT_EQ(NativeErrorOf([&] { small.ResizeBuffer(100); }), 20039);
}

TEST_F(EncryptedPageCache, CachedImagesStayPlainAndDamageIsDetected) {
  const int32_t n = NewPage(0, "secret text");
  EXPECT_EQ(Text(0, n, 11), "secret text");
  auto b = ReadAll(path);
  const size_t at = 380 + static_cast<size_t>(n) * 4096;
  // The plain text must not show up at the start of the data area in the file, while the cached
  // image read through Text is the plain text.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[at + 40]), 11).find("secret"), std::string::npos);
  EXPECT_EQ(b[at + 20], 0);
  // Flipping one bit in the page on disk makes the read after the reopen fail; SetNoChecks(true)
  // lets the same page be read anyway.
  b[at + 100] ^= 1;
  test::WriteAll(path, b);
  db->CloseDatabase();
  db->OpenDatabase(path, password, false, false, false);
  EXPECT_EQ(NativeErrorOf([&] { pm().GetPage(0, n, true, ptTableRecord); }), 30446);
  pm().SetNoChecks(true);
  TORQPage* p = pm().GetPage(0, n, true, ptTableRecord);
  pm().ReleasePage(p);
}

TEST(SortedPageList, OrderAndErrors) {
  TORQSortedPageList list;
  EXPECT_EQ(NativeErrorOf([&] { list.Delete(3); }), 20165);
  for (int32_t k : {50, 10, 30, 20, 40}) {
    auto p = std::make_unique<TORQPage>(nullptr, 64, 40);
    p->PageNo = k;
    list.Insert(std::move(p));
  }
  // Pages inserted as 50, 10, 30, 20, 40 come back in ascending order of page number through At.
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(list.At(i)->PageNo, static_cast<int32_t>(10 * (i + 1)));
  EXPECT_EQ(list.Find(30)->PageNo, 30);
  EXPECT_EQ(list.Find(35), nullptr);
  uint64_t before = list.StampAt(0);
  list.Touch(10);
  // Touch gives the page a new, higher stamp, which OldestWhere orders by.
  EXPECT_GT(list.StampAt(0), before);
  EXPECT_EQ(NativeErrorOf([&] { list.Touch(11); }), 20167);
  EXPECT_EQ(NativeErrorOf([&] { list.Delete(11); }), 20166);
  EXPECT_EQ(list.Delete(20)->PageNo, 20);
  EXPECT_EQ(list.Count(), 4u);
  // Capacity is reported independently of Count, at a thousand or more here for a list holding
  // four pages.
  EXPECT_GE(list.Capacity(), 1000u);
}

// Least recently stamped first, skipping pages the caller refuses; touched,
// replaced and deleted pages move or leave the order.
TEST(SortedPageList, OldestWhereFollowsStamps) {
  TORQSortedPageList list;
  auto add = [&](int32_t k) {
    auto p = std::make_unique<TORQPage>(nullptr, 64, 40);
    p->PageNo = k;
    return list.Insert(std::move(p));
  };
  // Stamps follow insertion, so the order from oldest to newest starts as 5, 1, 3 even though the
  // list sorts them as 1, 3, 5.
  for (int32_t k : {5, 1, 3}) add(k);
  auto oldest = [&](int32_t skip) {
    // The predicate refuses only the page numbered skip; passing -1 refuses none.
    TORQPage* p = list.OldestWhere([&](const TORQPage& q) { return q.PageNo != skip; });
    return p ? p->PageNo : -1;
  };
  EXPECT_EQ(oldest(-1), 5);
  EXPECT_EQ(oldest(5), 1);
  list.Touch(5);
  EXPECT_EQ(oldest(-1), 1);
  list.Touch(list.Find(1));  // through the page, without a search
  EXPECT_EQ(oldest(-1), 3);
  list.Touch(list.Find(3));
  TORQSortedPageList other;
  TORQPage loose(nullptr, 64, 40);
  // A page from another list, or one in no list at all, is refused with the same code as an
  // unknown page number, and the order is left unchanged, so 5 is still oldest.
  EXPECT_EQ(NativeErrorOf([&] { other.Touch(list.Find(5)); }), 20167);
  EXPECT_EQ(NativeErrorOf([&] { list.Touch(&loose); }), 20167);
  EXPECT_EQ(oldest(-1), 5);
  list.Touch(5);
  EXPECT_EQ(oldest(-1), 1);
  // After Touch(5) the order is 1, 3, 5; inserting a new image of page 1 makes it 3, 5, 1.
  add(1);  // a fresh image of page 1 is the newest
  EXPECT_EQ(oldest(-1), 3);
  list.Delete(3);
  EXPECT_EQ(oldest(-1), 5);
  // When the predicate refuses every page, OldestWhere returns null instead of any page.
  EXPECT_EQ(list.OldestWhere([](const TORQPage&) { return false; }), nullptr);
  list.TakeAll();
  EXPECT_EQ(oldest(-1), -1);
}

}  // namespace
}  // namespace duz
