// Records in memory arrays answer like records in record pages: the same
// slots, the same page order and the same navigation results as the disk
// record manager after the same operations.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../storage/storage_fixture.h"
#include "sqlengine/table/disk_table.h"
#include "sqlengine/storage/disk_database_data.h"
#include "sqlengine/storage/temp/memory_record_manager.h"
#include "support/temp_dir.h"

namespace duz {
namespace {

using test::NativeErrorOf;

// One VARCHAR(98) field: a 100-byte record, 40 to a 4096-byte page.
TORQTableMetadata HundredByteTable() {
  // The single field is field 0, which Text reads back and Apply fills with "r" plus the record's
  // number.
  TORQTableMetadata m;
  m.Fields.Add("S", aftString, 98);
  return m;
}

// One step applied to both managers. Number is the key into diskIds_ and memIds_, so a delete must
// name a number that an earlier step inserted; otherwise map::at throws.
struct Op {
  bool Insert;  // else delete
  int Number;   // the record's number in insertion order
};

struct Case {
  const char* Name;
  std::vector<Op> Ops;
};

// Half-open range: InsertRange(0, 100) inserts numbers 0 to 99.
std::vector<Op> InsertRange(int from, int to) {
  std::vector<Op> ops;
  for (int i = from; i < to; ++i) ops.push_back({true, i});
  return ops;
}

// Concatenates the parts in the order given, so the inserts listed first run before the deletes
// that follow them.
std::vector<Op> Join(std::vector<std::vector<Op>> parts) {
  std::vector<Op> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Half-open range with a stride: DeleteWhere(0, 100, 3) deletes 0, 3, ..., 99, which is 34
// records, and leaves 66 of the 100.
std::vector<Op> DeleteWhere(int from, int to, int step) {
  std::vector<Op> ops;
  for (int i = from; i < to; i += step) ops.push_back({false, i});
  return ops;
}

// At 40 records a page, 100 inserts fill pages of 40, 40 and 20. 81 inserts put a single record,
// r80, on a third page, so deleting it leaves that page empty.
std::vector<Case> Cases() {
  return {
      {"empty table", {}},
      {"one record", InsertRange(0, 1)},
      {"three pages, every third deleted", Join({InsertRange(0, 100), DeleteWhere(0, 100, 3)})},
      // The middle page empties, is freed, and later inserts fill the free
      // slots of the first page before a page is added again.
      {"emptied middle page", Join({InsertRange(0, 120), DeleteWhere(40, 80, 1), DeleteWhere(0, 10, 1),
                                    InsertRange(120, 175)})},
      {"first and last records gone", Join({InsertRange(0, 81), DeleteWhere(0, 1, 1), DeleteWhere(80, 81, 1)})},
      {"everything deleted", Join({InsertRange(0, 45), DeleteWhere(0, 45, 1)})},
  };
}

// Field 0 of a record buffer as a string; comparing these strings shows the same record was
// delivered.
std::string Text(const TORQRecordLayout& layout, const uint8_t* record) { return layout.GetValue(record, 0).AsString(); }

// Runs every step on a disk table in a fresh database in a temporary directory and on a memory
// record manager sized from that table. It keeps the ids each side returned for each record
// number, and it keeps them after a delete so deleted ids can still be navigated from.
class Pair {
 public:
  // The database must be created and opened before a session connects, and the table must exist
  // before it is opened. The memory manager is built last because its record size and records per
  // page come from the disk table.
  Pair() {
    TORQDatabaseCreateParams p;
    p.PageSize = 4096;
    data_.CreateDatabase(path_, p);
    data_.OpenDatabase(path_, {}, false, false, false);
    session_ = data_.ConnectSession(false);
    TORQDiskTable::Create(data_, "T", HundredByteTable());
    disk_ = std::make_unique<TORQDiskTable>(data_, session_, "T");
    memory_ = std::make_unique<TORQMemoryRecordManager>(Layout().MemorySize(), disk_->Records().RecordsPerPage());
  }
  const TORQRecordLayout& Layout() const { return disk_->Layout(); }

  // The same record buffer goes to both managers, and the memory side writes its new id straight
  // into memIds_. An ASSERT failure returns only from Apply, not from the test.
  void Apply(const Op& op) {
    if (op.Insert) {
      auto rec = disk_->NewRecord();
      TORQVariant v;
      v.SetAsString("r" + std::to_string(op.Number));
      Layout().SetValue(rec.data(), 0, v);
      diskIds_[op.Number] = disk_->Insert(rec.data());
      ASSERT_TRUE(memory_->InsertRecord(0, rec.data(), memIds_[op.Number]));
    } else {
      // Deleted numbers stay in both maps, so later checks also cover ids of deleted records.
      ASSERT_TRUE(disk_->Delete(diskIds_.at(op.Number)));
      ASSERT_TRUE(memory_->DeleteRecord(0, memIds_.at(op.Number)));
    }
  }

  // Same slots, and page numbers that map one to one keeping their order.
  void ExpectSameIds() {
    // Maps each disk page to the memory page of the first record seen on it. Every later record on
    // that disk page must then report the same memory page.
    std::map<int32_t, int32_t> pageOf;
    for (const auto& [n, id] : diskIds_) {
      const TORQRecordId m = memIds_.at(n);
      EXPECT_EQ(m.Slot, id.Slot) << n;
      auto [it, fresh] = pageOf.emplace(id.PageNo, m.PageNo);
      EXPECT_EQ(it->second, m.PageNo) << n;
      (void)fresh;
    }
    // std::map walks disk pages in ascending order, so memory pages must rise strictly. This also
    // keeps two disk pages from sharing one memory page.
    int32_t last = -1;
    for (const auto& [disk, memory] : pageOf) {
      EXPECT_GT(memory, last) << "page order differs at disk page " << disk;
      last = memory;
    }
  }

  // Result and delivered record of one request on both managers.
  void ExpectSameAnswer(int mode, bool first, bool last, int start, const std::string& what) {
    // Both buffers match the layout's record size. Each request gets its own buffer so the two
    // delivered records can be compared.
    std::vector<uint8_t> a(static_cast<size_t>(Layout().MemorySize())), b(a.size());
    TORQNavigationRequest rd, rm;
    rd.Mode = rm.Mode = mode;
    rd.GoFirst = rm.GoFirst = first;
    rd.GoLast = rm.GoLast = last;
    // A negative start leaves Current as constructed. Otherwise each side starts from its own id
    // for that number, even when the record was deleted.
    if (start >= 0) {
      rd.Current = diskIds_.at(start);
      rm.Current = memIds_.at(start);
    }
    rd.Record = a.data();
    rm.Record = b.data();
    // The result codes must agree first. Record text and slot are compared only on nrOk, and page
    // numbers are left out because ExpectSameIds checks them through the mapping.
    const int resultDisk = disk_->Records().GetRecord(session_, rd);
    const int resultMemory = memory_->GetRecord(0, rm);
    ASSERT_EQ(resultMemory, resultDisk) << what;
    if (resultDisk == nrOk) {
      EXPECT_EQ(Text(Layout(), b.data()), Text(Layout(), a.data())) << what;
      EXPECT_EQ(rm.Current.Slot, rd.Current.Slot) << what;
    }
  }

  // Covers first, last, next and prior with no current record, then every mode from every record
  // ever inserted, including the raw mode value 7, whose result must also agree.
  void ExpectSameNavigation(const std::string& name) {
    ExpectSameAnswer(nmNext, true, false, -1, name + ": first");
    ExpectSameAnswer(nmPrior, false, true, -1, name + ": last");
    ExpectSameAnswer(nmNext, false, false, -1, name + ": next without a current record");
    ExpectSameAnswer(nmPrior, false, false, -1, name + ": prior without a current record");
    // From every record ever inserted, live or deleted.
    for (const auto& [n, id] : diskIds_)
      for (int mode : {int{nmCurrent}, int{nmNext}, int{nmPrior}, 7})
        ExpectSameAnswer(mode, false, false, n, name + ": mode " + std::to_string(mode) + " from r" + std::to_string(n));
    // Record numbers both ways.
    const int64_t count = disk_->RecordCount();
    // The counts must agree before record numbers are walked. The numbers run from 1 to count.
    ASSERT_EQ(memory_->RecordCount(), count) << name;
    std::vector<uint8_t> a(static_cast<size_t>(Layout().MemorySize())), b(a.size());
    // For each record number, both managers must deliver records with the same text, and GetRecNo
    // must map the memory id back to the same number.
    for (int64_t n = 1; n <= count; ++n) {
      const TORQRecordId d = disk_->Records().GetRecordByRecNo(session_, n);
      const TORQRecordId m = memory_->GetRecordByRecNo(n);
      disk_->Records().ReadRecord(session_, d, a.data());
      ASSERT_TRUE(memory_->ReadRecord(m, b.data()));
      EXPECT_EQ(Text(Layout(), b.data()), Text(Layout(), a.data())) << name << " recNo " << n;
      EXPECT_EQ(memory_->GetRecNo(m), n) << name;
    }
  }

 private:
  test::TempDir dir_;
  std::string path_ = dir_ / "nav.fdb";
  TORQDiskDatabaseData data_;
  int32_t session_ = -1;
  std::unique_ptr<TORQDiskTable> disk_;
  std::unique_ptr<TORQMemoryRecordManager> memory_;
  std::map<int, TORQRecordId> diskIds_, memIds_;
};

// Each case builds a new Pair, so no case sees records or ids from another.
TEST(MemoryRecordManager, AnswersLikeTheDiskRecordManager) {
  for (const Case& c : Cases()) {
    Pair pair;
    for (const Op& op : c.Ops) pair.Apply(op);
    pair.ExpectSameIds();
    pair.ExpectSameNavigation(c.Name);
  }
}

TEST(MemoryRecordManager, ErrorsAndEmptiedPages) {
  // Constructing with a record size of 0 raises native error 10011.
  EXPECT_EQ(NativeErrorOf([] { TORQMemoryRecordManager(0); }), 10011);

  // 8-byte records, 4 to a page: ten inserts fill pages 0 and 1 and put two records on page 2, so
  // the tenth id is page 2, slot 1.
  TORQMemoryRecordManager records(8, 4);
  std::vector<TORQRecordId> ids(10);
  const uint8_t rec[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (auto& id : ids) ASSERT_TRUE(records.InsertRecord(0, rec, id));
  EXPECT_EQ(ids[9], (TORQRecordId{2, 1}));
  // Record numbers run from 1 to 10 here, so both 11 and 0 are refused with 10019.
  EXPECT_EQ(NativeErrorOf([&] { records.GetRecordByRecNo(11); }), 10019);
  EXPECT_EQ(NativeErrorOf([&] { records.GetRecordByRecNo(0); }), 10019);
  // Page 1 empties and is freed; its number is the next one taken.
  for (int i = 4; i < 8; ++i) ASSERT_TRUE(records.DeleteRecord(0, ids[static_cast<size_t>(i)]));
  // A second delete of the same id, an update of it and GetRecNo on it all fail.
  EXPECT_FALSE(records.DeleteRecord(0, ids[4]));
  EXPECT_FALSE(records.UpdateRecord(0, rec, ids[4]));
  EXPECT_EQ(NativeErrorOf([&] { records.GetRecNo(ids[4]); }), 10019);
  // ids[8] is page 2, slot 0. With page 1 gone, only page 0's four records come before it, so its
  // number is 5.
  EXPECT_EQ(records.GetRecNo(ids[8]), 5);
  TORQRecordId id;
  // Page 2 has slots 0 and 1 taken, so inserts go to slots 2 and 3 first. The third insert needs a
  // page and reuses the freed number 1.
  ASSERT_TRUE(records.InsertRecord(0, rec, id));
  EXPECT_EQ(id, (TORQRecordId{2, 2})) << "a page with a free slot first";
  ASSERT_TRUE(records.InsertRecord(0, rec, id));
  ASSERT_TRUE(records.InsertRecord(0, rec, id));
  EXPECT_EQ(id, (TORQRecordId{1, 0})) << "then the freed page number";
  // EmptyTable raises ChangeCounter by exactly one and leaves nothing for GetRecord to find.
  const int32_t changes = records.ChangeCounter();
  records.EmptyTable(0);
  EXPECT_EQ(records.RecordCount(), 0);
  EXPECT_EQ(records.ChangeCounter(), changes + 1);
  TORQNavigationRequest req;
  req.GoFirst = true;
  EXPECT_EQ(records.GetRecord(0, req), nrEof);
}

TEST(MemoryRecordManager, TemporaryStoreSpillsRecordsToAFile) {
  std::string fileName;
  {
    // The raw pointer reaches the store after ownership moves into the manager. It stays valid
    // only while records lives.
    auto store = std::make_unique<TORQTemporarySlotStore>(16, 5, 12);
    TORQTemporarySlotStore* raw = store.get();
    TORQMemoryRecordManager records(16, 5, std::move(store));
    std::vector<TORQRecordId> ids;
    for (int i = 0; i < 40; ++i) {
      // resize pads each 7-character text with zero bytes to the 16-byte record size.
      std::string s = "rec" + std::to_string(1000 + i);
      s.resize(16);
      TORQRecordId id;
      ASSERT_TRUE(records.InsertRecord(0, reinterpret_cast<const uint8_t*>(s.data()), id));
      ids.push_back(id);
    }
    // A non-empty name shows the 40 records went partly to a file.
    fileName = raw->Records().TempFileName();
    ASSERT_FALSE(fileName.empty());
    // Records 10 to 14 go, leaving 35. A walk in order therefore reads rec1009 at index 9 and
    // rec1015 at index 10.
    for (int i = 10; i < 15; ++i) records.DeleteRecord(0, ids[static_cast<size_t>(i)]);
    std::string buf(16, '\0');
    TORQNavigationRequest req;
    req.GoFirst = true;
    req.Record = reinterpret_cast<uint8_t*>(buf.data());
    std::vector<std::string> seen;
    // The first call uses GoFirst. Each later call steps with nmNext from the Current that the
    // previous call left in req.
    for (int r = records.GetRecord(0, req); r == nrOk; r = records.GetRecord(0, req)) {
      seen.push_back(buf.substr(0, 7));
      req.GoFirst = false;
      req.Mode = nmNext;
    }
    ASSERT_EQ(seen.size(), 35u);
    EXPECT_EQ(seen[9], "rec1009");
    EXPECT_EQ(seen[10], "rec1015");
    EXPECT_EQ(seen.back(), "rec1039");
  }
  // Leaving the block destroys the manager and its store, and the file goes with them.
  EXPECT_FALSE(std::filesystem::exists(fileName));
}

}  // namespace
}  // namespace duz
