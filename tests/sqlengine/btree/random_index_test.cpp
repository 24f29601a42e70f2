// Thousands of random inserts, updates and deletes on three indexes of one
// table (case-insensitive string; integer + prefix string; descending integer
// with NULLs), committed or rolled back in batches, checked after every batch
// against ordered in-memory models.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <set>

#include "btree_fixture.h"

namespace duz::test {
namespace {

// One row as the three indexes see it; an empty D is indexed as NULL by Values.
struct Row {
  std::string S;
  int32_t A = 0;
  std::string T;
  std::optional<int32_t> D;
};

struct ModelEntry {
  // Filled by Entry through MakeKey and DecodeKey, so a long T is held cut to its stored prefix
  // and ties where the index ties.
  std::vector<TORQVariant> Key;  // as the index stores it (prefixes cut)
  TORQRecordId Rid;
};

// Orders by the index's own value-list comparison and breaks ties by record id, so iterating a
// model gives the exact sequence a First/Next walk of its index must produce.
struct ModelOrder {
  const TORQRecordKeyRef* Keys;
  bool operator()(const ModelEntry& x, const ModelEntry& y) const {
    const int c = Keys->CompareValueLists(x.Key, y.Key);
    return c != 0 ? c < 0 : x.Rid < y.Rid;
  }
};
using Model = std::multiset<ModelEntry, ModelOrder>;

struct Config {
  uint16_t PageSize;
  bool Encrypted;
};

class RandomIndexes : public BTreeDb, public ::testing::WithParamInterface<Config> {
 protected:
  void SetUp() override {
    // Encrypted configurations open the file with a password, plain ones with a
    // default-constructed one.
    OpenDb(GetParam().PageSize, GetParam().Encrypted ? TORQPassword{"secret", 0} : TORQPassword{});
    TORQIndexField d = IntField(true);
    d.Name = "D";
    // A wide key (19 entries per 4096-byte page) so that the trees grow to
    // three levels and merge nodes as well as leaves.
    indexes.push_back(NewIndex({StrField(200, true)}));
    // StrField takes a third argument of 20, and RandomRow's 20-character common text makes many T
    // values equal within their first 20 characters.
    indexes.push_back(NewIndex({IntField(), StrField(60, false, 20)}));
    indexes.push_back(NewIndex({d}));
    // Committing here makes the empty indexes the state that a rollback of the first batch returns
    // to.
    pm().CommitSession(kSession);
    // Each comparator keeps a pointer to Keys() of a heap-owned index; growing the vector of
    // unique_ptrs does not move those objects, so the pointers stay valid.
    for (auto& index : indexes) models.emplace_back(ModelOrder{&index->Keys()});
  }

  // Columns in index order; every position past 1 takes the D column, so index 2 gets a single
  // integer or NULL.
  static std::vector<TORQVariant> Values(const Row& r, size_t index) {
    switch (index) {
      case 0: return {Str(r.S)};
      case 1: return {Int(r.A), Str(r.T)};
      default: return {r.D ? Int(*r.D) : Null()};
    }
  }
  ModelEntry Entry(const Row& r, size_t index, TORQRecordId rid) {
    const TORQRecordKeyRef& keys = indexes[index]->Keys();
    return {keys.DecodeKey(keys.MakeKey(Values(r, index)).data()), rid};
  }
  // Index and model change together, and rows keeps the row so that Remove can rebuild the exact
  // keys it was inserted with.
  void Add(const Row& r, TORQRecordId rid) {
    for (size_t i = 0; i < indexes.size(); ++i) {
      indexes[i]->InsertKey(kSession, Values(r, i), rid);
      models[i].insert(Entry(r, i, rid));
    }
    rows[rid] = r;
  }
  void Remove(TORQRecordId rid) {
    // A copy, because the row is erased from rows at the end.
    const Row r = rows.at(rid);
    for (size_t i = 0; i < indexes.size(); ++i) {
      indexes[i]->DeleteKey(kSession, Values(r, i), rid);
      // With the record id as tie-break, find locates this one (key, record id) entry even among
      // many equal keys.
      auto it = models[i].find(Entry(r, i, rid));
      // A fatal failure here only leaves Remove; the batch loop stops at the HasFatalFailure check
      // after its next comparison.
      ASSERT_NE(it, models[i].end());
      models[i].erase(it);
    }
    rows.erase(rid);
  }

  Row RandomRow(std::mt19937& rng) {
    // Case variants and the empty string give the case-insensitive index many equal keys.
    static const char* words[] = {"abc", "ABC", "Abc", "abd", "b", "B", "zeta", "Zeta", "", "a-b", "ab"};
    const std::string common = "COMMONPREFIXOFTWENTY";
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Row r;
    r.S = words[pick(11)];
    if (pick(3) == 0) r.S += std::to_string(pick(10));
    r.A = pick(12);
    r.T = pick(2) ? common + std::to_string(pick(1000)) : std::string(words[pick(11)]);
    // One row in ten leaves D empty (NULL); the others take a value from -10 to 49.
    if (pick(10) != 0) r.D = pick(60) - 10;
    return r;
  }

  void ExpectMatchesModels(int batch) {
    for (size_t i = 0; i < indexes.size(); ++i) {
      SCOPED_TRACE("batch " + std::to_string(batch) + " index " + std::to_string(i));
      const TORQBTreeCheckResult r = indexes[i]->Check(kSession);
      // Each structural problem from Check is reported as a separate failure before the entry
      // count is compared.
      for (const std::string& p : r.Problems) ADD_FAILURE() << p;
      ASSERT_EQ(r.Entries, static_cast<int64_t>(models[i].size()));
      TORQKeyPath path;
      bool ok = indexes[i]->First(kSession, path);
      // Steps the index cursor in lockstep with the model's ordered entries, comparing record id
      // and key at each step.
      for (const ModelEntry& want : models[i]) {
        ASSERT_TRUE(ok);
        ASSERT_EQ(indexes[i]->RecordId(kSession, path), want.Rid);
        ASSERT_EQ(indexes[i]->Keys().CompareValueLists(indexes[i]->KeyValues(kSession, path), want.Key), 0);
        ok = indexes[i]->Next(kSession, path);
      }
      // The index must run out exactly when the model does.
      EXPECT_FALSE(ok);
    }
  }

  std::vector<std::unique_ptr<TORQBTreeRecordIndex>> indexes;
  std::vector<Model> models;
  std::map<TORQRecordId, Row> rows;
};

TEST_P(RandomIndexes, MatchModelsAfterEveryCommitAndRollback) {
  // The seed comes from the parameters, so each instantiation replays its own fixed sequence; for
  // example, 4096 encrypted gives 4097.
  std::mt19937 rng(GetParam().PageSize + (GetParam().Encrypted ? 1 : 0));
  int nextId = 0;
  int maxDepth = 0;
  const int batches = 80, perBatch = 80;
  for (int batch = 0; batch < batches; ++batch) {
    // Snapshots taken before the batch so that a rollback can restore the models as well as the
    // index files.
    const auto savedRows = rows;
    const auto savedModels = models;
    for (int op = 0; op < perBatch; ++op) {
      const unsigned kind = rng() % 4;
      // Kinds 0 and 1 insert, 2 deletes and 3 updates; an empty table always inserts.
      if (rows.empty() || kind < 2) {
        const int id = nextId++;
        // Thirteen slots per page from page 10, so id 27 becomes page 12, slot 1.
        Add(RandomRow(rng), {id / 13 + 10, static_cast<uint16_t>(id % 13)});
        continue;
      }
      auto it = rows.begin();
      std::advance(it, static_cast<long>(rng() % rows.size()));
      const TORQRecordId rid = it->first;
      Remove(rid);
      if (kind == 3) Add(RandomRow(rng), rid);  // an update keeps its record id
    }
    // About one batch in five is rolled back.
    if (rng() % 5 == 0) {
      pm().RollbackSession(kSession);
      rows = savedRows;
      models = savedModels;
    } else {
      pm().CommitSession(kSession);
    }
    ExpectMatchesModels(batch);
    if (HasFatalFailure()) return;
    // Only index 0, with its wide keys, is tracked for depth.
    maxDepth = std::max(maxDepth, indexes[0]->Check(kSession).Depth);
  }
  if (GetParam().PageSize == 4096) {
    EXPECT_GE(maxDepth, 3);
  }
  // Deleting everything leaves sound, empty trees.
  while (!rows.empty()) Remove(rows.begin()->first);
  pm().CommitSession(kSession);
  ExpectMatchesModels(batches);
}

INSTANTIATE_TEST_SUITE_P(PageSizes, RandomIndexes,
                         ::testing::Values(Config{4096, false}, Config{4096, true}, Config{16224, false},
                                           Config{16224, true}),
                         [](const ::testing::TestParamInfo<Config>& config) {
                           // Test names combine the page size and mode, for example "16224Plain".
                           return std::to_string(config.param.PageSize) +
                                  (config.param.Encrypted ? "Encrypted" : "Plain");
                         });

}  // namespace
}  // namespace duz::test
