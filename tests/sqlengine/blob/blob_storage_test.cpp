// BLOB placement in a database file: shared pages and large page chains,
// byte for byte, the small/large threshold, deletion and page reuse.
#include <gtest/gtest.h>

#include <set>

#include "blob_fixture.h"
#include "sqlengine/storage/blob/large_blob.h"
#include "sqlengine/storage/page_types.h"

namespace duz {
namespace {

using test::BlobDatabase;
using test::I32;
using test::NativeErrorOf;
using test::Pattern;
using test::Plain;
using test::U16;

// Joins two 32-bit reads into a little-endian 64-bit value. The low word goes through uint32_t so
// its sign bit does not spread into the high word.
int64_t I64(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int64_t>(static_cast<uint32_t>(I32(b, at))) | (static_cast<int64_t>(I32(b, at + 4)) << 32);
}

// Collects every page number below the total page count that the free-space map marks as used.
std::set<int32_t> UsedPages(BlobDatabase& db) {
  std::set<int32_t> used;
  for (int32_t p = 0; p < db.pm().GetTotalPageCount(); ++p)
    if (db.pm().FreeSpace().IsPageUsed(p)) used.insert(p);
  return used;
}

// At page size 4096, 4031 bytes is the largest small BLOB and 4032 the smallest large one. A
// shared page starts with a u16 BLOB count, then each BLOB has a 22-byte header (u16 id, i32 block
// count, two 64-bit sizes) followed by its bytes. A large BLOB's first page stores its two sizes,
// its list page and offset, and its page count, followed by 4024 data bytes.
TEST(BlobStorage, ThresholdBetweenSmallAndLargeAt4031And4032) {
  struct Case {
    size_t size;
    bool small;
  };
  for (Case c : {Case{4031, true}, Case{4032, false}}) {
    SCOPED_TRACE(c.size);
    BlobDatabase db;
    const std::string bytes = Pattern(c.size, 7);
    TORQBlobValue v = Plain(bytes);
    // The block count is forced to 0 so the header field can be checked as 0.
    v.BlockCount = 0;
    EXPECT_EQ(db.blobs().IsSmall(c.size), c.small);
    TORQBlobReference ref = db.blobs().Write(0, v);
    db.Commit();
    const auto f = db.File();
    const size_t at = db.DataAt(ref.PageNo);
    // The page type sits 8 bytes into the 40-byte page header.
    EXPECT_EQ(U16(f, at - 40 + 8), ptTableBlob);
    if (c.small) {
      EXPECT_EQ(ref.Slot, 0);
      EXPECT_EQ(U16(f, at), 1);  // one BLOB on the page
      EXPECT_EQ(U16(f, at + 2), 0);  // its id
      EXPECT_EQ(I32(f, at + 4), 0);  // block count
      EXPECT_EQ(I64(f, at + 8), 4031);
      EXPECT_EQ(I64(f, at + 16), 4031);
      EXPECT_EQ(std::string(f.begin() + at + 24, f.begin() + at + 24 + 4031), bytes);
      // 2 count bytes + 22 header bytes + 4031 data bytes.
      EXPECT_EQ(db.Used(ref.PageNo), 2 + 22 + 4031);
    } else {
      EXPECT_EQ(ref.Slot, -1);
      EXPECT_EQ(I64(f, at + 6), 4032);
      EXPECT_EQ(I64(f, at + 14), 4032);
      // 4056 - 32 bytes on the first page, 8 on the second, then the list.
      const int32_t listPage = I32(f, at + 22);
      const uint16_t listOffset = U16(f, at + 26);
      EXPECT_EQ(I32(f, at + 28), 2);
      EXPECT_EQ(std::string(f.begin() + at + 32, f.begin() + at + 4056), bytes.substr(0, 4024));
      const size_t second = db.DataAt(listPage);
      EXPECT_EQ(std::string(f.begin() + second, f.begin() + second + 8), bytes.substr(4024));
      // The 8 bytes of data on the second page come before the list, so the list starts at offset
      // 8. Its two entries are the first data page and the second one, which is the list page
      // itself.
      EXPECT_EQ(listOffset, 8);
      EXPECT_EQ(I32(f, second + 8), ref.PageNo);
      EXPECT_EQ(I32(f, second + 12), listPage);
      EXPECT_TRUE(db.IndexedPages().empty());
    }
    EXPECT_EQ(db.blobs().Read(0, ref).Stored, bytes);
  }
}

// 8080 bytes fill both data pages exactly, leaving no room for the list. It goes to a third page
// at offset 0, and its two entries name the two data pages.
TEST(BlobStorage, LargeBlobWhoseLastDataPageIsFullPutsItsListOnANewPage) {
  BlobDatabase db;
  // Two full data pages: 4024 + 4056 bytes.
  const std::string bytes = Pattern(4024 + 4056, 3);
  TORQBlobReference ref = db.blobs().Write(0, Plain(bytes));
  db.Commit();
  const auto f = db.File();
  const size_t at = db.DataAt(ref.PageNo);
  const int32_t listPage = I32(f, at + 22);
  EXPECT_EQ(U16(f, at + 26), 0);
  EXPECT_EQ(I32(f, at + 28), 2);
  const int32_t second = I32(f, db.DataAt(listPage) + 4);
  EXPECT_NE(listPage, second);
  EXPECT_NE(listPage, ref.PageNo);
  EXPECT_EQ(I32(f, db.DataAt(listPage)), ref.PageNo);
  EXPECT_EQ(db.blobs().Read(0, ref).Stored, bytes);
}

// 1 + 1099 + 1 data pages (the last holding 1000 bytes) give a page count of 1101. The list starts
// at offset 1000 of the last data page and continues into a page linked from offset 10 of that
// page's header.
TEST(BlobStorage, LongPageListContinuesIntoLinkedPages) {
  BlobDatabase db;
  // 1100 data pages need 4400 list bytes: the list runs over two pages.
  const std::string bytes = Pattern(4024 + 4056 * 1099 + 1000, 5);
  TORQBlobReference ref = db.blobs().Write(0, Plain(bytes));
  db.Commit();
  const auto f = db.File();
  const size_t at = db.DataAt(ref.PageNo);
  EXPECT_EQ(I32(f, at + 28), 1101);
  const int32_t listPage = I32(f, at + 22);
  EXPECT_EQ(U16(f, at + 26), 1000);
  const int32_t next = I32(f, db.DataAt(listPage) - 40 + 10);
  EXPECT_NE(next, -1);
  EXPECT_EQ(db.blobs().Read(0, ref).Stored, bytes);

  const std::set<int32_t> used = UsedPages(db);
  db.blobs().Delete(0, ref);
  db.Commit();
  int freed = 0;
  for (int32_t p : used)
    if (!db.pm().FreeSpace().IsPageUsed(p)) ++freed;
  // Deleting frees all 1101 data pages plus the one extra page the list continued into.
  EXPECT_EQ(freed, 1101 + 1);  // every data page and the list's extra page
}

// Four 100-byte values share one page with slots 0 to 3.
TEST(BlobStorage, SharedPageIdsStayUniqueAndPagesAreReused) {
  BlobDatabase db;
  std::vector<TORQBlobReference> refs;
  for (int i = 0; i < 4; ++i) refs.push_back(db.blobs().Write(0, Plain(Pattern(100, i))));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(refs[i].PageNo, refs[0].PageNo);
    EXPECT_EQ(refs[i].Slot, i);
  }
  db.blobs().Delete(0, refs[1]);
  // Three BLOBs remain; the next id counts up from the count (3), which is
  // taken, so it is 4; then 5.
  TORQBlobReference again = db.blobs().Write(0, Plain(Pattern(50, 9)));
  EXPECT_EQ(again.PageNo, refs[0].PageNo);
  EXPECT_EQ(again.Slot, 4);
  TORQBlobReference more = db.blobs().Write(0, Plain(Pattern(50, 10)));
  EXPECT_EQ(more.Slot, 5);
  db.Commit();
  EXPECT_EQ(db.blobs().Read(0, refs[0]).Stored, Pattern(100, 0));
  EXPECT_EQ(db.blobs().Read(0, refs[2]).Stored, Pattern(100, 2));
  EXPECT_EQ(db.blobs().Read(0, refs[3]).Stored, Pattern(100, 3));
  EXPECT_EQ(db.blobs().Read(0, again).Stored, Pattern(50, 9));
  EXPECT_EQ(db.blobs().Read(0, more).Stored, Pattern(50, 10));
  // 2 + 3 * 122 + 2 * 72 = 512 bytes in use.
  EXPECT_EQ(db.Used(refs[0].PageNo), 2 + 3 * (22 + 100) + 2 * (22 + 50));
  // A deleted slot and a slot that never existed both fail with 20171, whether read or deleted.
  EXPECT_EQ(NativeErrorOf([&] { db.blobs().Read(0, refs[1]); }), 20171);
  EXPECT_EQ(NativeErrorOf([&] { db.blobs().Read(0, {refs[0].PageNo, 77}); }), 20171);
  EXPECT_EQ(NativeErrorOf([&] { db.blobs().Delete(0, {refs[0].PageNo, 77}); }), 20171);

  // A value that does not fit the remaining room goes to a new page.
  TORQBlobReference big = db.blobs().Write(0, Plain(Pattern(3600, 11)));
  EXPECT_NE(big.PageNo, refs[0].PageNo);
  TORQBlobReference fits = db.blobs().Write(0, Plain(Pattern(400, 12)));
  EXPECT_EQ(fits.PageNo, refs[0].PageNo);
}

// Many shared pages filled one after the other: the search for room starts
// near the last pages, yet room freed on the first page is found again, and
// every value reads back.
TEST(BlobStorage, RoomFreedOnAnEarlySharedPageIsUsedAgain) {
  // Sixty 1000-byte values spread over more pages than the search looks back over. Deleting slot 1
  // frees 1022 bytes on the first page, and the next 1000-byte value must land there.
  BlobDatabase db;
  std::vector<TORQBlobReference> refs;
  for (int i = 0; i < 60; ++i) refs.push_back(db.blobs().Write(0, Plain(Pattern(1000, uint8_t(i)))));
  std::set<int32_t> pages;
  for (const auto& r : refs) pages.insert(r.PageNo);
  ASSERT_GT(pages.size(), 12u) << "more pages than a search looks back over";
  const int32_t first = refs[0].PageNo;
  db.blobs().Delete(0, refs[1]);
  const TORQBlobReference again = db.blobs().Write(0, Plain(Pattern(1000, 200)));
  EXPECT_EQ(again.PageNo, first);
  db.Commit();
  for (size_t i = 0; i < refs.size(); ++i) {
    if (i != 1) {
      EXPECT_EQ(db.blobs().Read(0, refs[i]).Stored, Pattern(1000, uint8_t(i))) << i;
    }
  }
  EXPECT_EQ(db.blobs().Read(0, again).Stored, Pattern(1000, 200));
}

TEST(BlobStorage, IdsCountUpFromTheBlobCount) {
  BlobDatabase db;
  TORQBlobReference a = db.blobs().Write(0, Plain("a"));
  TORQBlobReference b = db.blobs().Write(0, Plain("b"));
  db.blobs().Delete(0, a);
  // One BLOB left (id 1): the next id starts at 1, taken, so 2.
  TORQBlobReference c = db.blobs().Write(0, Plain("c"));
  EXPECT_EQ(b.Slot, 1);
  EXPECT_EQ(c.Slot, 2);
  EXPECT_EQ(db.blobs().Read(0, b).Stored, "b");
  EXPECT_EQ(db.blobs().Read(0, c).Stored, "c");
}

// s1 and s2 share one page, and the 20000-byte BLOB takes five pages. The set difference against
// before finds the large BLOB's pages.
TEST(BlobStorage, DeletingFreesPagesInTheMaps) {
  BlobDatabase db;
  TORQBlobReference s1 = db.blobs().Write(0, Plain(Pattern(10, 1)));
  TORQBlobReference s2 = db.blobs().Write(0, Plain(Pattern(10, 2)));
  db.Commit();
  const std::set<int32_t> before = UsedPages(db);
  TORQBlobReference large = db.blobs().Write(0, Plain(Pattern(20000, 3)));
  db.Commit();
  std::set<int32_t> largePages;
  for (int32_t p : UsedPages(db))
    if (!before.count(p)) largePages.insert(p);
  TORQBlobReference keep = db.blobs().Write(0, Plain(Pattern(5000, 4)));  // keeps the file from shrinking
  db.Commit();
  // 20000 bytes: 4024 + 4056 x 3 + 3808, the list after them on the last page.
  EXPECT_EQ(largePages.size(), 5u);

  db.blobs().Delete(0, s1);
  db.Commit();
  // The shared page stays used while s2 is still on it.
  EXPECT_TRUE(db.pm().FreeSpace().IsPageUsed(s2.PageNo));
  db.blobs().Delete(0, s2);
  db.blobs().Delete(0, large);
  db.Commit();
  // Once its last BLOB is gone, the shared page is freed and the index records 0 bytes used on it.
  EXPECT_FALSE(db.pm().FreeSpace().IsPageUsed(s2.PageNo));
  EXPECT_EQ(db.Used(s2.PageNo), 0);
  for (int32_t p : largePages) EXPECT_FALSE(db.pm().FreeSpace().IsPageUsed(p)) << p;
  EXPECT_TRUE(db.pm().FreeSpace().IsPageUsed(keep.PageNo));

  // Freed pages are taken again.
  TORQBlobReference again = db.blobs().Write(0, Plain(Pattern(10, 5)));
  db.Commit();
  // The new small value may take either the freed shared page or one of the freed large pages.
  EXPECT_TRUE(again.PageNo == s2.PageNo || largePages.count(again.PageNo));
}

// before is taken after committing the fresh database, so it includes the index's own pages. Every
// page used after DeleteAll must already have been used then.
TEST(BlobStorage, DeleteAllFreesEveryBlobPage) {
  BlobDatabase db;
  db.Commit();
  const std::set<int32_t> before = UsedPages(db);
  std::vector<TORQBlobReference> refs;
  for (size_t n : {10u, 5000u, 3000u, 2000u, 30000u, 1u}) refs.push_back(db.blobs().Write(0, Plain(Pattern(n, 1))));
  db.Commit();
  EXPECT_GT(UsedPages(db).size(), before.size() + 8);
  db.blobs().DeleteAll(0, refs);
  db.Commit();
  std::set<int32_t> left = UsedPages(db);
  // The index tree may keep its root; no BLOB page stays in use.
  for (int32_t p : left) EXPECT_TRUE(before.count(p)) << p;
  EXPECT_TRUE(db.IndexedPages().empty());
}

// WriteField stores the new reference through ref and clears Modified. Rewriting with 10 bytes
// moves the large value to a shared slot (0 or more), and the old large page is free after the
// commit. An empty value stores {-1, -1} and frees the shared page.
TEST(BlobStorage, WritingAFieldReplacesItsDataAndEmptyLeavesMinusOne) {
  BlobDatabase db;
  uint8_t ref[6];
  TORQBlobReference().Store(ref);
  TORQBlobCacheEntry& entry = db.blobs().NewCacheEntry();
  entry.Value = Plain(Pattern(9000, 1));
  entry.Modified = true;
  db.blobs().WriteField(0, ref, entry);
  EXPECT_FALSE(entry.Modified);
  TORQBlobReference first = TORQBlobReference::Load(ref);
  EXPECT_EQ(first.Slot, -1);
  entry.Value = Plain(Pattern(10, 2));
  db.blobs().WriteField(0, ref, entry);
  TORQBlobReference second = TORQBlobReference::Load(ref);
  EXPECT_GE(second.Slot, 0);
  db.Commit();
  EXPECT_FALSE(db.pm().FreeSpace().IsPageUsed(first.PageNo));
  entry.Value = TORQBlobValue();
  db.blobs().WriteField(0, ref, entry);
  db.Commit();
  EXPECT_EQ(TORQBlobReference::Load(ref), (TORQBlobReference{-1, -1}));
  EXPECT_FALSE(db.pm().FreeSpace().IsPageUsed(second.PageNo));

  // While the cache entry is still held, CheckCacheReleased fails with 20150; after
  // ReleaseCacheEntry it reports no error.
  EXPECT_EQ(NativeErrorOf([&] { db.blobs().CheckCacheReleased(); }), 20150);
  db.blobs().ReleaseCacheEntry(entry);
  EXPECT_EQ(NativeErrorOf([&] { db.blobs().CheckCacheReleased(); }), 0);
}

// 260 one-byte BLOBs fit on one shared page of 16224 bytes, so slot 255 exists there. After
// deleting slot 255, 259 BLOBs remain at 22 + 1 bytes each, plus the 2-byte count.
TEST(BlobStorage, Slot255IsReadAsLargeOrSmallByTheReferencedPage) {
  // Page size 16224 holds more than 255 one-byte BLOBs on one shared page.
  BlobDatabase db({}, 16224);
  std::vector<TORQBlobReference> refs;
  for (int i = 0; i < 260; ++i) refs.push_back(db.blobs().Write(0, Plain(std::string(1, static_cast<char>(i)))));
  ASSERT_EQ(refs[255].Slot, 255);
  ASSERT_EQ(refs[255].PageNo, refs[0].PageNo);
  const std::string largeBytes = Pattern(40000, 8);
  TORQBlobReference large = db.blobs().Write(0, Plain(largeBytes));
  db.Commit();
  EXPECT_EQ(db.blobs().Read(0, refs[255]).Stored, std::string(1, static_cast<char>(255)));
  // A large BLOB referenced with slot 255 reads as large.
  TORQBlobReference ambiguous{large.PageNo, 255};
  EXPECT_EQ(db.blobs().Read(0, ambiguous).Stored, largeBytes);
  db.blobs().Delete(0, ambiguous);
  db.blobs().Delete(0, refs[255]);
  db.Commit();
  EXPECT_FALSE(db.pm().FreeSpace().IsPageUsed(large.PageNo));
  EXPECT_EQ(db.Used(refs[0].PageNo), 2 + 259 * 23);
}

// Rolling back session 0 also undoes the in-file index's count for the page (used + 300 + 22 goes
// back to used). The next write lands on exactly the reference b had, and after Reopen the index
// lists only a's page.
TEST(BlobStorage, RollbackKeepsTheFilesPageIndexInStep) {
  BlobDatabase db;
  TORQBlobReference a = db.blobs().Write(0, Plain(Pattern(300, 1)));
  db.Commit();
  const uint16_t used = db.Used(a.PageNo);
  TORQBlobReference b = db.blobs().Write(0, Plain(Pattern(300, 2)));
  EXPECT_EQ(b.PageNo, a.PageNo);
  EXPECT_EQ(db.Used(a.PageNo), used + 322);
  db.pm().RollbackSession(0);
  EXPECT_EQ(db.Used(a.PageNo), used);
  TORQBlobReference c = db.blobs().Write(0, Plain(Pattern(300, 3)));
  db.Commit();
  EXPECT_EQ(c, b);  // the same place again
  db.Reopen();
  EXPECT_EQ(db.blobs().Read(0, a).Stored, Pattern(300, 1));
  EXPECT_EQ(db.blobs().Read(0, c).Stored, Pattern(300, 3));
  EXPECT_EQ(db.IndexedPages(), (std::map<int32_t, uint16_t>{{a.PageNo, static_cast<uint16_t>(used + 322)}}));
}

TEST(BlobStorage, Slot255FallsBackToTheSmallReadingWhenTheLargeOneFails) {
  BlobDatabase db({}, 16224);
  // The first two headers make the shared page look like a large BLOB's
  // first page: stored size 4096 and a page list of 2 read from them.
  TORQBlobValue first;
  first.UncompressedSize = 1;
  first.BlockCount = 0x10000000;
  TORQBlobValue second;
  second.UncompressedSize = 1;
  second.BlockCount = 0x20000;
  // Slots 0 to 256 fill one shared page; slot 255 holds the byte 255.
  std::vector<TORQBlobReference> refs{db.blobs().Write(0, first), db.blobs().Write(0, second)};
  for (int i = 2; i <= 256; ++i) refs.push_back(db.blobs().Write(0, Plain(std::string(1, static_cast<char>(i)))));
  db.Commit();
  ASSERT_EQ(refs[255].Slot, 255);
  EXPECT_TRUE(TORQLargeBlob(db.pm(), 0).LooksLikeFirstPage(refs[255].PageNo));
  EXPECT_EQ(db.blobs().Read(0, refs[255]).Stored, std::string(1, static_cast<char>(255)));
  db.blobs().Delete(0, refs[255]);
  db.Commit();
  // Neither reading works now: the error of the second one is reported.
  EXPECT_EQ(NativeErrorOf([&] { db.blobs().Read(0, refs[255]); }), 20171);
  // 256 & 0xFF is 0, so slot 256 holds a single zero byte.
  EXPECT_EQ(db.blobs().Read(0, refs[256]).Stored, std::string(1, static_cast<char>(256 & 0xFF)));
}

// 10000 bytes need 3 data pages (4024 + 4056 + 1920), so a page count of 50 contradicts the stored
// size. The edited bytes are written back and the file is reopened, so the page manager reads
// them.
TEST(BlobStorage, DamagedLargeBlobIsReportedNotRead) {
  BlobDatabase db;
  TORQBlobReference ref = db.blobs().Write(0, Plain(Pattern(10000, 1)));
  TORQBlobReference keep = db.blobs().Write(0, Plain(Pattern(10, 1)));
  db.Commit();
  auto f = db.File();
  test::WriteI32(f, db.DataAt(ref.PageNo) + 28, 50);  // page count contradicts the size
  test::WriteAll(db.path(), f);
  db.Reopen();
  EXPECT_EQ(NativeErrorOf([&] { db.blobs().Read(0, ref); }), 20248);
  // The damage is confined to one BLOB: the small BLOB still reads back.
  EXPECT_EQ(db.blobs().Read(0, keep).Stored, Pattern(10, 1));
}

}  // namespace
}  // namespace duz
