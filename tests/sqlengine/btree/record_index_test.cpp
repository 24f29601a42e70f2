// Record indexes: splits, equal keys over many pages, null and case order,
// merges on delete, prefix columns, unique checks and record numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "btree_fixture.h"

namespace duz::test {
namespace {

using RecordIndex = BTreeDb;

// Seven slots per page starting at page 1000, so i = 15 gives page 1002, slot 1; the tests expect
// ids from increasing i in that same order.
TORQRecordId Rid(int i) { return {1000 + i / 7, static_cast<uint16_t>(i % 7)}; }

TEST_F(RecordIndex, AscendingInsertsFillPagesToHalfAndSplitTheRootInPlace) {
  // Wide keys: 18 leaf entries (207 + 6 bytes) per 4096-byte page, 19 node
  // entries (207 + 4 bytes), so a few thousand keys make three levels.
  auto index = NewIndex({IntField(), StrField(200)});
  // Read before any insert, so the later check shows that root splits keep the root at the same
  // page number.
  const int32_t root = index->RootPageNo();
  const int n = 5000;
  for (int i = 0; i < n; ++i) index->InsertKey(kSession, {Int(i), Str("same")}, Rid(i));
  pm().CommitSession(kSession);
  EXPECT_EQ(index->RootPageNo(), root);
  const TORQBTreeCheckResult r = index->Check(kSession);
  ASSERT_TRUE(r.Ok()) << r.Problems.front();
  EXPECT_EQ(r.Entries, n);
  EXPECT_GE(r.Depth, 3);

  // Walk the leaves: every leaf but the last holds half of the entries that
  // overflowed it.
  const int capacity = (4096 - 40 - 18) / (index->Keys().KeySize() + 6);
  ASSERT_EQ(capacity, 18);
  TORQKeyPath path;
  ASSERT_TRUE(index->First(kSession, path));
  std::map<int32_t, int> perLeaf;
  std::vector<int32_t> order;
  int expect = 0;
  do {
    // perLeaf counts the entries on each leaf, and order records the leaves in the order the walk
    // first reaches them.
    if (perLeaf[path.Leaf().PageNo]++ == 0) order.push_back(path.Leaf().PageNo);
    // The keys come back as 0, 1, 2, ... in insertion order, which shows that every entry is
    // reached exactly once.
    EXPECT_EQ(index->KeyValues(kSession, path)[0].AsInt32(), expect++);
  } while (index->Next(kSession, path));
  EXPECT_EQ(expect, n);
  // Each leaf except the last keeps (18 + 1) / 2 = 9 entries, because splitting on an ascending
  // insert leaves the left half behind.
  for (size_t i = 0; i + 1 < order.size(); ++i) EXPECT_EQ(perLeaf[order[i]], (capacity + 1) / 2) << "leaf " << i;
}

// For each field layout, the key and the neighbours that sort just below (low) and above (high)
// it.
struct EqualKeyCase {
  const char* name;
  std::vector<TORQIndexField> fields;
  std::vector<TORQVariant> low, key, high;
};

// Descending cases swap the numeric order of low and high; in the null case low is itself NULL and
// high is -5.
std::vector<EqualKeyCase> EqualKeyCases() {
  const std::string longText(50, 'q');
  return {
      {"int", {IntField()}, {Int(1)}, {Int(5)}, {Int(9)}},
      {"descending int", {IntField(true)}, {Int(9)}, {Int(5)}, {Int(1)}},
      {"case-insensitive string", {StrField(20, true)}, {Str("aaa")}, {Str("Key")}, {Str("zzz")}},
      {"composite", {IntField(), StrField(10)}, {Int(5), Str("a")}, {Int(5), Str("m")}, {Int(5), Str("z")}},
      {"prefix", {StrField(60, false, 20)}, {Str("a")}, {Str(longText)}, {Str("r")}},
      {"null", {IntField()}, {Null()}, {Null()}, {Int(-5)}},
  };
}

TEST_F(RecordIndex, EqualKeysStayInRecordIdOrderInEveryIndexKind) {
  const int n = 3000;
  for (const EqualKeyCase& c : EqualKeyCases()) {
    SCOPED_TRACE(c.name);
    auto index = NewIndex(c.fields);
    std::vector<int> ids(n);
    for (int i = 0; i < n; ++i) ids[i] = i;
    // A fixed seed of 7 makes the shuffled insertion order repeatable, so equal keys do not arrive
    // in record-id order.
    std::shuffle(ids.begin(), ids.end(), std::mt19937(7));
    // Neighbouring keys below and above, also in the middle of the run.
    for (int i = 0; i < 50; ++i) {
      index->InsertKey(kSession, c.high, Rid(100000 + i));
      // Lows are skipped only when both low and key are NULL, because those would join the run of
      // equal keys and spoil the expected record ids.
      if (!c.low[0].IsNull() || c.key[0].IsNull() == false) index->InsertKey(kSession, c.low, Rid(200000 + i));
    }
    for (int id : ids) index->InsertKey(kSession, c.key, Rid(id));
    pm().CommitSession(kSession);
    // Repeats the condition from the insert loop, giving 50 or 0.
    const int lows = (!c.low[0].IsNull() || !c.key[0].IsNull()) ? 50 : 0;
    ExpectSound(*index, n + 50 + lows);

    // The search for the key lands on its smallest record id and the run
    // continues in record-id order across the leaves.
    TORQKeyPath path;
    // Lands on Rid(0) even though ids were inserted shuffled, so equal keys are kept sorted by
    // record id.
    ASSERT_TRUE(index->Find(kSession, c.key, false, path));
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(index->RecordId(kSession, path), Rid(i)) << i;
      ASSERT_TRUE(index->Next(kSession, path));
    }
    // After the run comes the first high neighbour, Rid(100000): highs sort after the key and
    // among themselves by record id.
    EXPECT_EQ(index->RecordId(kSession, path), Rid(100000));
    ASSERT_TRUE(index->FindLast(kSession, c.key, false, path));
    EXPECT_EQ(index->RecordId(kSession, path), Rid(n - 1));

    // Deleting exact (key, record id) entries among thousands of equals.
    for (int i = 0; i < n; i += 2) index->DeleteKey(kSession, c.key, Rid(ids[i]));
    pm().CommitSession(kSession);
    ExpectSound(*index, n / 2 + 50 + lows);
    std::vector<int> left(ids.begin(), ids.end());
    std::vector<int> kept;
    // The odd positions, sorted, are the order in which the run must now list them.
    for (int i = 1; i < n; i += 2) kept.push_back(ids[i]);
    std::sort(kept.begin(), kept.end());
    ASSERT_TRUE(index->Find(kSession, c.key, false, path));
    for (int id : kept) {
      ASSERT_EQ(index->RecordId(kSession, path), Rid(id));
      // Next's result is unchecked: after the last kept id it may step onto a high neighbour.
      index->Next(kSession, path);
    }
    // ids[0] was already deleted above, so deleting that entry again fails with native error
    // 20250.
    EXPECT_EQ(NativeErrorOf([&] { index->DeleteKey(kSession, c.key, Rid(ids[0])); }), 20250);
    // Each case works on its own index, which is dropped and committed before the next one.
    index->Drop(kSession);
    pm().CommitSession(kSession);
  }
}

TEST_F(RecordIndex, NullsSortFirstAscendingAndLastDescending) {
  for (bool descending : {false, true}) {
    auto index = NewIndex({IntField(descending)});
    index->InsertKey(kSession, {Int(3)}, Rid(1));
    index->InsertKey(kSession, {Null()}, Rid(2));
    index->InsertKey(kSession, {Int(-7)}, Rid(3));
    index->InsertKey(kSession, {Null()}, Rid(4));
    // Ascending: NULLs Rid(2), Rid(4) first, then -7 and 3; descending: 3, -7, then the NULLs,
    // with equal NULLs still in record-id order.
    const std::vector<TORQRecordId> want = descending ? std::vector<TORQRecordId>{Rid(1), Rid(3), Rid(2), Rid(4)}
                                                      : std::vector<TORQRecordId>{Rid(2), Rid(4), Rid(3), Rid(1)};
    EXPECT_EQ(Rids(*index), want) << (descending ? "descending" : "ascending");
  }
}

TEST_F(RecordIndex, CaseInsensitiveColumnsTreatAbcAndABCAsEqualKeys) {
  // The second argument true marks an index unique, as the unique-check test shows by contrasting
  // it with a plain index.
  auto ci = NewIndex({StrField(10, true)}, true);
  auto cs = NewIndex({StrField(10, false)}, true);
  for (auto* index : {ci.get(), cs.get()}) {
    index->InsertKey(kSession, {Str("ABC")}, Rid(2));
    index->InsertKey(kSession, {Str("abc")}, Rid(1));
    index->InsertKey(kSession, {Str("abd")}, Rid(0));
  }
  // Equal keys fall back to record ids.
  EXPECT_EQ(Rids(*ci), (std::vector<TORQRecordId>{Rid(1), Rid(2), Rid(0)}));
  TORQKeyPath path;
  ASSERT_TRUE(ci->Find(kSession, {Str("Abc")}, false, path));
  EXPECT_EQ(ci->RecordId(kSession, path), Rid(1));
  // "aBc" equals a stored key without regard to case, so the unique index refuses it; "abcd" is a
  // new key.
  EXPECT_FALSE(ci->KeyMayBeInserted(kSession, {Str("aBc")}));
  EXPECT_TRUE(ci->KeyMayBeInserted(kSession, {Str("abcd")}));
  // The case-sensitive index keeps them apart.
  EXPECT_TRUE(cs->KeyMayBeInserted(kSession, {Str("aBc")}));
  EXPECT_FALSE(cs->KeyMayBeInserted(kSession, {Str("abc")}));
  ASSERT_TRUE(cs->Find(kSession, {Str("ABC")}, false, path));
  EXPECT_EQ(cs->RecordId(kSession, path), Rid(2));
}

TEST_F(RecordIndex, WideStringKeysUseTheSameCaseRules) {
  TORQIndexField f = StrField(10, true);
  f.BaseType = bftWideVarchar;
  auto index = NewIndex({f}, true);
  auto wide = [](const std::u16string& s) {
    TORQVariant v(bftWideVarchar);
    v.SetAsWideString(s);
    return v;
  };
  index->InsertKey(kSession, {wide(u"b\u00e9")}, Rid(0));
  index->InsertKey(kSession, {wide(u"ABC")}, Rid(2));
  index->InsertKey(kSession, {wide(u"abc")}, Rid(1));
  index->InsertKey(kSession, {wide(u"abd")}, Rid(3));
  EXPECT_EQ(Rids(*index), (std::vector<TORQRecordId>{Rid(1), Rid(2), Rid(3), Rid(0)}));
  EXPECT_FALSE(index->KeyMayBeInserted(kSession, {wide(u"aBc")}));
  EXPECT_FALSE(index->KeyMayBeInserted(kSession, {wide(u"B\u00c9")}));
  // The last entry hands back its value with its original case.
  EXPECT_EQ(index->KeyValues(kSession, [&] {
    TORQKeyPath p;
    index->Last(kSession, p);
    return p;
  }())[0].AsWideString(), u"b\u00e9");
}

TEST_F(RecordIndex, DeletingEveryKeyMergesPagesBack) {
  auto index = NewIndex({IntField(), StrField(120)});
  const int n = 6000;
  std::vector<int> ids(n);
  for (int i = 0; i < n; ++i) ids[i] = i;
  std::mt19937 rng(11);
  std::shuffle(ids.begin(), ids.end(), rng);
  // The first column is id % 97, so about 62 records share each value and are told apart by the
  // second column.
  for (int id : ids) index->InsertKey(kSession, {Int(id % 97), Str("v" + std::to_string(id))}, Rid(id));
  pm().CommitSession(kSession);
  const TORQBTreeCheckResult full = index->Check(kSession);
  ASSERT_TRUE(full.Ok());
  EXPECT_GE(full.Depth, 3);
  std::shuffle(ids.begin(), ids.end(), rng);
  for (size_t i = 0; i < ids.size(); ++i) {
    index->DeleteKey(kSession, {Int(ids[i] % 97), Str("v" + std::to_string(ids[i]))}, Rid(ids[i]));
    if (i % 1000 == 999) {
      pm().CommitSession(kSession);
      // Checks every 1000 deletes; after i = 999, 5000 entries remain.
      ExpectSound(*index, n - static_cast<int64_t>(i) - 1);
    }
  }
  pm().CommitSession(kSession);
  const TORQBTreeCheckResult empty = index->Check(kSession);
  ASSERT_TRUE(empty.Ok()) << empty.Problems.front();
  EXPECT_EQ(empty.Entries, 0);
  // The height does not shrink when entries go: the empty tree keeps one page on each level.
  EXPECT_EQ(empty.Pages, empty.Depth) << "one page left per level";
  TORQKeyPath path;
  EXPECT_FALSE(index->First(kSession, path));
  // The empty operation turns the root back into a leaf.
  index->Empty(kSession);
  pm().CommitSession(kSession);
  const TORQBTreeCheckResult reset = index->Check(kSession);
  EXPECT_TRUE(reset.Ok());
  EXPECT_EQ(reset.Pages, 1);
  index->InsertKey(kSession, {Int(1), Str("x")}, Rid(1));
  EXPECT_EQ(Rids(*index), std::vector<TORQRecordId>{Rid(1)});
}

TEST_F(RecordIndex, PrefixColumnsDecideUniquenessOnFullValues) {
  // Unique, with texts that all share the same 20 leading characters.
  auto index = NewIndex({StrField(60, false, 20)}, true);
  const std::string common = "ABCDEFGHIJKLMNOPQRST";  // 20 characters
  std::map<TORQRecordId, std::string> records;
  for (int i = 0; i < 400; ++i) {
    const std::string text = common + "-" + std::to_string(i);
    // The callback supplies a stored record's full value, so the uniqueness check can compare past
    // the shared prefix.
    ASSERT_TRUE(index->KeyMayBeInserted(kSession, {Str(text)}, [&](TORQRecordId rid) {
      return std::vector<TORQVariant>{Str(records.at(rid))};
    })) << i;
    records[Rid(i)] = text;
    index->InsertKey(kSession, {Str(text)}, Rid(i));
  }
  pm().CommitSession(kSession);
  ExpectSound(*index, 400);
  const TORQIndexValuesOf fetch = [&](TORQRecordId rid) { return std::vector<TORQVariant>{Str(records.at(rid))}; };
  // Full values that already exist are refused even though every stored key is the same prefix.
  EXPECT_FALSE(index->KeyMayBeInserted(kSession, {Str(common + "-399")}, fetch));
  EXPECT_FALSE(index->KeyMayBeInserted(kSession, {Str(common + "-0")}, fetch));
  EXPECT_TRUE(index->KeyMayBeInserted(kSession, {Str(common + "-400")}, fetch));
  // Without the callback, an equal prefix alone is enough to refuse.
  EXPECT_FALSE(index->KeyMayBeInserted(kSession, {Str(common + "-400")})) << "equal prefixes without full values";
  // Keeping -5 as its own value is allowed; moving it to -6 clashes with record 6.
  EXPECT_TRUE(index->KeyMayBeUpdated(kSession, {Str(common + "-5")}, {Str(common + "-5")}, fetch));
  EXPECT_FALSE(index->KeyMayBeUpdated(kSession, {Str(common + "-5")}, {Str(common + "-6")}, fetch));
  // Every record sharing the prefix is a candidate of a search.
  TORQKeyPath path;
  // The search matches on the stored prefix only, so -123 lands on the first of all 400
  // candidates, Rid(0).
  ASSERT_TRUE(index->Find(kSession, {Str(common + "-123")}, false, path));
  EXPECT_EQ(index->RecordId(kSession, path), Rid(0));
  // The stored key is just the 20-character prefix.
  EXPECT_EQ(index->KeyValues(kSession, path)[0].AsString(), common);
}

TEST_F(RecordIndex, UniqueChecksOnlyBindUniqueAndPrimaryIndexes) {
  auto plain = NewIndex({IntField()});
  auto unique = NewIndex({IntField(), StrField(5)}, true);
  plain->InsertKey(kSession, {Int(1)}, Rid(1));
  unique->InsertKey(kSession, {Int(1), Str("a")}, Rid(1));
  EXPECT_TRUE(plain->KeyMayBeInserted(kSession, {Int(1)}));
  EXPECT_FALSE(unique->KeyMayBeInserted(kSession, {Int(1), Str("a")}));
  EXPECT_TRUE(unique->KeyMayBeInserted(kSession, {Int(1), Str("b")}));
  EXPECT_TRUE(unique->KeyMayBeInserted(kSession, {Int(0), Str("a")}));
  EXPECT_TRUE(unique->KeyMayBeUpdated(kSession, {Int(1), Str("a")}, {Int(1), Str("a")}));
  // The second list is the one checked against other entries: moving {2,a} to the existing {1,a}
  // is refused.
  EXPECT_FALSE(unique->KeyMayBeUpdated(kSession, {Int(2), Str("a")}, {Int(1), Str("a")}));
  // An index opened with root page number -1; a unique check on it fails with native error 20126.
  TORQBTreeRecordIndex noRoot(pm(), {IntField()}, -1, true);
  EXPECT_EQ(NativeErrorOf([&] { noRoot.KeyMayBeInserted(kSession, {Int(1)}); }), 20126);
}

TEST_F(RecordIndex, RecordNumbersFollowIndexOrderAndFilters) {
  auto index = NewIndex({IntField(true)});
  TORQKeyPath path;
  // Positioning by record number in an empty index fails with 20074.
  EXPECT_EQ(NativeErrorOf([&] { index->SetRecNo(kSession, 1, path); }), 20074);
  const int n = 1000;
  for (int i = 0; i < n; ++i) index->InsertKey(kSession, {Int(i)}, Rid(i));
  // Descending: record number r holds key n - r.
  for (int r : {1, 2, 367, 368, 999, 1000}) {
    index->SetRecNo(kSession, r, path);
    EXPECT_EQ(index->KeyValues(kSession, path)[0].AsInt32(), n - r);
    EXPECT_EQ(index->RecNo(kSession, path), r);
  }
  // One past the count fails with 20075.
  EXPECT_EQ(NativeErrorOf([&] { index->SetRecNo(kSession, n + 1, path); }), 20075);
  // Rid(i) has slot i % 7, so the filter keeps records whose i % 7 is even.
  const TORQRecordFilter even = [](TORQRecordId rid) { return rid.Slot % 2 == 0; };
  // With a filter, record numbers count only accepted entries, and RecNo with the same filter
  // gives the same number back.
  index->SetRecNo(kSession, 3, path, even);
  const TORQRecordId third = index->RecordId(kSession, path);
  EXPECT_TRUE(even(third));
  EXPECT_EQ(index->RecNo(kSession, path, even), 3);
  // RecordCount ignores filters and counts every entry.
  EXPECT_EQ(index->RecordCount(kSession), n);
}

TEST_F(RecordIndex, RollbackDiscardsIndexChanges) {
  auto index = NewIndex({IntField()});
  for (int i = 0; i < 100; ++i) index->InsertKey(kSession, {Int(i)}, Rid(i));
  pm().CommitSession(kSession);
  for (int i = 100; i < 2000; ++i) index->InsertKey(kSession, {Int(i)}, Rid(i));
  for (int i = 0; i < 50; ++i) index->DeleteKey(kSession, {Int(i)}, Rid(i));
  // The rollback undoes the 1900 uncommitted inserts as well as the deletes of committed keys
  // 0..49.
  pm().RollbackSession(kSession);
  ExpectSound(*index, 100);
  EXPECT_EQ(Rids(*index).front(), Rid(0));
}

}  // namespace
}  // namespace duz::test
