// A disk table keeps its index trees and BLOB storage: roots allocated at
// creation, keys maintained by every write, unique and primary keys checked
// before anything is written, and a refused write leaving no trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "sqlengine/storage/btree/btree_page_index.h"
#include "table_fixture.h"

namespace duz {
namespace {

using test::BlobOf;
using test::PseudoRandomBytes;
using test::ErrorOf;
using test::IndexOrder;
using test::SetBlob;
using test::SetInt;
using test::SetNull;
using test::SetText;
using test::TableDb;

// ID integer (primary), NAME varchar(30) (unique, case-insensitive), QTY
// integer (plain index), DATA blob.
TORQTableMetadata PeopleTable(bool withBlob = true) {
  // Fields are placed by position: ID 0, NAME 1, QTY 2, DATA 3. Person and SetBlob write through
  // these numbers, and without the BLOB there are only three.
  TORQTableMetadata m;
  m.Fields.Add("ID", aftInteger);
  m.Fields.Add("NAME", aftString, 30);
  m.Fields.Add("QTY", aftInteger);
  if (withBlob) m.Fields.Add("DATA", aftBlob);
  TORQIndexOptions primary;
  primary.Primary = true;
  m.Indexes.Add("PK", "ID", primary, m.Fields);
  TORQIndexOptions unique;
  unique.Unique = true;
  unique.CaseInsensitive = true;
  m.Indexes.Add("BYNAME", "NAME", unique, m.Fields);
  m.Indexes.Add("BYQTY", "QTY", {}, m.Fields);
  return m;
}

// Sets fields 0 to 2 only; DATA keeps whatever NewRecord gave it.
std::vector<uint8_t> Person(TORQDiskTable& t, int id, const std::string& name, int qty) {
  auto rec = t.NewRecord();
  SetInt(t, rec, 0, id);
  SetText(t, rec, 1, name);
  SetInt(t, rec, 2, qty);
  return rec;
}

TEST(TableIndexes, CreationAllocatesEveryRootAndKeepsItInTheMetadata) {
  TableDb db;
  TORQDiskTable::Create(db.data, "P", PeopleTable());
  TORQDiskTable::Create(db.data, "Q", PeopleTable(false));
  db.Reopen();
  TORQDiskTable p(db.data, db.session, "P");
  TORQDiskTable q(db.data, db.session, "Q");
  // Collects the BLOB page-index root and every index root of both tables, to show each one is
  // allocated, readable and distinct.
  std::vector<int32_t> roots{p.Metadata().BlobPageIndexRoot};
  for (int i = 0; i < p.Metadata().Indexes.Count(); ++i) roots.push_back(p.Metadata().Indexes[i].RootPageNo);
  for (int i = 0; i < q.Metadata().Indexes.Count(); ++i) roots.push_back(q.Metadata().Indexes[i].RootPageNo);
  EXPECT_EQ(q.Metadata().BlobPageIndexRoot, -1) << "no BLOB field, no BLOB page index";
  EXPECT_EQ(q.Blobs(), nullptr);
  ASSERT_NE(p.Blobs(), nullptr);
  for (int32_t root : roots) {
    ASSERT_GT(root, 0);
    EXPECT_TRUE(db.data.Pages().FreeSpace().IsPageUsed(root));
    TORQPage* page = db.data.Pages().GetPage(db.session, root, true, 12);  // an index page
    // Each page is released straight after fetching, so no page stays held across the loop.
    db.data.Pages().ReleasePage(page);
  }
  // Once sorted, adjacent_find finds no equal neighbours only when no two roots share a page.
  std::sort(roots.begin(), roots.end());
  EXPECT_EQ(std::adjacent_find(roots.begin(), roots.end()), roots.end());
  EXPECT_EQ(p.Indexes().Count(), 3u);
}

TEST(TableIndexes, WritesKeepEveryIndexInKeyOrder) {
  TableDb db;
  TORQDiskTable::Create(db.data, "P", PeopleTable());
  auto table = std::make_unique<TORQDiskTable>(db.data, db.session, "P");
  TORQDiskTable& t = *table;
  std::vector<TORQRecordId> ids;
  // Mixed case, and BYNAME is caseless, so "Charlie" sorts between "bravo" and "delta".
  const char* names[] = {"delta", "alpha", "Charlie", "bravo", "echo"};
  for (int i = 0; i < 5; ++i) {
    auto rec = Person(t, 50 - i * 10, names[i], i % 2);
    ids.push_back(t.Insert(rec.data()));
  }
  // IDs 50 40 30 20 10; names d a C b e; qty 0 1 0 1 0.
  EXPECT_EQ(IndexOrder(t, "PK"), (std::vector<TORQRecordId>{ids[4], ids[3], ids[2], ids[1], ids[0]}));
  EXPECT_EQ(IndexOrder(t, "BYNAME"), (std::vector<TORQRecordId>{ids[1], ids[3], ids[2], ids[0], ids[4]}));
  // Equal QTY keys are listed in insertion order: the three 0s, then the two 1s.
  EXPECT_EQ(IndexOrder(t, "BYQTY"), (std::vector<TORQRecordId>{ids[0], ids[2], ids[4], ids[1], ids[3]}));

  // Renaming "alpha" to "foxtrot" moves it in BYNAME only; PK and BYQTY keep
  // their entries.
  auto rec = Person(t, 40, "foxtrot", 1);
  ASSERT_TRUE(t.Update(ids[1], rec.data()));
  // "foxtrot" sorts after "echo", so ids[1] moves to the end of BYNAME.
  EXPECT_EQ(IndexOrder(t, "BYNAME"), (std::vector<TORQRecordId>{ids[3], ids[2], ids[0], ids[4], ids[1]}));
  // A new ID moves the record in PK.
  rec = Person(t, 5, "foxtrot", 1);
  ASSERT_TRUE(t.Update(ids[1], rec.data()));
  // ID 5 is now the smallest, so ids[1] leads PK.
  EXPECT_EQ(IndexOrder(t, "PK"), (std::vector<TORQRecordId>{ids[1], ids[4], ids[3], ids[2], ids[0]}));
  ASSERT_TRUE(t.Delete(ids[2]));
  // ids[2] had QTY 0, so it leaves the group of 0s.
  EXPECT_EQ(IndexOrder(t, "BYQTY"), (std::vector<TORQRecordId>{ids[0], ids[4], ids[1], ids[3]}));

  // Kept in the file.
  const auto pk = IndexOrder(t, "PK"), byName = IndexOrder(t, "BYNAME"), byQty = IndexOrder(t, "BYQTY");
  // The table is destroyed before Reopen disconnects the session it was opened with.
  table.reset();
  db.Reopen();
  TORQDiskTable again(db.data, db.session, "P");
  EXPECT_EQ(IndexOrder(again, "PK"), pk);
  EXPECT_EQ(IndexOrder(again, "BYNAME"), byName);
  EXPECT_EQ(IndexOrder(again, "BYQTY"), byQty);
  for (size_t i = 0; i < again.Indexes().Count(); ++i) {
    const TORQBTreeCheckResult check = again.Indexes().Index(i).Check(db.session);
    EXPECT_TRUE(check.Ok()) << check.Problems.front();
    // Five inserts less one delete leaves 4 entries per tree.
    EXPECT_EQ(check.Entries, 4);
  }
}

// The state a refused write must leave untouched.
struct Snapshot {
  // The file's used pages, the record count, each index's order and the BLOB page index's pages
  // with their used values. The defaulted == compares all of them.
  int usedPages;
  int64_t records;
  std::vector<std::vector<TORQRecordId>> orders;
  std::map<int32_t, uint16_t> blobPages;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take(TableDb& db, TORQDiskTable& t) {
  Snapshot s{db.UsedPages(), t.RecordCount(), {}, {}};
  // Index orders are stored in a fixed order, so two snapshots compare element by element.
  for (const char* ix : {"PK", "BYNAME", "BYQTY"}) s.orders.push_back(IndexOrder(t, ix));
  TORQBTreePageIndex blobIndex(db.data.Pages(), t.Metadata().BlobPageIndexRoot);
  blobIndex.ForEach(db.session, [&](int32_t page, uint16_t used) { s.blobPages[page] = used; });
  return s;
}

TEST(TableIndexes, KeyViolationsAreRefusedAndLeaveNoTrace) {
  TableDb db;
  TORQDiskTable::Create(db.data, "P", PeopleTable());
  TORQDiskTable t(db.data, db.session, "P");
  std::vector<TORQRecordId> ids;
  for (int i = 0; i < 3; ++i) {
    auto rec = Person(t, i + 1, "name" + std::to_string(i), i);
    // The first record gets a 9000-byte BLOB and the others 300 bytes, seeded by i, so the check
    // at the end can regenerate the same bytes.
    SetBlob(t, rec, 3, PseudoRandomBytes(i == 0 ? 9000 : 300, static_cast<uint32_t>(i)));
    ids.push_back(t.Insert(rec.data()));
  }
  struct Case {
    const char* what;
    int id;  // NULL when 0
    const char* name;
    int updateOf;  // -1: insert
    int error;
    const char* message;
  };
  // Updates work as follows. "Update onto another primary key" gives ids[2] (ID 3) the ID 1 that
  // ids[0] holds. "Update onto another unique key" keeps ID 3 but uses "Name0", which is
  // caselessly equal to ids[0]'s "name0".
  const Case cases[] = {
      {"duplicate primary key", 2, "new", -1, 30319, "Primary Key constraint 'C_PK$ID' violated. Duplicate found."},
      {"null primary key", 0, "new", -1, 30330, "Constraint 'C_PK$ID' violated. Value in field 'ID' cannot be null"},
      {"unique key equal but for case", 9, "NAME1", -1, 30320,
       "Constraint unique 'C_Unique$NAME' violated. Duplicate found."},
      {"update onto another primary key", 1, "name2", 2, 30319,
       "Primary Key constraint 'C_PK$ID' violated. Duplicate found."},
      {"update onto another unique key", 3, "Name0", 2, 30320,
       "Constraint unique 'C_Unique$NAME' violated. Duplicate found."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Snapshot before = Take(db, t);
    auto rec = Person(t, c.id, c.name, 7);
    // SetInt first wrote 0; SetNull then marks the ID field null.
    if (c.id == 0) SetNull(t, rec, 0);
    // A large and a small BLOB that must not stay behind.
    SetBlob(t, rec, 3, PseudoRandomBytes(c.updateOf < 0 ? 20000 : 100, 99));
    const auto [error, message] = ErrorOf([&] {
      if (c.updateOf < 0)
        t.Insert(rec.data());
      else
        t.Update(ids[static_cast<size_t>(c.updateOf)], rec.data());
    });
    EXPECT_EQ(error, c.error);
    // The message is matched as a substring, so extra text around it is allowed.
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(Take(db, t), before);
  }
  // The stored records and their BLOBs are as they were.
  for (int i = 0; i < 3; ++i) {
    std::vector<uint8_t> rec;
    ASSERT_TRUE(t.Read(ids[static_cast<size_t>(i)], rec));
    EXPECT_EQ(t.Layout().GetValue(rec.data(), 1).AsString(), "name" + std::to_string(i));
    EXPECT_EQ(BlobOf(t, rec, 3), PseudoRandomBytes(i == 0 ? 9000 : 300, static_cast<uint32_t>(i)));
  }
  // Changing a record's own key only in case is no violation.
  auto rec = Person(t, 3, "NAME2", 2);
  // ids[2] already holds "name2". "NAME2" is an equal key, but it is the record's own.
  EXPECT_TRUE(t.Update(ids[2], rec.data()));
}

TEST(TableIndexes, ARefusedWriteKeepsTheTransactionAndARollbackTakesKeysAndBlobsBack) {
  TableDb db;
  TORQDiskTable::Create(db.data, "P", PeopleTable());
  TORQDiskTable t(db.data, db.session, "P");
  auto first = Person(t, 1, "one", 1);
  SetBlob(t, first, 3, PseudoRandomBytes(12000, 1));
  const TORQRecordId firstId = t.Insert(first.data());
  // Taken after one insert made outside any transaction.
  const Snapshot committed = Take(db, t);
  t.InTransaction = true;
  // Inserts IDs 2 to 39 with BLOBs of 600 to 11700 bytes, seeded by i. The second call below
  // rebuilds the same pending state.
  auto addPending = [&] {
    for (int i = 2; i < 40; ++i) {
      auto rec = Person(t, i, "n" + std::to_string(i), i);
      SetBlob(t, rec, 3, PseudoRandomBytes(static_cast<size_t>(i) * 300, static_cast<uint32_t>(i)));
      t.Insert(rec.data());
    }
  };
  addPending();
  const Snapshot pending = Take(db, t);
  // Must differ, or the later comparisons with pending and committed would prove nothing.
  EXPECT_NE(pending, committed);

  // Refused by the key check before anything is written: the other pending
  // writes of the transaction stay.
  auto dup = Person(t, 1, "other", 0);
  EXPECT_EQ(ErrorOf([&] { t.Insert(dup.data()); }).first, 30319);
  EXPECT_EQ(Take(db, t), pending);
  // ID 1 is firstId's own, but "N2" caselessly equals the pending, uncommitted "n2".
  auto clash = Person(t, 1, "N2", 1);
  EXPECT_EQ(ErrorOf([&] { t.Update(firstId, clash.data()); }).first, 30320);
  EXPECT_EQ(Take(db, t), pending);

  // Rolling the transaction back takes every pending record with its keys
  // and BLOBs.
  t.Rollback();
  EXPECT_EQ(Take(db, t), committed);

  // Committed, the pending writes are all there after a refused one.
  addPending();
  EXPECT_EQ(ErrorOf([&] { t.Insert(dup.data()); }).first, 30319);
  t.Commit();
  t.InTransaction = false;
  // Committing after the refused insert leaves exactly the pending state: the refusal took nothing
  // from the 38 pending records.
  EXPECT_EQ(Take(db, t), pending);
}

TEST(TableIndexes, BlobFieldsAreStoredReplacedAndFreed) {
  TableDb db;
  TORQDiskTable::Create(db.data, "P", PeopleTable());
  auto table = std::make_unique<TORQDiskTable>(db.data, db.session, "P");
  TORQDiskTable& t = *table;
  // Baseline taken with the table created but holding no records.
  const int empty = db.UsedPages();
  auto rec = Person(t, 1, "a", 1);
  SetBlob(t, rec, 3, PseudoRandomBytes(30000, 5));
  const TORQRecordId id = t.Insert(rec.data());
  std::vector<uint8_t> stored;
  ASSERT_TRUE(t.Read(id, stored));
  EXPECT_EQ(BlobOf(t, stored, 3), PseudoRandomBytes(30000, 5));

  // An update that leaves the BLOB alone keeps its reference.
  auto same = stored;
  SetInt(t, same, 2, 9);
  ASSERT_TRUE(t.Update(id, same.data()));
  std::vector<uint8_t> after;
  ASSERT_TRUE(t.Read(id, after));
  EXPECT_EQ(BlobOf(t, after, 3), PseudoRandomBytes(30000, 5));

  // Replaces the 30000-byte BLOB with a small one before the reload.
  SetBlob(t, after, 3, "small now");
  ASSERT_TRUE(t.Update(id, after.data()));
  table.reset();
  db.Reopen();
  TORQDiskTable again(db.data, db.session, "P");
  ASSERT_TRUE(again.Read(id, stored));
  EXPECT_EQ(BlobOf(again, stored, 3), "small now");
  ASSERT_TRUE(again.Delete(id));
  // Deleting the only record must give back its record, BLOB and index pages, down to the empty
  // baseline.
  EXPECT_EQ(db.UsedPages(), empty);
}

}  // namespace
}  // namespace duz
