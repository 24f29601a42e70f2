// Indexes whose keys are all equal (thousands of records with one value) in
// every index kind, and unique keys on a column indexed by a 20-character
// prefix, through the table's writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "table_fixture.h"

namespace duz {
namespace {

using test::ErrorOf;
using test::IndexOrder;
using test::SetInt;
using test::SetText;
using test::TableDb;

// Every index sees one key value for all 3000 records. The order among equal keys must then follow
// record ids through inserts, deletes spread over the tree, updates and emptying.
TEST(TableEqualKeys, ThousandsOfEqualKeysStayInRecordIdOrderInEveryIndexKind) {
  TableDb db;
  TORQTableMetadata m;
  m.Fields.Add("S", aftString, 10);
  m.Fields.Add("A", aftInteger);
  m.Fields.Add("B", aftString, 5);
  m.Fields.Add("C", aftDouble);
  m.Fields.Add("N", aftInteger);
  TORQIndexOptions caseless;
  caseless.CaseInsensitive = true;
  // S is caseless, so the alternating "same" and "SAME" written below form a single equal key.
  m.Indexes.Add("BYS", "S", caseless, m.Fields);
  m.Indexes.Add("BYAB", "A;B", {}, m.Fields);
  TORQIndexOptions desc;
  desc.Descending = true;
  m.Indexes.Add("BYC", "C", desc, m.Fields);
  m.Indexes.Add("BYN", "N", {}, m.Fields);
  TORQDiskTable::Create(db.data, "E", m);
  TORQDiskTable t(db.data, db.session, "E");
  const std::vector<std::string> indexes{"BYS", "BYAB", "BYC", "BYN"};

  // Runs a batch inside a transaction and commits it as one unit, clearing InTransaction after the
  // commit.
  auto write = [&](const std::function<void()>& batch) {
    t.InTransaction = true;
    batch();
    t.Commit();
    t.InTransaction = false;
  };
  auto record = [&](double c) {
    auto rec = t.NewRecord();
    // n outlives each call, so consecutive records alternate: n = 1 gives "same", n = 2 gives
    // "SAME", and so on. Updates below continue the alternation.
    static int n = 0;
    SetText(t, rec, 0, ++n % 2 ? "same" : "SAME");
    SetInt(t, rec, 1, 7);
    SetText(t, rec, 2, "x");
    TORQVariant v;
    v.SetAsDouble(c);
    // Double values have no fixture helper, so this one goes through the layout directly.
    t.Layout().SetValue(rec.data(), 3, v);
    SetInt(t, rec, 4, 1);
    return rec;
  };
  std::vector<TORQRecordId> ids;
  write([&] {
    for (int i = 0; i < 3000; ++i) {
      auto rec = record(2.5);
      ids.push_back(t.Insert(rec.data()));
    }
  });
  // Equal keys are expected in record-id order, so the expectation is the sorted ids, whatever
  // order Insert returned them in.
  std::sort(ids.begin(), ids.end());
  for (const std::string& ix : indexes) {
    SCOPED_TRACE(ix);
    EXPECT_EQ(IndexOrder(t, ix), ids);
    const TORQBTreeCheckResult check = t.Indexes().Find(ix)->Check(db.session);
    EXPECT_TRUE(check.Ok());
    // A depth of at least 2 makes the later deletes and updates work among equal keys spread over
    // more than one page.
    EXPECT_GE(check.Depth, 2);
  }

  // Deletes in random order, from every leaf the equal keys spread over.
  std::mt19937 rng(7);
  std::vector<TORQRecordId> shuffled = ids;
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  // Keeps the first 1800 ids of the shuffle to delete, so 1200 records survive.
  shuffled.resize(1800);
  write([&] {
    for (const TORQRecordId& id : shuffled) ASSERT_TRUE(t.Delete(id));
  });
  // set_difference needs both ranges sorted; ids was sorted above.
  std::sort(shuffled.begin(), shuffled.end());
  std::vector<TORQRecordId> left;
  // left comes out sorted, which is the expected order in every index whose key stays unchanged.
  std::set_difference(ids.begin(), ids.end(), shuffled.begin(), shuffled.end(), std::back_inserter(left));

  // Every third survivor gets a smaller C: it moves behind the others in the
  // descending index and keeps its place elsewhere.
  std::vector<TORQRecordId> moved, stayed;
  write([&] {
    for (size_t i = 0; i < left.size(); ++i) {
      // i = 0, 3, 6 and so on are updated: 400 of the 1200 survivors.
      if (i % 3 != 0) {
        stayed.push_back(left[i]);
        continue;
      }
      auto rec = record(1.0);
      ASSERT_TRUE(t.Update(left[i], rec.data()));
      moved.push_back(left[i]);
    }
  });
  // In the descending BYC the records left at 2.5 come before those moved to 1.0. Each group is
  // already in id order because both are built by walking the sorted left.
  std::vector<TORQRecordId> byC = stayed;
  byC.insert(byC.end(), moved.begin(), moved.end());
  EXPECT_EQ(IndexOrder(t, "BYC"), byC);
  // Updated records get the same S up to case, the same A, B and N, so these indexes keep their
  // order.
  for (const char* ix : {"BYS", "BYAB", "BYN"}) EXPECT_EQ(IndexOrder(t, ix), left) << ix;
  for (const std::string& ix : indexes) EXPECT_TRUE(t.Indexes().Find(ix)->Check(db.session).Ok()) << ix;

  // Emptying must also clear every index.
  t.EmptyTable();
  for (const std::string& ix : indexes) EXPECT_TRUE(IndexOrder(t, ix).empty()) << ix;
}

// Values 20 characters or longer share one indexed prefix, so only the full column value can tell
// duplicates apart.
TEST(TableEqualKeys, UniqueKeysOnAPrefixColumnCompareFullValues) {
  TableDb db;
  TORQTableMetadata m;
  m.Fields.Add("L", aftString, 40);
  m.Fields.Add("N", aftInteger);
  TORQIndexOptions unique;
  unique.Unique = true;
  m.Indexes.Add("UL", "L", unique, m.Fields);
  TORQDiskTable::Create(db.data, "P", m);
  TORQDiskTable t(db.data, db.session, "P");
  // The column is indexed by its first 20 characters: 20 + 3 key bytes.
  ASSERT_EQ(t.Indexes().Find("UL")->Keys().PartSize(0), 23);

  // Exactly the 20 indexed characters: every value below shares the indexed part and differs only
  // after it.
  const std::string prefix = "abcdefghijklmnopqrst";
  auto record = [&](const std::string& l, int n) {
    auto rec = t.NewRecord();
    SetText(t, rec, 0, l);
    SetInt(t, rec, 1, n);
    return rec;
  };
  std::vector<TORQRecordId> ids;
  t.InTransaction = true;
  for (int i = 0; i < 400; ++i) {
    auto rec = record(prefix + "-" + std::to_string(i), i);
    ids.push_back(t.Insert(rec.data()));
  }
  t.Commit();
  t.InTransaction = false;
  // The bare prefix is the 401st record, inserted outside the transaction, and its whole value
  // fits in the prefix.
  auto plain = record(prefix, 1000);
  t.Insert(plain.data());

  struct Case {
    const char* what;
    std::string value;
    int updateOf;  // -1: insert
    int error;
  };
  // ids[i] holds prefix + "-i". Updating ids[4] to "-5" therefore clashes with ids[5]. Moving
  // ids[8] to "-3" passes only because the earlier case moved ids[3] to "-3x", so the order of the
  // cases matters. ids[9] keeps "-9" because its own entry is no clash.
  const Case cases[] = {
      {"insert of a full duplicate", prefix + "-7", -1, 30320},
      {"insert of the bare prefix again", prefix, -1, 30320},
      {"insert of a new suffix", prefix + "-new", -1, 0},
      {"update onto another record's value", prefix + "-5", 4, 30320},
      {"update of its own suffix", prefix + "-3x", 3, 0},
      {"update to its own value", prefix + "-9", 9, 0},
      {"update onto the value it left", prefix + "-3", 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t count = t.RecordCount();
    auto rec = record(c.value, 0);
    // A fatal ASSERT inside the lambda returns from the lambda only, and the test then checks the
    // error number.
    const int error = ErrorOf([&] {
      if (c.updateOf < 0)
        t.Insert(rec.data());
      else
        ASSERT_TRUE(t.Update(ids[static_cast<size_t>(c.updateOf)], rec.data()));
    }).first;
    EXPECT_EQ(error, c.error);
    // The count grows by one only for an insert that succeeds. Updates and refused inserts leave
    // it as it was.
    EXPECT_EQ(t.RecordCount(), count + (c.updateOf < 0 && c.error == 0 ? 1 : 0));
  }
  // One UL entry per record: 400 plus the bare prefix plus "-new" makes 402.
  EXPECT_EQ(static_cast<int64_t>(IndexOrder(t, "UL").size()), t.RecordCount());
  EXPECT_TRUE(t.Indexes().Find("UL")->Check(db.session).Ok());
}

}  // namespace
}  // namespace duz
