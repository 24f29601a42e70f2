// Page indexes: page numbers with 16-bit counters, against a std::map.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "btree_fixture.h"
#include "sqlengine/storage/btree/btree_page_index.h"
#include "platform/byte_order.h"
#include "sqlengine/storage/page_types.h"

namespace duz::test {
namespace {

using PageIndex = BTreeDb;

TEST(PageKeyRef, ComparesPageNumbersAsSignedIntegers) {
  TORQPageKeyRef keys;
  EXPECT_EQ(keys.KeySize(), 4);
  EXPECT_EQ(keys.LeafValueSize(), 2u);
  uint8_t a[4], b[4];
  // A byte-wise compare would misorder these pairs. The lowest byte of 255 is 0xFF but that of 256
  // is 0x00, and -5 has its sign bit set.
  const std::pair<int32_t, int32_t> less[] = {{-5, 3}, {0, 1}, {255, 256}, {65535, 65536}, {-1, 0x7FFFFFFF}};
  for (auto [x, y] : less) {
    le::PutI32(a, x);
    le::PutI32(b, y);
    EXPECT_LT(keys.CompareKeys(a, b), 0) << x << " < " << y;
    EXPECT_GT(keys.CompareKeys(b, a), 0) << y << " > " << x;
    EXPECT_EQ(keys.CompareKeys(a, a), 0);
  }
}

TEST_F(PageIndex, MatchesAMapThroughRandomChanges) {
  TORQBTreeRecordPageIndex index(pm(), -1);
  // Before Create there is no root page, and FirstPage fails with 20110.
  EXPECT_EQ(NativeErrorOf([&] { index.FirstPage(kSession); }), 20110);
  index.Create(kSession);
  std::map<int32_t, uint16_t> model;
  std::mt19937 rng(5);
  for (int op = 0; op < 6000; ++op) {
    // Pages fall in 10..3009. Kinds 0-2 set a count and kind 3 adjusts a listed page. Kind 4
    // removes a listed page, and everything else, including kinds 3 and 4 on unlisted pages,
    // checks Find.
    const int32_t page = static_cast<int32_t>(rng() % 3000) + 10;
    const unsigned kind = rng() % 6;
    if (kind < 3) {
      const uint16_t count = static_cast<uint16_t>(rng() % 41);  // 0 removes the page
      index.SetCount(kSession, page, count);
      if (count == 0)
        model.erase(page);
      else
        model[page] = count;
    } else if (kind == 3 && model.count(page)) {
      // Counts from SetCount are 1..40. Stepping down only from 40 and up otherwise keeps each
      // count in 1..40, so AdjustCount never reaches 0.
      const int delta = model[page] < 40 ? 1 : -1;
      index.AdjustCount(kSession, page, delta);
      model[page] = static_cast<uint16_t>(model[page] + delta);
    } else if (kind == 4 && model.count(page)) {
      index.RemovePage(kSession, page);
      model.erase(page);
    } else {
      uint16_t count = 0;
      // Find reports whether the page is listed and, when it is, gives its count.
      EXPECT_EQ(index.Find(kSession, page, &count), model.count(page) == 1);
      if (model.count(page)) {
        EXPECT_EQ(count, model[page]);
      }
    }
    // Every 1000 operations, the changes are committed and the tree is checked for structure and
    // for an entry count equal to the model's size.
    if (op % 1000 == 999) {
      pm().CommitSession(kSession);
      const TORQBTreeCheckResult r = index.Check(kSession);
      ASSERT_TRUE(r.Ok()) << r.Problems.front();
      ASSERT_EQ(r.Entries, static_cast<int64_t>(model.size()));
    }
  }
  ASSERT_FALSE(model.empty());
  EXPECT_EQ(index.FirstPage(kSession), model.begin()->first);
  EXPECT_EQ(index.LastPage(kSession), model.rbegin()->first);
  int32_t page = index.FirstPage(kSession);
  int64_t total = 0;
  // NextPage must visit the listed pages in ascending order and return -1 after the last.
  for (auto [p, c] : model) {
    ASSERT_EQ(page, p);
    total += c;
    page = index.NextPage(kSession, page);
  }
  EXPECT_EQ(page, -1);
  EXPECT_EQ(index.PriorPage(kSession, model.rbegin()->first), std::prev(model.end(), 2)->first);
  EXPECT_EQ(index.PriorPage(kSession, model.begin()->first), -1);
  EXPECT_EQ(index.TotalRecords(kSession), total);
  // The expected result is the lowest-numbered page whose count is below 7, or -1 when there is
  // none.
  int32_t withSlot = -1;
  for (auto [p, c] : model)
    if (c < 7) {
      withSlot = p;
      break;
    }
  EXPECT_EQ(index.PageWithFreeSlot(kSession, 7), withSlot);
  // Page 5 is below the range 10..3009 used above, so it is never listed.
  EXPECT_EQ(NativeErrorOf([&] { index.AdjustCount(kSession, 5, 1); }), 20078) << "page 5 is not listed";
  EXPECT_EQ(NativeErrorOf([&] { index.RemovePage(kSession, 5); }), 20027);
}

TEST_F(PageIndex, EntriesAreFourKeyBytesAndACounter) {
  TORQBTreePageIndex index(pm(), -1);
  const int32_t root = index.Create(kSession);
  index.SetCount(kSession, 77, 4000);
  index.SetCount(kSession, 12, 100);
  // Setting a listed page again replaces its count rather than adding a second entry.
  index.SetCount(kSession, 12, 3900);  // overwrites
  pm().CommitSession(kSession);
  TORQPage* page = pm().GetPage(kSession, root, true, ptTableIndex);
  const uint8_t* d = page->Data();
  // The key size is 4 and the count is 2. Entries are six bytes, a 4-byte page number and a u16
  // counter, kept in page order, so 12 comes before 77.
  EXPECT_EQ(le::GetU16(d + 12), 4);
  EXPECT_EQ(le::GetU16(d + 14), 2);
  EXPECT_EQ(le::GetI32(d + 18), 12);
  EXPECT_EQ(le::GetU16(d + 22), 3900);
  EXPECT_EQ(le::GetI32(d + 24), 77);
  EXPECT_EQ(le::GetU16(d + 28), 4000);
  pm().ReleasePage(page);
  // Page 12, at 3900, is the only page below 4000, and no page is above 4000, so the second search
  // gives -1.
  EXPECT_EQ(index.FindPage(kSession, [](int32_t, uint16_t used) { return used < 4000; }), 12);
  EXPECT_EQ(index.FindPage(kSession, [](int32_t, uint16_t used) { return used > 4000; }), -1);
}

}  // namespace
}  // namespace duz::test
