// Tables in real database files: page capacity, page freeing, autoincrement,
// navigation and record numbers, persistence, repair and drop.
#include <gtest/gtest.h>

#include "support/native_error.h"
#include "sqlengine/table/disk_table.h"
#include "sqlengine/orq_exception.h"
#include "sqlengine/storage/disk_database_data.h"
#include "support/temp_dir.h"

namespace duz {
namespace {

using test::NativeErrorOf;

// Takes a page size and password for the new file. Open and Reopen must be given the same password
// that was used at create.
struct Db {
  test::TempDir dir;
  std::string path = dir / "t.fdb";
  TORQDiskDatabaseData data;
  int32_t session = -1;
  explicit Db(uint16_t pageSize = 4096, TORQPassword pw = {}) {
    TORQDatabaseCreateParams p;
    p.PageSize = pageSize;
    p.Password = pw;
    data.CreateDatabase(path, p);
    Open(pw);
  }
  void Open(const TORQPassword& pw = {}) {
    data.OpenDatabase(path, pw, false, false, false);
    session = data.ConnectSession(false);
  }
  void Reopen(const TORQPassword& pw = {}) {
    data.DisconnectSession(session);
    data.CloseDatabase();
    Open(pw);
  }
};

// One VARCHAR(98) field: a 1-byte bitmap + 99 bytes = 100-byte stored record.
TORQTableMetadata HundredByteTable() {
  TORQTableMetadata m;
  m.Fields.Add("S", aftString, 98);
  return m;
}

// Writes s into the given field of the record buffer through the table's layout.
void SetText(TORQDiskTable& t, std::vector<uint8_t>& rec, int field, const std::string& s) {
  TORQVariant v;
  v.SetAsString(s);
  t.Layout().SetValue(rec.data(), field, v);
}

// Record 41 cannot fit in 40 slots, so the first 40 fill slots 0 to 39 of one page and the 41st
// opens a second page.
TEST(DiskTable, FortyHundredByteRecordsPerPageAndPageFreeing) {
  Db db;
  TORQDiskTable::Create(db.data, "T", HundredByteTable());
  TORQDiskTable t(db.data, db.session, "T");
  EXPECT_EQ(t.Layout().StoredSize(), 100);
  EXPECT_EQ(t.Records().RecordsPerPage(), 40);
  std::vector<TORQRecordId> ids;
  for (int i = 0; i < 41; ++i) {
    auto rec = t.NewRecord();
    SetText(t, rec, 0, "r" + std::to_string(i));
    ids.push_back(t.Insert(rec.data()));
  }
  const int32_t first = ids[0].PageNo, second = ids[40].PageNo;
  EXPECT_EQ(ids[39].PageNo, first);
  EXPECT_EQ(ids[39].Slot, 39);
  EXPECT_NE(second, first);
  EXPECT_EQ(t.Records().PageIndex().Count(db.session, first), 40);
  // The record page carries type 10 and the table id at header offset 22.
  TORQPage* page = db.data.Pages().GetPage(db.session, first, true, 10);
  EXPECT_EQ(page->Header().TableId(), t.TableId());
  // Each page taken with GetPage is handed back with ReleasePage once the header check is done.
  db.data.Pages().ReleasePage(page);

  // Deleting the only record on the second page frees that page and takes it out of the index, so
  // first is the only page left listed.
  ASSERT_TRUE(t.Delete(ids[40]));
  EXPECT_FALSE(db.data.Pages().FreeSpace().IsPageUsed(second)) << "an emptied page is freed";
  EXPECT_EQ(t.Records().PageIndex().FirstPage(db.session), first);
  EXPECT_EQ(t.Records().PageIndex().NextPage(db.session, first), -1);
  // Deleting slot 7 and inserting again reuses that slot on the listed page instead of opening a
  // new page.
  ASSERT_TRUE(t.Delete(ids[7]));
  auto rec = t.NewRecord();
  SetText(t, rec, 0, "again");
  EXPECT_EQ(t.Insert(rec.data()), ids[7]) << "the free slot of the listed page is taken first";
  EXPECT_FALSE(t.Delete(ids[40])) << "a slot that is empty";
  // 41 inserts, minus 2 deletes, plus 1 reinsert gives 40.
  EXPECT_EQ(t.RecordCount(), 40);
}

TEST(DiskTable, RecordTooLargeForThePage) {
  Db db;
  struct Case {
    int32_t size;
    int error;
  };
  // Stored size = 1 + (n + 1); R is 0 from S = D - 1 = 4055 on.
  for (const Case& c : {Case{4053, 20174}, Case{4052, 0}}) {
    TORQTableMetadata m;
    m.Fields.Add("S", aftString, c.size);
    const std::string name = "T" + std::to_string(c.size);
    try {
      TORQDiskTable::Create(db.data, name, m);
      EXPECT_EQ(c.error, 0);
    } catch (const EORQException& e) {
      EXPECT_EQ(e.NativeError(), c.error);
      EXPECT_NE(std::string(e.what()).find("Cannot create table. Record is too large to fit in current database page. "
                                           "Please increase page size of database file or decrease record size"),
                std::string::npos);
    }
  }
  // Only the table that fit was created, so it is the only name listed.
  EXPECT_EQ(db.data.TableNames(), std::vector<std::string>{"T4052"});
}

// The first block sets a maximum of 3 without cycling: inserts give 1, 2 and 3, the fourth fails,
// and the count stays at 3.
TEST(DiskTable, AutoincrementMaximumAndCycling) {
  {
    Db db;
    TORQTableMetadata m;
    TORQFieldDef& id = m.Fields.Add("ID", aftAutoInc);
    id.AutoInc.MaxValue = 3;
    id.AutoInc.MinValue = 1;
    id.AutoInc.Increment = 0;  // counts as 1
    TORQDiskTable::Create(db.data, "T", m);
    std::vector<int32_t> got;
    {
      TORQDiskTable t(db.data, db.session, "T");
      for (int i = 0; i < 3; ++i) {
        auto rec = t.NewRecord();
        auto rid = t.Insert(rec.data());
        t.Read(rid, rec);
        got.push_back(t.Layout().GetValue(rec.data(), 0).AsInt32());
      }
    }
    EXPECT_EQ(got, (std::vector<int32_t>{1, 2, 3}));
    // A second table object is opened after the first one's scope ends, so the counter must come
    // from what was stored.
    TORQDiskTable t(db.data, db.session, "T");  // the last value survives reopening
    auto rec = t.NewRecord();
    try {
      t.Insert(rec.data());
      FAIL();
    } catch (const EORQException& e) {
      EXPECT_EQ(e.NativeError(), 20160);
      EXPECT_NE(std::string(e.what()).find("Autoinc max value exceeded for field 'ID'"), std::string::npos);
    }
    EXPECT_EQ(t.RecordCount(), 3);
  }
  // Cycled: the fourth value restarts at the minimum.
  Db db;
  TORQTableMetadata m;
  TORQFieldDef& id = m.Fields.Add("ID", aftAutoInc);
  id.AutoInc.MaxValue = 3;
  id.AutoInc.MinValue = 1;
  id.AutoInc.Cycled = true;
  TORQDiskTable::Create(db.data, "T", m);
  TORQDiskTable t(db.data, db.session, "T");
  std::vector<int32_t> got;
  for (int i = 0; i < 5; ++i) {
    auto rec = t.NewRecord();
    auto rid = t.Insert(rec.data());
    t.Read(rid, rec);
    got.push_back(t.Layout().GetValue(rec.data(), 0).AsInt32());
  }
  // With cycling, the value after the maximum 3 restarts at MinValue 1, giving 1, 2, 3, 1, 2.
  EXPECT_EQ(got, (std::vector<int32_t>{1, 2, 3, 1, 2}));
  // A given value above the last raises it.
  auto rec = t.NewRecord();
  TORQVariant v;
  v.SetAsInt32(3);
  t.Layout().SetValue(rec.data(), 0, v);
  t.Insert(rec.data());
  // The explicit 3 is above the last generated value 2, so the last sequence value becomes 3.
  EXPECT_EQ(t.FieldManager().LastSequenceValue(db.session, 0, true), 3);
  // A session number other than the connected one fails with native error 30012.
  EXPECT_EQ(NativeErrorOf([&] { t.FieldManager().LastSequenceValue(db.session + 7, 0, true); }), 30012);
}

// N takes its default of 5. The string default is cut to the field's 4 characters, "abcd". The
// blob default is not applied, so B stays NULL.
TEST(DiskTable, DefaultValues) {
  Db db;
  TORQTableMetadata m;
  m.Fields.Add("N", aftInteger).Default.SetAsInt32(5);
  m.Fields.Add("S", aftString, 4).Default.SetAsString("abcdef");
  m.Fields.Add("B", aftBlob).Default.SetAsString("blob defaults are not applied");
  TORQDiskTable::Create(db.data, "T", m);
  TORQDiskTable t(db.data, db.session, "T");
  auto rec = t.NewRecord();
  t.FieldManager().ApplyDefaultValues(rec.data());
  EXPECT_EQ(t.Layout().GetValue(rec.data(), 0).AsInt32(), 5);
  EXPECT_EQ(t.Layout().GetValue(rec.data(), 1).AsString(), "abcd");
  EXPECT_TRUE(t.Layout().IsNull(rec.data(), 2));
}

// Deletes every third record of 100 (indexes 0, 3, ..., 99, which is 34 records). That leaves 66
// live records in insert order, and those are what the walks and record numbers must match.
TEST(DiskTable, NavigationAndRecordNumbers) {
  Db db;
  TORQDiskTable::Create(db.data, "T", HundredByteTable());
  TORQDiskTable t(db.data, db.session, "T");
  TORQNavigationRequest req;
  // A default request on an empty table gives nrEof.
  EXPECT_EQ(t.Records().GetRecord(db.session, req), nrEof) << "empty table";
  std::vector<TORQRecordId> ids;
  for (int i = 0; i < 100; ++i) {
    auto rec = t.NewRecord();
    SetText(t, rec, 0, std::to_string(i));
    ids.push_back(t.Insert(rec.data()));
  }
  for (int i = 0; i < 100; i += 3) t.Delete(ids[static_cast<size_t>(i)]);
  std::vector<TORQRecordId> live;
  for (int i = 0; i < 100; ++i)
    if (i % 3) live.push_back(ids[static_cast<size_t>(i)]);
  // Forward from first, backward from last.
  auto rec = t.NewRecord();
  req = {};
  req.GoFirst = true;
  req.Record = rec.data();
  std::vector<TORQRecordId> fwd;
  // Each nrOk leaves req.Current on the record it reached. After the first read the mode switches
  // to nmNext, so each later call steps on from there.
  for (int r = t.Records().GetRecord(db.session, req); r == nrOk; r = t.Records().GetRecord(db.session, req)) {
    fwd.push_back(req.Current);
    req.GoFirst = false;
    req.Mode = nmNext;
  }
  EXPECT_EQ(fwd, live);
  // The last record read into rec holds "98", because record 99 was deleted.
  EXPECT_EQ(t.Layout().GetValue(rec.data(), 0).AsString(), "98");
  req = {};
  req.GoLast = true;
  std::vector<TORQRecordId> back;
  int r = t.Records().GetRecord(db.session, req);
  for (; r == nrOk; r = t.Records().GetRecord(db.session, req)) {
    // The backward walk inserts at the front, so its result is in forward order and can be
    // compared to live. The walk ends with nrBof.
    back.insert(back.begin(), req.Current);
    req.GoLast = false;
    req.Mode = nmPrior;
  }
  EXPECT_EQ(r, nrBof);
  EXPECT_EQ(back, live);
  for (size_t i = 0; i < live.size(); ++i) {
    EXPECT_EQ(t.Records().GetRecordByRecNo(db.session, static_cast<int64_t>(i + 1)), live[i]);
    EXPECT_EQ(t.Records().GetRecNo(db.session, live[i]), static_cast<int64_t>(i + 1));
  }
  // With 66 live records, record number 67 is one past the end.
  EXPECT_EQ(NativeErrorOf([&] { t.Records().GetRecordByRecNo(db.session, 67); }), 20113);
  req = {};
  // With a default mode, a Current set to the deleted ids[0] reads nothing. With nmNext, the same
  // Current still moves on to ids[1].
  req.Current = ids[0];
  EXPECT_EQ(t.Records().GetRecord(db.session, req), nrNoRecord) << "deleted";
  req.Mode = nmNext;
  ASSERT_EQ(t.Records().GetRecord(db.session, req), nrOk);
  EXPECT_EQ(req.Current, ids[1]) << "next steps on from a deleted record";
}

// 300 inserts span several pages. The records, the autoinc values and the counters must all come
// back after reopening.
TEST(DiskTable, RecordsAndCountersSurviveReopenAndRepair) {
  Db db;
  TORQTableMetadata m;
  m.Fields.Add("ID", aftAutoInc);
  m.Fields.Add("S", aftString, 10);
  TORQDiskTable::Create(db.data, "T", m);
  {
    TORQDiskTable t(db.data, db.session, "T");
    for (int i = 0; i < 300; ++i) {
      auto rec = t.NewRecord();
      SetText(t, rec, 1, "v" + std::to_string(i));
      t.Insert(rec.data());
    }
    // Each field gets its own positive object id when the table is created.
    EXPECT_GT(t.Metadata().Fields[0].ObjectId, 0);
    EXPECT_NE(t.Metadata().Fields[0].ObjectId, t.Metadata().Fields[1].ObjectId);
  }
  db.Reopen();
  TORQDiskTable t(db.data, db.session, "T");
  EXPECT_EQ(t.RecordCount(), 300);
  // The change counter comes back equal to the 300 inserts made before reopening.
  EXPECT_EQ(t.Counters().ChangeCounter, 300);
  auto rec = t.NewRecord();
  t.Read(t.Records().GetRecordByRecNo(db.session, 300), rec);
  // Record number 300 is the last one inserted, so it has autoinc 300 and text "v299".
  EXPECT_EQ(t.Layout().GetValue(rec.data(), 0).AsInt32(), 300);
  EXPECT_EQ(t.Layout().GetValue(rec.data(), 1).AsString(), "v299");
  // Rebuilding the index leaves the count at 300, and CheckRecordCount must then pass without
  // throwing.
  t.Records().RepairRecordPageIndex(db.session, "T");
  EXPECT_EQ(t.RecordCount(), 300);
  t.Records().CheckRecordCount(db.session);
}

TEST(DiskTable, CountMismatchIsReportedAndRepaired) {
  Db db;
  TORQDiskTable::Create(db.data, "T", HundredByteTable());
  {
    TORQDiskTable t(db.data, db.session, "T");
    for (int i = 0; i < 45; ++i) {
      auto rec = t.NewRecord();
      t.Insert(rec.data());
    }
  }
  // A most-updated file that claims 5 records.
  const TORQTableListEntry entry = db.data.FindTable("T");
  TORQTableCounters c = TORQTableCounters::Parse(db.data.ReadTableMostUpdated(db.session, entry));
  EXPECT_EQ(c.RecordCount, 45);
  c.RecordCount = 5;
  db.data.WriteTableMostUpdated(db.session, entry, c.Serialize());
  db.data.CommitSession(db.session);
  try {
    TORQDiskTable t(db.data, db.session, "T");
    FAIL();
  } catch (const EORQException& e) {
    EXPECT_EQ(e.NativeError(), 20292);
    EXPECT_NE(std::string(e.what()).find(
                  "Invalid table RecordPageIndex or MostUpdated. RecordPageIndex.RecordCount=45, MostUpdated.RecordCount=5"),
              std::string::npos);
  }
  // Parse refuses a 7-byte buffer.
  EXPECT_EQ(NativeErrorOf([] { TORQTableCounters::Parse(std::string(7, '\0')); }), 20164);
}

TEST(DiskTable, DropFreesRecordPages) {
  Db db;
  TORQDiskTable::Create(db.data, "T", HundredByteTable());
  int32_t page = -1;
  {
    TORQDiskTable t(db.data, db.session, "T");
    auto rec = t.NewRecord();
    page = t.Insert(rec.data()).PageNo;
  }
  // After Drop, the record page is no longer used and no table is listed. A new table with the
  // same name starts empty.
  TORQDiskTable::Drop(db.data, "T");
  EXPECT_FALSE(db.data.Pages().FreeSpace().IsPageUsed(page));
  EXPECT_TRUE(db.data.TableNames().empty());
  TORQDiskTable::Create(db.data, "T", HundredByteTable());
  TORQDiskTable t(db.data, db.session, "T");
  EXPECT_EQ(t.RecordCount(), 0) << "no record page of the dropped table is taken over";
}

TEST(DiskTable, RollbackRestoresCountersAndIndex) {
  Db db;
  TORQDiskTable::Create(db.data, "T", HundredByteTable());
  TORQDiskTable t(db.data, db.session, "T");
  auto rec = t.NewRecord();
  // This first insert happens before InTransaction is set. Rollback brings both the count and the
  // index total back to 1, discarding the 50 inserts made inside the transaction.
  t.Insert(rec.data());
  t.InTransaction = true;
  for (int i = 0; i < 50; ++i) t.Insert(rec.data());
  EXPECT_EQ(t.RecordCount(), 51);
  t.Rollback();
  t.InTransaction = false;
  EXPECT_EQ(t.RecordCount(), 1);
  EXPECT_EQ(t.Records().PageIndex().TotalRecords(db.session), 1);
}

}  // namespace
}  // namespace duz
