// Tables keep their record-page index in a page-index B-tree: it survives a
// reopen without a scan of the file, follows a rollback, drops emptied pages
// and is freed with the table; tables stored without one still open by scan.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "sqlengine/table/disk_table.h"
#include "sqlengine/orq_exception.h"
#include "sqlengine/storage/btree/btree_page_index.h"
#include "sqlengine/storage/disk_database_data.h"
#include "support/temp_dir.h"

namespace duz {
namespace {

// Uses a temporary file with 4096-byte pages and one connected session. Reopen disconnects, closes
// and opens again, so a test only sees what reached the file.
struct Db {
  test::TempDir dir;
  std::string path = dir / "t.fdb";
  TORQDiskDatabaseData data;
  int32_t session = -1;
  Db() {
    TORQDatabaseCreateParams p;
    p.PageSize = 4096;
    data.CreateDatabase(path, p);
    Open();
  }
  void Open() {
    data.OpenDatabase(path, {}, false, false, false);
    session = data.ConnectSession(false);
  }
  void Reopen() {
    data.DisconnectSession(session);
    data.CloseDatabase();
    Open();
  }
};

// One VARCHAR(98) field: 100-byte stored records, 40 to a 4096-byte page.
void CreateTable(Db& db) {
  TORQTableMetadata m;
  m.Fields.Add("S", aftString, 98);
  TORQDiskTable::Create(db.data, "T", m);
}

// Inserts n records holding "r0", "r1", ... and returns their ids in insert order, so ids[k] holds
// "r" + k.
std::vector<TORQRecordId> Fill(TORQDiskTable& t, int n) {
  std::vector<TORQRecordId> ids;
  for (int i = 0; i < n; ++i) {
    auto rec = t.NewRecord();
    TORQVariant v;
    v.SetAsString("r" + std::to_string(i));
    t.Layout().SetValue(rec.data(), 0, v);
    ids.push_back(t.Insert(rec.data()));
  }
  return ids;
}

using Entries = std::vector<std::pair<int32_t, uint16_t>>;

// Walks the index from FirstPage through NextPage until -1, pairing each page with its record
// count. Comparing two walks checks both the page order and the counts.
Entries EntriesOf(TORQRecordPageIndex& index, int32_t session) {
  Entries e;
  for (int32_t p = index.FirstPage(session); p != -1; p = index.NextPage(session, p))
    e.emplace_back(p, index.Count(session, p));
  return e;
}

// Opens the tree straight from its root page and runs its own structural check.
void ExpectTreeSound(Db& db, int32_t root) {
  TORQBTreeRecordPageIndex tree(db.data.Pages(), root);
  EXPECT_TRUE(tree.Check(db.session).Ok());
}

// Counts the writes a scan of the file would make to the index.
class WriteCountingIndex : public TORQRecordPageIndex {
 public:
  // Forwards every call to the wrapped index. Only Clear and SetCount bump Writes, so a table open
  // that rebuilt the index by scanning pages would show up as writes.
  explicit WriteCountingIndex(std::unique_ptr<TORQRecordPageIndex> inner) : inner_(std::move(inner)) {}
  // Static, so the instance made inside the factory lambda and the test read one shared count. It
  // is reset before the step being measured.
  static inline int Writes = 0;
  int32_t RootPageNo() const override { return inner_->RootPageNo(); }
  void Clear(int32_t s) override { ++Writes, inner_->Clear(s); }
  uint16_t Count(int32_t s, int32_t p) override { return inner_->Count(s, p); }
  void SetCount(int32_t s, int32_t p, uint16_t c) override { ++Writes, inner_->SetCount(s, p, c); }
  int32_t FirstPage(int32_t s) override { return inner_->FirstPage(s); }
  int32_t LastPage(int32_t s) override { return inner_->LastPage(s); }
  int32_t NextPage(int32_t s, int32_t p) override { return inner_->NextPage(s, p); }
  int32_t PriorPage(int32_t s, int32_t p) override { return inner_->PriorPage(s, p); }
  int32_t PageWithFreeSlot(int32_t s, int32_t c) override { return inner_->PageWithFreeSlot(s, c); }
  bool FindRecNo(int32_t s, int64_t r, int32_t& p, int32_t& i) override { return inner_->FindRecNo(s, r, p, i); }
  int64_t RecordsBefore(int32_t s, int32_t p) override { return inner_->RecordsBefore(s, p); }
  int64_t TotalRecords(int32_t s) override { return inner_->TotalRecords(s); }
  void Rollback(int32_t s) override { inner_->Rollback(s); }

 private:
  std::unique_ptr<TORQRecordPageIndex> inner_;
};

// Replaces the installed factory for one test and puts it back afterwards.
struct FactoryOverride {
  // Copies the factory on construction. The destructor puts it back even when a failed assertion
  // leaves the test early.
  TORQRecordPageIndexFactory saved = RecordPageIndexFactory();
  ~FactoryOverride() { RecordPageIndexFactory() = saved; }
};

TEST(BTreeRecordPageIndex, StoredRootIsUsedAfterReopenWithoutScan) {
  Db db;
  CreateTable(db);
  std::vector<TORQRecordId> ids;
  int32_t root = -1;
  Entries before;
  {
    TORQDiskTable t(db.data, db.session, "T");
    root = t.Metadata().RecordPageIndexRoot;
    ASSERT_GE(root, 0) << "a new table gets a persistent index";
    EXPECT_EQ(t.Records().PageIndex().RootPageNo(), root);
    // At 40 records a page, 150 records fill pages of 40, 40, 40 and 30.
    ids = Fill(t, 150);  // four record pages
    before = EntriesOf(t.Records().PageIndex(), db.session);
    t.Commit();
  }
  ASSERT_EQ(before.size(), 4u);
  db.Reopen();

  FactoryOverride guard;
  // The reopened table gets its index through this wrapper, which still calls the saved Open and
  // then only counts writes.
  RecordPageIndexFactory().Open = [open = guard.saved.Open](TORQPageManager& pages, int32_t r) {
    return std::make_unique<WriteCountingIndex>(open(pages, r));
  };
  WriteCountingIndex::Writes = 0;
  TORQDiskTable t(db.data, db.session, "T");
  EXPECT_EQ(WriteCountingIndex::Writes, 0) << "the index was rebuilt by a scan";
  EXPECT_EQ(t.Metadata().RecordPageIndexRoot, root);
  EXPECT_EQ(t.Records().PageIndex().RootPageNo(), root);
  EXPECT_EQ(EntriesOf(t.Records().PageIndex(), db.session), before);
  EXPECT_EQ(t.RecordCount(), 150);
  // Numbers 1, 40, 41, 80, 121 and 150 are first or last slots on their pages, so each page border
  // is crossed in both directions. The id for number n is ids[n - 1].
  for (int64_t n : {1, 40, 41, 80, 121, 150}) {
    const TORQRecordId& id = ids[static_cast<size_t>(n - 1)];
    EXPECT_EQ(t.Records().GetRecordByRecNo(db.session, n), id) << n;
    EXPECT_EQ(t.Records().GetRecNo(db.session, id), n) << n;
  }
  TORQNavigationRequest req;
  auto rec = t.NewRecord();
  req.Record = rec.data();
  // GoLast and then nmPrior check navigation from the end: the last record holds "r149" and the
  // one before it is ids[148].
  req.GoLast = true;
  ASSERT_EQ(t.Records().GetRecord(db.session, req), nrOk);
  EXPECT_EQ(req.Current, ids.back());
  EXPECT_EQ(t.Layout().GetValue(rec.data(), 0).AsString(), "r149");
  req.GoLast = false;
  req.Mode = nmPrior;
  ASSERT_EQ(t.Records().GetRecord(db.session, req), nrOk);
  EXPECT_EQ(req.Current, ids[148]);
  ExpectTreeSound(db, root);
}

TEST(BTreeRecordPageIndex, RollbackKeepsIndexMatchingThePages) {
  Db db;
  CreateTable(db);
  TORQDiskTable t(db.data, db.session, "T");
  // 50 committed records take one full page of 40 and 10 on a second page.
  const std::vector<TORQRecordId> kept = Fill(t, 50);
  t.Commit();
  const Entries committed = EntriesOf(t.Records().PageIndex(), db.session);
  t.InTransaction = true;
  // 120 new records add pages, and deleting kept[0..39] empties the first committed page. Rollback
  // must both drop the new entries and bring back the emptied one.
  Fill(t, 120);  // new pages listed inside the transaction
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(t.Delete(kept[static_cast<size_t>(i)]));  // a page emptied
  t.Rollback();
  t.InTransaction = false;
  EXPECT_EQ(EntriesOf(t.Records().PageIndex(), db.session), committed);
  EXPECT_EQ(t.RecordCount(), 50);
  EXPECT_EQ(t.Records().GetRecordByRecNo(db.session, 50), kept.back());
  ExpectTreeSound(db, t.Metadata().RecordPageIndexRoot);

  // The index written after the rollback equals what a scan of the pages finds.
  Fill(t, 30);
  t.Commit();
  const Entries written = EntriesOf(t.Records().PageIndex(), db.session);
  // Rebuilding from the pages must reproduce exactly the entries that the incremental updates
  // wrote.
  t.Records().RepairRecordPageIndex(db.session, "T");
  EXPECT_EQ(EntriesOf(t.Records().PageIndex(), db.session), written);
  // 50 kept records plus 30 inserted after the rollback gives 80.
  EXPECT_EQ(t.RecordCount(), 80);
}

TEST(BTreeRecordPageIndex, EmptiedPageLeavesTheIndexAndDropFreesTheTree) {
  Db db;
  CreateTable(db);
  int32_t root = -1, first = -1, second = -1;
  {
    TORQDiskTable t(db.data, db.session, "T");
    root = t.Metadata().RecordPageIndexRoot;
    // 80 records fill two pages exactly: ids[0..39] on the first page and ids[40..79] on the
    // second.
    const std::vector<TORQRecordId> ids = Fill(t, 80);
    first = ids[0].PageNo;
    second = ids[40].PageNo;
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(t.Delete(ids[static_cast<size_t>(i)]));
    t.Commit();
    // Once every record on the first page is deleted, its count reads 0 and record number 1 moves
    // to ids[40].
    EXPECT_EQ(t.Records().PageIndex().Count(db.session, first), 0);
    EXPECT_EQ(t.Records().GetRecordByRecNo(db.session, 1), ids[40]);
  }
  db.Reopen();
  {
    TORQDiskTable t(db.data, db.session, "T");
    // After reopening, only the second page is listed with 40 records, and the tree no longer
    // holds the first page at all.
    EXPECT_EQ(EntriesOf(t.Records().PageIndex(), db.session), (Entries{{second, 40}}));
    EXPECT_FALSE(TORQBTreeRecordPageIndex(db.data.Pages(), root).Find(db.session, first));
  }
  // The tree's root page stays allocated while the table exists. Drop frees it together with the
  // record pages.
  EXPECT_TRUE(db.data.Pages().FreeSpace().IsPageUsed(root));
  TORQDiskTable::Drop(db.data, "T");
  EXPECT_FALSE(db.data.Pages().FreeSpace().IsPageUsed(root));
  EXPECT_FALSE(db.data.Pages().FreeSpace().IsPageUsed(second));
}

// Counts the allocated pages from page 1 up to the file's page count, skipping page 0.
int UsedPages(Db& db) {
  int n = 0;
  for (int32_t p = 1; p < db.data.Pages().GetTotalPageCount(); ++p) n += db.data.Pages().FreeSpace().IsPageUsed(p);
  return n;
}

TEST(BTreeRecordPageIndex, FailedCreateLeavesNoIndexPage) {
  Db db;
  CreateTable(db);
  const int used = UsedPages(db);
  // The second Create with the same name throws. The used-page count must not change, so the
  // failed attempt leaves no allocated page behind.
  EXPECT_THROW(CreateTable(db), EORQException) << "the name is taken";
  EXPECT_EQ(UsedPages(db), used);
}

TEST(BTreeRecordPageIndex, TableStoredWithoutIndexStillOpensByScan) {
  Db db;
  {
    FactoryOverride guard;
    // A Create hook returning -1 gives the new table no stored root. The guard's scope closes
    // right after, so later opens use the normal factory.
    RecordPageIndexFactory().Create = [](TORQPageManager&, int32_t) { return -1; };
    CreateTable(db);
  }
  std::vector<TORQRecordId> ids;
  {
    TORQDiskTable t(db.data, db.session, "T");
    EXPECT_EQ(t.Metadata().RecordPageIndexRoot, -1);
    ids = Fill(t, 90);
    t.Commit();
  }
  db.Reopen();
  TORQDiskTable t(db.data, db.session, "T");
  // With no root, the table gets its counts by scanning the pages. Record numbers still resolve:
  // the last of 90 is ids.back(), and ids[45] is number 46.
  EXPECT_EQ(t.Records().PageIndex().RootPageNo(), -1);
  EXPECT_EQ(t.RecordCount(), 90);
  EXPECT_EQ(t.Records().GetRecordByRecNo(db.session, 90), ids.back());
  EXPECT_EQ(t.Records().GetRecNo(db.session, ids[45]), 46);
}

}  // namespace
}  // namespace duz
