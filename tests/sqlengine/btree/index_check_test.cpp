// The structural check reports damaged index pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "btree_fixture.h"
#include "sqlengine/storage/btree/btree_page.h"
#include "sqlengine/storage/page_types.h"

namespace duz::test {
namespace {

class IndexCheck : public BTreeDb {
 protected:
  // Applies a change to the raw page of the first leaf after the first one.
  void DamageSecondLeaf(TORQBTreeRecordIndex& index, const std::function<void(TORQBTreePage&)>& damage) {
    // The leaf reached by First is the first leaf, whose Next link leads to the second.
    TORQKeyPath path;
    ASSERT_TRUE(index.First(kSession, path));
    TORQPage* first = pm().GetPage(kSession, path.Leaf().PageNo, true, ptTableIndex);
    const int32_t second = TORQBTreePage(first, 6).Next();
    // The first leaf is released before the second is fetched, so only one page is held at a time.
    pm().ReleasePage(first);
    // A negative link means there is only one leaf, with no second one to damage.
    ASSERT_GE(second, 0);
    TORQPage* page = pm().GetPage(kSession, second, true, ptTableIndex);
    TORQBTreePage view(page, 6);
    damage(view);
    // Marks the page as changed before it is released, so the next Check sees the damage.
    page->Dirty = true;
    pm().ReleasePage(page);
  }
  static bool Mentions(const TORQBTreeCheckResult& r, const std::string& text) {
    return std::any_of(r.Problems.begin(), r.Problems.end(),
                       [&](const std::string& p) { return p.find(text) != std::string::npos; });
  }
};

TEST_F(IndexCheck, ReportsDamagedPages) {
  struct Case {
    const char* name;
    std::function<void(TORQBTreePage&)> damage;
    const char* expected;
  };
  // The cases make the leaf link to itself, swap the first two entries, set key 0's marker to 1
  // (NULL, which sorts below the separator above it), and overwrite the key-size field with 9
  // instead of 5.
  const Case cases[] = {
      {"broken leaf link", [](TORQBTreePage& p) { p.SetNext(p.PageNo()); }, "Invlaid leaf link"},
      {"entries swapped",
       [](TORQBTreePage& p) {
         std::vector<uint8_t> tmp(p.Entry(0), p.Entry(0) + p.EntrySize());
         std::memcpy(p.Entry(0), p.Entry(1), p.EntrySize());
         std::memcpy(p.Entry(1), tmp.data(), tmp.size());
       },
       "out of order"},
      {"key below the separator", [](TORQBTreePage& p) { p.Key(0)[0] = 1; /* NULL sorts first */ },
       "below its separator"},
      {"wrong key size", [](TORQBTreePage& p) { p.Page()->Data()[kBtKeySize] = 9; }, "key size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto index = NewIndex({IntField()});
    // 1000 entries of 11 bytes exceed the 367 that fit on one leaf, so the index has several
    // leaves.
    for (int i = 0; i < 1000; ++i) index->InsertKey(kSession, {Int(i)}, {1, static_cast<uint16_t>(i)});
    pm().CommitSession(kSession);
    ASSERT_TRUE(index->Check(kSession).Ok());
    DamageSecondLeaf(*index, c.damage);
    const TORQBTreeCheckResult r = index->Check(kSession);
    EXPECT_TRUE(Mentions(r, c.expected)) << (r.Problems.empty() ? "no problem reported" : r.Problems.front());
    // Rolling back undoes the damage before the next case builds a new index.
    pm().RollbackSession(kSession);
  }
}

}  // namespace
}  // namespace duz::test
