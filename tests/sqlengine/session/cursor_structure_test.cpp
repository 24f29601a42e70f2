// Table-level operations through a cursor: create, empty, rename and delete
// tables, add and delete indexes, rename fields and restructure a table
// with every row, its BLOBs and its indexes kept.
#include "session_fixture.h"

#include "support/pseudo_random_bytes.h"

namespace duz {
namespace {

using test::ErrorOf;
using test::IntValue;
using test::OpenTable;
using test::TextValue;

// Each test gets its own temporary directory and a new file holding the fixture's sample Params
// table.
class CursorStructure : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir / "st.fdb";
    test::CreateParamsFile(path, test::SomeParams());
  }
  test::TempDir dir;
  std::string path;
};

TEST_F(CursorStructure, CreateEmptyRenameAndDeleteTables) {
  TORQLocalSession s(test::FileSettings(path));
  s.Connect();
  TORQCursorSettings cs;
  cs.TableName = "Fresh";
  TORQLocalCursor c(s, cs);
  // K is autoincrement, so rows posted without it get 1, 2, 3 in insert order. ByT is a unique
  // index on T.
  c.FieldDefs().Add("K", aftAutoIncInteger);
  c.FieldDefs().Add("T", aftString, 12);
  TORQIndexOptions unique;
  unique.Unique = true;
  c.IndexDefs().Add("ByT", "T", unique, c.FieldDefs());
  c.CreateTable();
  c.OpenTable();
  std::vector<uint8_t> buf(static_cast<size_t>(c.RecordBufferSize()));
  for (const char* text : {"b", "a", "c"}) {
    c.InitRecordBuffer(buf.data());
    c.SetFieldValue(buf.data(), 1, TextValue(text));
    c.Post(buf.data(), nullptr, true);
  }
  // Reading by ByT gives a b c, so the keys come out 2 1 3, because 'b' was posted first.
  c.SetIndexByName("ByT");
  c.SetToBegin();
  std::vector<int64_t> keys;
  while (c.GetRecord(buf.data(), nmNext) == nrOk) keys.push_back(c.GetFieldValue(buf.data(), 0).AsInt64());
  EXPECT_EQ(keys, (std::vector<int64_t>{2, 1, 3}));  // autoincrement in insert order, read in T order

  // Table names compare without case: 'params' collides with Params (30451), and 'FRESH' is this
  // table itself (30452).
  EXPECT_EQ(ErrorOf([&] { c.RenameTable("params"); }).second, "Table params already exists - Native error: 30451");
  EXPECT_EQ(ErrorOf([&] { c.RenameTable("FRESH"); }).second,
            "Cannot rename table 'Fresh' into itself - Native error: 30452");
  // After a rename, the cursor stays open on the same rows under the new name.
  c.RenameTable("Renamed");
  EXPECT_TRUE(c.IsOpen());
  EXPECT_EQ(c.TableName(), "Renamed");
  EXPECT_TRUE(s.TableExists("Renamed"));
  EXPECT_FALSE(s.TableExists("Fresh"));
  EXPECT_EQ(c.GetRecordCount(), 3);
  // EmptyTable removes the rows but keeps the table. DeleteTable then removes the table and closes
  // the cursor.
  c.EmptyTable();
  EXPECT_EQ(c.GetRecordCount(), 0);
  c.DeleteTable();
  EXPECT_FALSE(c.IsOpen());
  EXPECT_FALSE(s.TableExists("Renamed"));
  // Once the table is gone, DeleteTable fails with 20132 and EmptyTable with 20133.
  EXPECT_EQ(ErrorOf([&] { c.DeleteTable(); }).second, "Table 'Renamed' not found - Native error: 20132");
  EXPECT_EQ(ErrorOf([&] { c.EmptyTable(); }).second, "Table 'Renamed' not found - Native error: 20133");
  s.Disconnect();
  // After all these table changes, CheckFile reports no messages.
  EXPECT_TRUE(test::CheckFile(path).empty());
}

TEST_F(CursorStructure, IndexesAddedAndDeleted) {
  {
    OpenTable t(test::FileSettings(path), "Params");
    TORQCursor& c = *t.Cursor;
    TORQIndexDefs defs;
    TORQIndexOptions desc;
    // A descending index on Value2 is added to the open table, which brings the index definitions
    // to three.
    desc.Descending = true;
    TORQIndexDef& byValue = defs.Add("ByValue", "Value2", desc, c.FieldDefs());
    c.AddIndex(byValue);
    EXPECT_EQ(c.IndexDefs().Count(), 3);
    c.SetIndexByName("ByValue");
    EXPECT_EQ(t.Ids(), (std::vector<int>{2, 3, 6, 1, 4, 5}));  // two three six one four five
    // Adding the same definition a second time fails with 20022.
    EXPECT_EQ(ErrorOf([&] { c.AddIndex(byValue); }).second,
              "Cannot create index 'ByValue'. Index already exists - Native error: 20022");
    // Index names match without case. Deleting the current index leaves the cursor with no index.
    c.DeleteIndex("byvalue");
    EXPECT_EQ(c.IndexDefs().IndexOf("ByValue"), -1);
    EXPECT_EQ(c.IndexName(), "");
    EXPECT_EQ(ErrorOf([&] { c.DeleteIndex("ByValue"); }).second,
              "Cannot delete index 'ByValue'. Index not found - Native error: 20021");
    // Without the primary index duplicate keys are accepted.
    c.DeleteAllIndexes();
    // No constraints remain either, so a second record with ID_Prm 1 posts, and the count goes
    // from 6 to 7.
    EXPECT_EQ(c.IndexDefs().Count(), 0);
    EXPECT_EQ(c.ConstraintDefs().Count(), 0);
    c.InitRecordBuffer(t.Buf());
    c.SetFieldValue(t.Buf(), 0, IntValue(1));
    c.Post(t.Buf(), nullptr, true);
    EXPECT_EQ(c.GetRecordCount(), 7);
  }
  EXPECT_TRUE(test::CheckFile(path).empty());
}

TEST_F(CursorStructure, RenameField) {
  OpenTable t(test::FileSettings(path), "Params");
  TORQCursor& c = *t.Cursor;
  // An unknown source field gives 30607. A new name that matches an existing field, case ignored,
  // gives 30608.
  EXPECT_EQ(ErrorOf([&] { c.RenameField("Nope", "X"); }).second, "Field 'Nope' not found - Native error: 30607");
  EXPECT_EQ(ErrorOf([&] { c.RenameField("Name", "value2"); }).second,
            "Cannot rename field 'Name'. Field 'value2' already exists - Native error: 30608");
  // The source name matches without case, and the renamed field keeps its place at visible index
  // 1.
  c.RenameField("name", "Label");
  EXPECT_EQ(c.VisibleFieldDefs()[1].Name, "Label");
  c.SetIndexByName("ByName");  // the index follows the field
  EXPECT_EQ(t.Ids(), (std::vector<int>{1, 2, 4, 5, 3, 6}));
  // Filters must use the field's new name.
  c.SetFilter("Label = 'beta'", {});
  EXPECT_EQ(c.GetRecordCount(), 1);
  c.ClearFilter();
  // The cursor is destroyed and the session disconnected before the file is checked.
  t.Cursor.reset();
  t.Session->Disconnect();
  EXPECT_TRUE(test::CheckFile(path).empty());
}

TEST_F(CursorStructure, RestructureKeepsRowsBlobsAndIndexes) {
  // Enough rows for several record pages, large and small BLOBs.
  std::vector<test::ParamRow> rows;
  // Each of the 400 rows stores i * 3 as text in Value2. Every fourth row has a BLOB: 9000 bytes
  // when i is a multiple of 8, otherwise 300.
  for (int i = 0; i < 400; ++i)
    rows.push_back({i, "name " + std::to_string(i % 37), std::to_string(i * 3),
                    i % 4 ? "" : test::PseudoRandomBytes(i % 8 ? 300 : 9000, static_cast<uint32_t>(i))});
  const std::string big = dir / "big.fdb";
  test::CreateParamsFile(big, rows);
  // The same restructure runs twice, once on a memory copy of the table and once on the disk table
  // itself.
  for (const char* dbName : {"MEMORY", "EXDB"}) {
    SCOPED_TRACE(dbName);
    TORQSessionSettings settings = test::FileSettings(big);
    std::unique_ptr<OpenTable> t;
    // The memory session takes the disk settings with the database name swapped. Copy gets the
    // source's field and index definitions, then each row is copied field by field.
    if (std::string(dbName) == "MEMORY") {
      // The same rows copied into a memory table first.
      settings.DatabaseName = "MEMORY";
      OpenTable source(test::FileSettings(big), "Params");
      TORQCursorSettings cs;
      cs.AllowCreate = true;
      cs.TableName = "Copy";
      TORQLocalSession mem(settings);
      mem.Connect();
      TORQLocalCursor copy(mem, cs);
      copy.FieldDefs().Assign(source.Cursor->FieldDefs());
      copy.IndexDefs().Assign(source.Cursor->IndexDefs());
      copy.OpenTable();
      std::vector<uint8_t> buf = copy.NewRecordBuffer();
      source.Cursor->SetToBegin();
      while (source.Cursor->GetRecord(source.Buf(), nmNext) == nrOk) {
        copy.InitRecordBuffer(buf.data());
        for (int f = 0; f < 5; ++f) copy.CopyFieldValue(buf.data(), f, *source.Cursor, source.Buf(), f);
        copy.Post(buf.data(), nullptr, true);
      }
      copy.FreeRecordBuffer(buf.data());
      // A new OpenTable reaches Copy by name through the memory database.
      t = std::make_unique<OpenTable>(settings, "Copy");
    } else {
      t = std::make_unique<OpenTable>(settings, "Params");
    }
    TORQCursor& c = *t->Cursor;
    // New layout: Value2 becomes an integer "Num" placed first, Memo kept,
    // Name dropped, a new field with a default, an index on Num.
    TORQTableMetadata target;
    target.Fields.Add("Num", aftInteger);
    target.Fields.Add("ID_Prm", aftInteger);
    target.Fields.Add("Memo", aftMemo);
    target.Fields.Add("Flag", aftInteger).Default.SetAsInt32(9);
    TORQIndexOptions primary;
    primary.Primary = true;
    target.Indexes.Add("PK", "ID_Prm", primary, target.Fields);
    target.Indexes.Add("ByNum", "Num", {}, target.Fields);
    // The map pairs old fields with new ones: Value2 to Num, and ID_Prm and Memo to themselves.
    // Name is left out, so it is dropped, and Flag takes its default of 9.
    TORQRestructureMap map{{"Value2", "ID_Prm", "Memo"}, {"Num", "ID_Prm", "Memo"}};
    // CheckRestructure rejects a map that names a missing source field, with error 30611.
    EXPECT_EQ(ErrorOf([&] { c.CheckRestructure(target, {{"Nope"}, {"Num"}}); }).second,
              "Cannot find field Nope - Native error: 30611");
    c.RestructureTable(target, map);
    ASSERT_TRUE(c.IsOpen());
    ASSERT_EQ(c.FieldCount(), 4);
    EXPECT_EQ(c.GetRecordCount(), 400);
    // Num is Value2 converted to an integer (i * 3), so ByNum order equals id order. The n-th
    // record has id n, Num 3n, Flag 9 and its original memo.
    c.SetIndexByName("ByNum");
    c.SetToBegin();
    int n = 0;
    while (c.GetRecord(t->Buf(), nmNext) == nrOk) {
      const int id = static_cast<int>(c.GetFieldValue(t->Buf(), 1).AsInt64());
      EXPECT_EQ(id, n) << "order by Num = 3 x id";
      EXPECT_EQ(c.GetFieldValue(t->Buf(), 0).AsInt64(), id * 3);
      EXPECT_EQ(c.GetFieldValue(t->Buf(), 3).AsInt64(), 9);
      EXPECT_EQ(c.GetFieldValue(t->Buf(), 2).AsBytes(), rows[static_cast<size_t>(id)].Memo) << id;
      ++n;
    }
    EXPECT_EQ(n, 400);
    // The primary index came along.
    c.InitRecordBuffer(t->Buf());
    c.SetFieldValue(t->Buf(), 1, IntValue(5));
    EXPECT_EQ(test::EngineErrorOf([&] { c.Post(t->Buf(), nullptr, true); }).first, -8);
    // Only the memory table is deleted. The disk file is checked once both runs are done.
    if (std::string(dbName) == "MEMORY") c.DeleteTable();
  }
  EXPECT_TRUE(test::CheckFile(big).empty());
}

}  // namespace
}  // namespace duz
