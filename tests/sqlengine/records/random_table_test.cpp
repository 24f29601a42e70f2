// Random inserts, updates and deletes against an in-memory model, checked
// after every commit and rollback and after reopening the file.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "sqlengine/table/disk_table.h"
#include "sqlengine/storage/disk_database_data.h"
#include "support/temp_dir.h"

namespace duz {
namespace {

// One run's settings: the page size given to CreateDatabase and whether the file has a password.
struct Config {
  uint16_t pageSize;
  bool encrypted;
};

class RandomTable : public ::testing::TestWithParam<Config> {};

using Model = std::map<TORQRecordId, std::vector<uint8_t>>;

// Starts from a new memory record, then gives each field a value with a chance of 5 in 6 and
// leaves the rest NULL. The switch goes by field index, so it must follow the field order created
// in the test: I, S, D, DT, B, W. The string is 0 to 30 copies of one letter, within S's size of
// 30. The wide string is 0 to 5 characters, within W's size of 5.
void RandomRecord(std::mt19937& rng, const TORQRecordLayout& l, std::vector<uint8_t>& rec) {
  rec = l.NewMemoryRecord();
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int f = 0; f < l.FieldCount(); ++f) {
    if (pick(6) == 0) continue;  // NULL
    TORQVariant v;
    switch (f) {
      case 0: v.SetAsInt32(static_cast<int32_t>(rng())); break;
      case 1: v.SetAsString(std::string(static_cast<size_t>(pick(31)), static_cast<char>('a' + pick(26)))); break;
      case 2: v.SetAsDouble(static_cast<double>(rng()) / 7.0); break;
      case 3: v.SetAsDate(1 + pick(800000)); break;
      case 4: v.SetAsBoolean(pick(2) == 1); break;
      default: v.SetAsWideString(std::u16string(static_cast<size_t>(pick(6)), static_cast<char16_t>(0x410 + pick(32))));
    }
    l.SetValue(rec.data(), f, v);
  }
}

// Walks the table from first to last and matches each record to the model in turn. The table's
// navigation order must therefore equal the ascending TORQRecordId order that std::map keeps.
// Record numbers are checked both ways on records 1, 38, 75 and every 37th after.
void Verify(TORQDiskTable& t, int32_t session, const Model& model) {
  ASSERT_EQ(t.RecordCount(), static_cast<int64_t>(model.size()));
  auto rec = t.NewRecord();
  TORQNavigationRequest req;
  req.GoFirst = true;
  req.Record = rec.data();
  auto it = model.begin();
  int64_t recNo = 0;
  for (int r = t.Records().GetRecord(session, req); r == nrOk; r = t.Records().GetRecord(session, req)) {
    ASSERT_NE(it, model.end());
    ASSERT_EQ(req.Current, it->first);
    ASSERT_TRUE(t.Layout().RecordsEqual(rec.data(), it->second.data()));
    ++recNo;
    if (recNo % 37 == 1) {
      ASSERT_EQ(t.Records().GetRecNo(session, req.Current), recNo);
      ASSERT_EQ(t.Records().GetRecordByRecNo(session, recNo), req.Current);
    }
    ++it;
    req.GoFirst = false;
    req.Mode = nmNext;
  }
  // The model must be used up, so the table cannot hold fewer records than the model.
  EXPECT_EQ(it, model.end());
  t.Records().CheckRecordCount(session);
}

TEST_P(RandomTable, MatchesModelAcrossCommits) {
  const Config c = GetParam();
  test::TempDir dir;
  const std::string path = dir / "r.fdb";
  TORQPassword pw;
  if (c.encrypted) pw = {"S3cret", 0};
  TORQDiskDatabaseData db;
  TORQDatabaseCreateParams p;
  p.PageSize = c.pageSize;
  p.Password = pw;
  db.CreateDatabase(path, p);
  db.OpenDatabase(path, pw, false, false, false);
  int32_t session = db.ConnectSession(false);
  TORQTableMetadata m;
  m.Fields.Add("I", aftInteger);
  m.Fields.Add("S", aftString, 30);
  m.Fields.Add("D", aftDouble);
  m.Fields.Add("DT", aftDate);
  m.Fields.Add("B", aftBoolean);
  m.Fields.Add("W", aftWideString, 5);
  TORQDiskTable::Create(db, "R", m);

  // The seed comes from the config, so a run always repeats the same operations while the four
  // configs differ.
  std::mt19937 rng(c.pageSize + (c.encrypted ? 1 : 0));
  Model model;
  {
    TORQDiskTable t(db, session, "R");
    t.InTransaction = true;
    Model committed = model;
    std::vector<uint8_t> rec;
    for (int op = 0; op < 3000; ++op) {
      // Kinds 0 to 4 insert (half the operations), 5 to 7 update and 8 to 9 delete. An empty model
      // always inserts, since there is no record to pick.
      const unsigned kind = rng() % 10;
      if (kind < 5 || model.empty()) {
        RandomRecord(rng, t.Layout(), rec);
        TORQRecordId id = t.Insert(rec.data());
        // A new id must not be the id of any live record.
        ASSERT_EQ(model.count(id), 0u);
        model[id] = rec;
      } else {
        auto it = model.begin();
        std::advance(it, static_cast<long>(rng() % model.size()));
        if (kind < 8) {
          RandomRecord(rng, t.Layout(), rec);
          ASSERT_TRUE(t.Update(it->first, rec.data()));
          it->second = rec;
        } else {
          ASSERT_TRUE(t.Delete(it->first));
          model.erase(it);
        }
      }
      // Every 97 operations (after op 96, 193 and so on) the transaction ends. One time in four it
      // rolls back and the model returns to the last committed copy; otherwise it commits and that
      // copy is renewed.
      if (op % 97 == 96) {
        if (rng() % 4 == 0) {
          t.Rollback();
          model = committed;
        } else {
          t.Commit();
          committed = model;
        }
        ASSERT_NO_FATAL_FAILURE(Verify(t, session, model));
      }
    }
    t.Commit();
    ASSERT_NO_FATAL_FAILURE(Verify(t, session, model));
  }
  // The table was destroyed at the end of the block above, before the session is disconnected and
  // the file closed.
  db.DisconnectSession(session);
  db.CloseDatabase();
  // Reopening shows that what reached the file is the committed state, which after the final
  // Commit equals the whole model.
  db.OpenDatabase(path, pw, false, false, false);
  session = db.ConnectSession(false);
  TORQDiskTable t(db, session, "R");
  Verify(t, session, model);
}

INSTANTIATE_TEST_SUITE_P(PageSizesAndCiphers, RandomTable,
                         ::testing::Values(Config{4096, false}, Config{4096, true}, Config{16224, false},
                                           Config{16224, true}));

}  // namespace
}  // namespace duz
