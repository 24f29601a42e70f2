// Emptying and dropping a table give back every page its records, BLOBs and
// index entries took; an index added to a filled table is built from its
// records, and one the records violate is refused without a trace.
#include <gtest/gtest.h>

#include <memory>

#include "table_fixture.h"

namespace duz {
namespace {

using test::BlobOf;
using test::PseudoRandomBytes;
using test::ErrorOf;
using test::IndexOrder;
using test::SetBlob;
using test::SetInt;
using test::SetText;
using test::TableDb;

// K integer (primary), S varchar(40) (index), B blob, M memo.
TORQTableMetadata Filled() {
  TORQTableMetadata m;
  m.Fields.Add("K", aftInteger);
  m.Fields.Add("S", aftString, 40);
  m.Fields.Add("B", aftBlob);
  m.Fields.Add("M", aftMemo);
  TORQIndexOptions primary;
  primary.Primary = true;
  m.Indexes.Add("PK", "K", primary, m.Fields);
  m.Indexes.Add("BYS", "S", {}, m.Fields);
  return m;
}

// Enough records for multi-level index trees, with large BLOBs (own page
// lists) and small ones (shared pages).
void Fill(TORQDiskTable& t, int n) {
  t.InTransaction = true;
  for (int i = 0; i < n; ++i) {
    auto rec = t.NewRecord();
    SetInt(t, rec, 0, i);
    SetText(t, rec, 1, "value " + std::to_string(i % 97));
    if (i % 3 == 0) SetBlob(t, rec, 2, PseudoRandomBytes(i % 2 ? 9000 : 200, static_cast<uint32_t>(i)));
    if (i % 5 == 0) SetBlob(t, rec, 3, PseudoRandomBytes(static_cast<size_t>(30 + i), static_cast<uint32_t>(i)));
    t.Insert(rec.data());
  }
  t.Commit();
  t.InTransaction = false;
}

TEST(TableLifecycle, EmptyAndDropGiveEveryPageBack) {
  for (uint16_t pageSize : {4096, 16224}) {
    SCOPED_TRACE(pageSize);
    TableDb db(pageSize);
    const int beforeCreate = db.UsedPages();
    TORQDiskTable::Create(db.data, "T", Filled());
    {
      TORQDiskTable t(db.data, db.session, "T");
      const int created = db.UsedPages();
      Fill(t, 1500);
      ASSERT_GT(db.UsedPages(), created + 100);
      t.EmptyTable();
      EXPECT_EQ(db.UsedPages(), created);
      EXPECT_EQ(t.RecordCount(), 0);
      EXPECT_TRUE(IndexOrder(t, "PK").empty());
      EXPECT_TRUE(t.Indexes().Index(0).Check(db.session).Ok());
      // Still usable, then filled again for the drop.
      Fill(t, 800);
      EXPECT_EQ(IndexOrder(t, "PK").size(), 800u);
    }
    TORQDiskTable::Drop(db.data, "T");
    EXPECT_EQ(db.UsedPages(), beforeCreate);
  }
}

TEST(TableLifecycle, AddedIndexIsBuiltFromExistingRecords) {
  TableDb db;
  TORQDiskTable::Create(db.data, "T", Filled());
  auto table = std::make_unique<TORQDiskTable>(db.data, db.session, "T");
  Fill(*table, 600);
  TORQIndexDef byDesc;
  byDesc.Name = "BYSDESC";
  byDesc.Columns = {{"S", true, false, 20}, {"K", false, false, 20}};
  table->AddIndex(byDesc);
  const std::vector<TORQRecordId> order = IndexOrder(*table, "BYSDESC");
  ASSERT_EQ(order.size(), 600u);
  // S descending, then K ascending.
  std::vector<uint8_t> prev, cur;
  for (size_t i = 0; i < order.size(); ++i) {
    ASSERT_TRUE(table->Read(order[i], cur));
    if (i > 0) {
      const std::string ps = table->Layout().GetValue(prev.data(), 1).AsString();
      const std::string cs = table->Layout().GetValue(cur.data(), 1).AsString();
      ASSERT_TRUE(ps > cs || (ps == cs && table->Layout().GetValue(prev.data(), 0).AsInt32() <
                                              table->Layout().GetValue(cur.data(), 0).AsInt32()))
          << i;
    }
    prev = cur;
  }
  // Maintained from now on and kept in the metadata.
  auto rec = table->NewRecord();
  SetInt(*table, rec, 0, 100000);
  SetText(*table, rec, 1, "zzz");
  const TORQRecordId id = table->Insert(rec.data());
  EXPECT_EQ(IndexOrder(*table, "BYSDESC").front(), id);
  table.reset();
  db.Reopen();
  TORQDiskTable again(db.data, db.session, "T");
  ASSERT_NE(again.Indexes().Find("BYSDESC"), nullptr);
  EXPECT_EQ(IndexOrder(again, "BYSDESC").size(), 601u);
  EXPECT_TRUE(again.Indexes().Find("BYSDESC")->Check(db.session).Ok());
}

TEST(TableLifecycle, AddedIndexThatRecordsViolateLeavesNothingBehind) {
  TableDb db;
  TORQDiskTable::Create(db.data, "T", Filled());
  auto table = std::make_unique<TORQDiskTable>(db.data, db.session, "T");
  Fill(*table, 300);  // S repeats every 97 records
  const int used = db.UsedPages();
  TORQIndexDef unique;
  unique.Name = "USES";
  unique.Unique = true;
  unique.Columns = {{"S", false, false, 20}};
  const auto [error, message] = ErrorOf([&] { table->AddIndex(unique); });
  EXPECT_EQ(error, 30320);
  EXPECT_NE(message.find("Constraint unique 'C_Unique$S' violated. Duplicate found."), std::string::npos) << message;
  EXPECT_EQ(db.UsedPages(), used);
  EXPECT_EQ(table->Indexes().Find("USES"), nullptr);
  EXPECT_EQ(table->Metadata().Indexes.IndexOf("USES"), -1);
  EXPECT_EQ(table->Metadata().Constraints.IndexOf("C_Unique$S"), -1);
  // A name already taken.
  TORQIndexDef again;
  again.Name = "bys";
  again.Columns = {{"K", false, false, 20}};
  EXPECT_EQ(ErrorOf([&] { table->AddIndex(again); }).first, 20022);
  // Writes go on as before; the file holds no trace after reopening.
  auto rec = table->NewRecord();
  SetInt(*table, rec, 0, 5000);
  SetText(*table, rec, 1, "value 3");
  table->Insert(rec.data());
  table.reset();
  db.Reopen();
  TORQDiskTable reopened(db.data, db.session, "T");
  EXPECT_EQ(reopened.Metadata().Indexes.IndexOf("USES"), -1);
  EXPECT_EQ(reopened.RecordCount(), 301);
  EXPECT_EQ(IndexOrder(reopened, "BYS").size(), 301u);
}

}  // namespace
}  // namespace duz
