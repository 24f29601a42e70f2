// Random inserts, key changes and deletes through a cursor, checked after
// every step against a plain model of the table: the order of a
// non-unique index (equal keys by record id), record numbers, and where
// the cursor steps after its record was deleted or moved.
#include <map>
#include <random>

#include "session_fixture.h"

namespace duz {
namespace {

using test::IntValue;

struct Entry {
  int64_t Key;
  TORQRecordId Id;
  friend bool operator<(const Entry& a, const Entry& b) { return a.Key != b.Key ? a.Key < b.Key : a.Id < b.Id; }
};

void RunRandom(TORQLocalCursor& c, uint32_t seed) {
  std::mt19937 rng(seed);
  std::map<TORQRecordId, int64_t> model;
  std::vector<uint8_t> buf(static_cast<size_t>(c.RecordBufferSize()));
  auto ordered = [&] {
    std::vector<Entry> v;
    for (const auto& [id, k] : model) v.push_back({k, id});
    std::sort(v.begin(), v.end());
    return v;
  };
  c.SetIndexByName("ByK");
  for (int step = 0; step < 400; ++step) {
    SCOPED_TRACE(step);
    const int op = model.size() < 5 ? 0 : static_cast<int>(rng() % 3);
    if (op == 0) {
      c.InitRecordBuffer(buf.data());
      const int64_t k = rng() % 12;
      c.SetFieldValue(buf.data(), 0, IntValue(k));
      c.Post(buf.data(), nullptr, true);
      model[c.CurrentId()] = k;
      continue;
    }
    // Pick a record by its number in index order.
    const std::vector<Entry> before = ordered();
    const size_t pick = rng() % before.size();
    c.SetRecNo(static_cast<int64_t>(pick + 1));
    ASSERT_EQ(c.GetRecord(buf.data(), nmCurrent), nrOk);
    ASSERT_EQ(c.CurrentId(), before[pick].Id);
    if (op == 1) {
      c.PrepareEdit(buf.data());
      const int64_t k = rng() % 12;
      c.SetFieldValue(buf.data(), 0, IntValue(k));
      c.Post(buf.data(), nullptr, false);
      model[before[pick].Id] = k;
      // The cursor stays on the record at its new place.
      const std::vector<Entry> after = ordered();
      const auto at = std::find_if(after.begin(), after.end(), [&](const Entry& e) { return e.Id == before[pick].Id; });
      EXPECT_EQ(c.GetRecNo(), at - after.begin() + 1);
    } else {
      c.Delete(buf.data());
      model.erase(before[pick].Id);
      // Next and prior from a deleted record: its neighbours in the order.
      const bool forward = rng() % 2;
      const int r = c.GetRecord(buf.data(), forward ? nmNext : nmPrior);
      if (forward) {
        if (pick + 1 < before.size()) {
          ASSERT_EQ(r, nrOk);
          EXPECT_EQ(c.CurrentId(), before[pick + 1].Id);
        } else {
          EXPECT_EQ(r, nrEof);
        }
      } else {
        if (pick > 0) {
          ASSERT_EQ(r, nrOk);
          EXPECT_EQ(c.CurrentId(), before[pick - 1].Id);
        } else {
          EXPECT_EQ(r, nrBof);
        }
      }
    }
    if (step % 25 == 0) {
      const std::vector<Entry> expected = ordered();
      std::vector<TORQRecordId> ids;
      c.SetToBegin();
      while (c.GetRecord(buf.data(), nmNext) == nrOk) {
        ids.push_back(c.CurrentId());
        EXPECT_EQ(c.GetRecNo(), static_cast<int64_t>(ids.size()));
      }
      ASSERT_EQ(ids.size(), expected.size());
      for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], expected[i].Id) << i;
      EXPECT_EQ(c.GetRecordCount(), static_cast<int64_t>(expected.size()));
    }
  }
  c.FreeRecordBuffer(buf.data());
}

TORQTableMetadata KeyTable() {
  TORQTableMetadata m;
  m.Fields.Add("K", aftInteger);
  m.Fields.Add("Pad", aftString, 200);  // a few records per page
  m.Indexes.Add("ByK", "K", {}, m.Fields);
  return m;
}

TEST(CursorRandom, IndexOrderRecordNumbersAndStepsAfterChanges) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    {
      test::TempDir dir;
      const std::string path = dir / "r.fdb";
      TORQDiskDatabaseData().CreateDatabase(path, {});
      TORQLocalSession s(test::FileSettings(path));
      s.Connect();
      TORQCursorSettings cs;
      cs.TableName = "R";
      TORQLocalCursor c(s, cs);
      c.FieldDefs().Assign(KeyTable().Fields);
      c.IndexDefs().Assign(KeyTable().Indexes);
      c.CreateTable();
      c.OpenTable();
      RunRandom(c, seed);
      c.CloseTable();
      s.Disconnect();
      EXPECT_EQ(test::CheckFile(path), std::vector<std::string>{});
    }
    TORQSessionSettings m;
    m.DatabaseName = "MEMORY";
    TORQLocalSession s(m);
    s.Connect();
    TORQCursorSettings cs;
    cs.TableName = "R";
    cs.AllowCreate = true;
    TORQLocalCursor c(s, cs);
    c.FieldDefs().Assign(KeyTable().Fields);
    c.IndexDefs().Assign(KeyTable().Indexes);
    c.OpenTable();
    RunRandom(c, seed);
    c.CloseTable();
    c.DeleteTable();
  }
}

}  // namespace
}  // namespace duz
