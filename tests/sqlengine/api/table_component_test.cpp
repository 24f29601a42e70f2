// TORQTable over a file written by the storage layer: walking in physical
// and index order, record numbers, filters, locate, editing and inserting
// (defaults, insert-state RecNo), BLOB streams, Refresh seeing another
// component's change, and the open errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "api_fixture.h"
#include "dataset/field.h"
#include "sqlengine/table/table_checker.h"
#include "sqlengine/api/orq_database.h"
#include "sqlengine/api/orq_table.h"

namespace duz {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using test::MessageOf;
using test::NativeErrorOf;
using test::ParamsFile;

// Pairs a database component with a table component that finds it by the same name. The database
// gets the file path and password and is put in silent mode, and the table is pointed at Params.
// Nothing is opened here, so each test opens the table itself.
struct Open {
  TORQDatabase db;
  TORQTable table;
  explicit Open(const ParamsFile& f, const std::string& name = "DB") {
    db.SetDatabaseName(name);
    db.SetDatabaseFileName(f.path);
    db.SetPassword(f.password);
    db.SetSilentMode(true);
    table.SetDatabaseName(name);
    table.SetTableName("Params");
  }
};

// Walks from First to Eof in the table's current order and filter, collecting each ID_Prm. It
// leaves the table at Eof.
std::vector<int> Ids(TORQTable& t) {
  std::vector<int> ids;
  for (t.First(); !t.Eof(); t.Next()) ids.push_back(t.FieldByName("ID_Prm").AsInteger());
  return ids;
}

// Opens the file directly at the storage layer with the fixture's password and cipher, and expects
// the table checker to report no problems.
void ExpectFileClean(const ParamsFile& f) {
  TORQDiskDatabaseData data;
  data.OpenDatabase(f.path, TORQPassword{f.password, f.cipher}, true, false, true);
  EXPECT_THAT(TORQTableChecker::CheckDatabase(data), ::testing::IsEmpty());
}

// The fixture file holds six Params rows whose physical order is 3, 1, 2, 1, 5, 4, with ID 1
// twice; RecNo counts 1 to 6 along that order.
TEST(TableComponent, WalksInPhysicalOrderWithRecordNumbers) {
  ParamsFile f;
  Open o(f);
  o.table.Open();
  EXPECT_EQ(o.table.RecordCount(), 6);
  std::vector<int> ids, recNos;
  for (o.table.First(); !o.table.Eof(); o.table.Next()) {
    ids.push_back(o.table.FieldByName("ID_Prm").AsInteger());
    recNos.push_back(o.table.RecNo());
  }
  EXPECT_THAT(ids, ElementsAre(3, 1, 2, 1, 5, 4));
  EXPECT_THAT(recNos, ElementsAre(1, 2, 3, 4, 5, 6));
  // The fifth physical record is ID 5, the only row whose Value2 is NULL.
  o.table.SetRecNo(5);
  EXPECT_EQ(o.table.FieldByName("ID_Prm").AsInteger(), 5);
  EXPECT_TRUE(o.table.FieldByName("Value2").IsNull());
  // Last lands on the sixth record (ID 4), and Prior steps back to the fifth (ID 5).
  o.table.Last();
  o.table.Prior();
  EXPECT_EQ(o.table.FieldByName("ID_Prm").AsInteger(), 5);
}

// Under ByValue the five non-NULL values come in sorted order. RecNo then counts along the index,
// so record 3 is the third ID collected in index order.
TEST(TableComponent, IndexOrderFollowsTheIndexAndItsRecordNumbers) {
  ParamsFile f;
  Open o(f);
  o.table.SetIndexName("ByValue");
  o.table.Open();
  std::vector<std::string> values;
  std::vector<int> ids;
  for (o.table.First(); !o.table.Eof(); o.table.Next()) {
    ids.push_back(o.table.FieldByName("ID_Prm").AsInteger());
    // The NULL Value2 is skipped, so values ends with five strings while ids holds all six.
    if (!o.table.FieldByName("Value2").IsNull()) values.push_back(o.table.FieldByName("Value2").AsString());
  }
  EXPECT_THAT(values, ElementsAre("deux", "one", "quatre", "trois", "un"));
  ASSERT_EQ(ids.size(), 6u);
  o.table.SetRecNo(3);
  EXPECT_EQ(o.table.FieldByName("ID_Prm").AsInteger(), ids[2]);
  EXPECT_EQ(o.table.RecNo(), 3);
  // Clearing the index name on an open table switches back to physical order immediately.
  o.table.SetIndexName("");  // physical order again
  EXPECT_THAT(Ids(o.table), ElementsAre(3, 1, 2, 1, 5, 4));
  EXPECT_THAT(MessageOf([&] { o.table.SetIndexName("Nope"); }), HasSubstr("Cannot find index Nope"));
}

// ID_Prm = 1 matches two rows. Turning the filter on moves to the first match. Changing the text
// while filtered reapplies it at once, and turning the filter off restores all six rows.
TEST(TableComponent, FilterNarrowsCountAndNavigation) {
  ParamsFile f;
  Open o(f);
  o.table.Open();
  o.table.SetFilterText("ID_Prm = 1");
  o.table.SetFiltered(true);
  EXPECT_EQ(o.table.RecordCount(), 2);
  EXPECT_EQ(o.table.FieldByName("Value2").AsString(), "un");  // the first match is current
  EXPECT_THAT(Ids(o.table), ElementsAre(1, 1));
  o.table.SetFilterText("ID_Prm = 2");
  EXPECT_EQ(o.table.RecordCount(), 1);
  EXPECT_EQ(o.table.FieldByName("Value2").AsString(), "deux");
  o.table.SetFiltered(false);
  EXPECT_EQ(o.table.RecordCount(), 6);
}

// A filter set while the table is closed takes effect when Open runs.
TEST(TableComponent, FilterGivenBeforeOpeningApplies) {
  ParamsFile f;
  Open o(f);
  o.table.SetFilterText("ID_Prm = 3");
  o.table.SetFiltered(true);
  o.table.Open();
  EXPECT_EQ(o.table.RecordCount(), 1);
  EXPECT_EQ(o.table.FieldByName("Value2").AsString(), "trois");
}

// A failed Locate leaves the current record where the last successful one put it (ID 4). The
// CaseInsensitive option lets DEUX match deux.
TEST(TableComponent, LocateFindsByValueAndKeepsThePositionWhenNothingMatches) {
  ParamsFile f;
  Open o(f);
  o.table.Open();
  ASSERT_TRUE(o.table.Locate("Value2", Variant(std::string("quatre"))));
  EXPECT_EQ(o.table.FieldByName("ID_Prm").AsInteger(), 4);
  EXPECT_FALSE(o.table.Locate("Value2", Variant(std::string("nothing"))));
  EXPECT_EQ(o.table.FieldByName("ID_Prm").AsInteger(), 4);
  TLocateOptions ci;
  ci.CaseInsensitive = true;
  ASSERT_TRUE(o.table.Locate("Value2", Variant(std::string("DEUX")), ci));
  EXPECT_EQ(o.table.FieldByName("ID_Prm").AsInteger(), 2);
}

// The edit is posted and the table closed. A second pair of components named Again then reads the
// new value from the same file, and the storage checker finds the file clean.
TEST(TableComponent, EditAndPostReachTheFileAndLeaveItClean) {
  ParamsFile f;
  {
    Open o(f);
    o.table.Open();
    ASSERT_TRUE(o.table.Locate("ID_Prm", Variant(4)));
    o.table.Edit();
    o.table.FieldByName("Value2").SetAsString("vier");
    o.table.Post();
    o.table.Close();
  }
  {
    Open o(f, "Again");
    o.table.Open();
    ASSERT_TRUE(o.table.Locate("ID_Prm", Variant(4)));
    EXPECT_EQ(o.table.FieldByName("Value2").AsString(), "vier");
  }
  ExpectFileClean(f);
}

// In insert state RecNo is -1 and every field is NULL except Qty, which takes its default of 7.
// Posting with ID 9 puts the row at the physical end, making seven rows.
TEST(TableComponent, NewRecordIsNullButForDefaultsAndHasNoRecordNumber) {
  ParamsFile f;
  Open o(f);
  o.table.Open();
  o.table.Append();
  EXPECT_EQ(o.table.RecNo(), -1);
  EXPECT_TRUE(o.table.FieldByName("ID_Prm").IsNull());
  EXPECT_TRUE(o.table.FieldByName("Value2").IsNull());
  EXPECT_TRUE(o.table.FieldByName("Notes").IsNull());
  EXPECT_EQ(o.table.FieldByName("Qty").AsInteger(), 7);
  o.table.FieldByName("ID_Prm").SetAsInteger(9);
  o.table.Post();
  EXPECT_EQ(o.table.RecordCount(), 7);
  EXPECT_THAT(Ids(o.table), ElementsAre(3, 1, 2, 1, 5, 4, 9));
  o.table.Close();
  ExpectFileClean(f);
}

// The memo of the "un" row is read through a read stream and replaced by a 5003-byte value through
// a write stream opened after Edit. The write stream is flushed before it is destroyed, and the
// table is then posted, closed and reopened to read the value back.
TEST(TableComponent, MemoReadAndWrittenThroughBlobStreams) {
  ParamsFile f;
  Open o(f);
  o.table.Open();
  ASSERT_TRUE(o.table.Locate("Value2", Variant(std::string("un"))));
  TField& notes = o.table.FieldByName("Notes");
  {
    auto s = o.table.CreateBlobStream(notes, bmRead);
    EXPECT_EQ(s->ReadAll(), "premier");
  }
  o.table.Edit();
  {
    auto s = o.table.CreateBlobStream(notes, bmWrite);
    s->WriteAll(std::string(5000, 'x') + "fin");
    s->Flush();
  }
  o.table.Post();
  o.table.Close();
  o.table.Open();
  ASSERT_TRUE(o.table.Locate("Value2", Variant(std::string("un"))));
  auto s = o.table.CreateBlobStream(o.table.FieldByName("Notes"), bmRead);
  EXPECT_EQ(s->ReadAll(), std::string(5000, 'x') + "fin");
  // The read stream is released before Close and before the file check.
  s.reset();
  o.table.Close();
  ExpectFileClean(f);
}

// Two pairs of components with different database names work on one file. The reader sits on ID 5
// before the writer changes that row and appends ID 6. Refresh re-reads, so the reader's current
// record shows "cinq" and the count includes the new row.
TEST(TableComponent, RefreshShowsWhatAnotherComponentWrote) {
  ParamsFile f;
  Open reader(f, "Reader"), writer(f, "Writer");
  reader.table.Open();
  ASSERT_TRUE(reader.table.Locate("ID_Prm", Variant(5)));
  EXPECT_TRUE(reader.table.FieldByName("Value2").IsNull());
  writer.table.Open();
  ASSERT_TRUE(writer.table.Locate("ID_Prm", Variant(5)));
  writer.table.Edit();
  writer.table.FieldByName("Value2").SetAsString("cinq");
  writer.table.Post();
  writer.table.Append();
  writer.table.FieldByName("ID_Prm").SetAsInteger(6);
  writer.table.Post();
  reader.table.Refresh();
  EXPECT_EQ(reader.table.FieldByName("Value2").AsString(), "cinq");
  EXPECT_EQ(reader.table.RecordCount(), 7);
}

// Each case breaks one property of an otherwise valid setup; Open throws a message containing the
// expected text, and the table stays inactive. For the unknown table the message contains the
// table's name.
TEST(TableComponent, OpenErrorsLeaveTheTableClosed) {
  ParamsFile f;
  struct Case {
    const char* what;
    std::string database, table, message;
  } cases[] = {
      {"no database name", "", "Params", "DatabaseName property is blank"},
      {"no table name", "DB", "", "Missing TableName property"},
      {"unknown table", "DB", "Nope", "Nope"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open o(f);
    o.table.SetDatabaseName(c.database);
    o.table.SetTableName(c.table);
    EXPECT_THAT(MessageOf([&] { o.table.Open(); }), HasSubstr(c.message));
    EXPECT_FALSE(o.table.Active());
  }
}

// With no file at the path, opening the table throws an error naming the path, and the database
// component is never left connected.
TEST(TableComponent, MissingFileLeavesTheDatabaseDisconnected) {
  test::TempDir dir;
  TORQDatabase db;
  db.SetDatabaseName("Gone");
  db.SetDatabaseFileName(dir / "gone.fdb");
  TORQTable t;
  t.SetDatabaseName("Gone");
  t.SetTableName("Params");
  EXPECT_THAT(MessageOf([&] { t.Open(); }), HasSubstr("Database file '" + (dir / "gone.fdb") + "' does not exist"));
  EXPECT_FALSE(db.Connected());
  EXPECT_FALSE(t.Active());
}

// When no database component carries the given name, Open uses the name as a file path. The table
// gets a temporary database component, in silent mode.
TEST(TableComponent, ADatasetWithoutDatabaseComponentGetsATemporaryOne) {
  ParamsFile f;
  TORQTable t;
  t.SetDatabaseName(f.path);  // no component of that name
  t.SetTableName("Params");
  t.Open();
  EXPECT_EQ(t.RecordCount(), 6);
  ASSERT_NE(t.Database(), nullptr);
  EXPECT_TRUE(t.Database()->Temporary());
  EXPECT_TRUE(t.Database()->SilentMode());
  t.Close();
}

// Both Edit and Append throw a read-only error, and the table stays in browse state.
TEST(TableComponent, ReadOnlyTableRefusesChanges) {
  ParamsFile f;
  Open o(f);
  o.table.SetReadOnly(true);
  o.table.Open();
  EXPECT_FALSE(o.table.CanModify());
  EXPECT_THAT(MessageOf([&] { o.table.Edit(); }), HasSubstr("read-only"));
  EXPECT_THAT(MessageOf([&] { o.table.Append(); }), HasSubstr("read-only"));
  EXPECT_EQ(o.table.State(), dsBrowse);
}

}  // namespace
}  // namespace duz

namespace duz {
namespace {

// Every cipher and both page sizes the program meets: a file written by the
// storage layer is walked, filtered, edited (a memo included) and posted
// through the component, and checks clean afterwards.
TEST(TableComponent, EveryCipherAndPageSizeWalksFiltersAndEdits) {
  // Covers page sizes 4096 and 16224 and cipher ids 0 to 7, with a different password per cipher;
  // ParamsFile takes password, cipher id and page size.
  for (uint16_t pageSize : {4096, 16224}) {
    for (int cipher = 0; cipher <= 7; ++cipher) {
      SCOPED_TRACE("page size " + std::to_string(pageSize) + ", cipher " + std::to_string(cipher));
      ParamsFile f("pw" + std::to_string(cipher), uint8_t(cipher), pageSize);
      {
        Open o(f);
        // The cipher id is set on the component before opening; after Open, CipherId and PageSize
        // match the file.
        o.db.SetCipherId(cipher);
        o.table.Open();
        EXPECT_EQ(o.db.CipherId(), cipher);
        EXPECT_EQ(o.db.PageSize(), pageSize);
        EXPECT_THAT(Ids(o.table), ElementsAre(3, 1, 2, 1, 5, 4));
        o.table.SetFilterText("ID_Prm = 1");
        o.table.SetFiltered(true);
        EXPECT_EQ(o.table.RecordCount(), 2);
        // With the filter active, Edit changes the first match, which the filter made current.
        o.table.Edit();
        o.table.FieldByName("Qty").SetAsInteger(99);
        {
          auto s = o.table.CreateBlobStream(o.table.FieldByName("Notes"), bmWrite);
          s->WriteAll("note " + std::to_string(cipher));
          s->Flush();
        }
        o.table.Post();
        o.table.SetFiltered(false);
        o.table.Close();
      }
      {
        // A fresh pair of components with the filter set before Open finds exactly the one row
        // with Qty 99, and its memo reads back as written.
        Open o(f, "Check");
        o.table.SetFilterText("Qty = 99");
        o.table.SetFiltered(true);
        o.table.Open();
        ASSERT_EQ(o.table.RecordCount(), 1);
        auto s = o.table.CreateBlobStream(o.table.FieldByName("Notes"), bmRead);
        EXPECT_EQ(s->ReadAll(), "note " + std::to_string(cipher));
      }
      ExpectFileClean(f);
    }
  }
}

}  // namespace
}  // namespace duz

namespace duz {
namespace {

// Exists answers without opening the table: true for Params, false for an unknown table of the
// same database. IndexFieldNames ID_Prm orders the rows by ID. Setting IndexFieldNames clears
// IndexName, and setting IndexName clears IndexFieldNames.
TEST(TableComponent, ExistsAndIndexFieldNames) {
  ParamsFile f;
  Open o(f);
  EXPECT_TRUE(o.table.Exists());
  TORQTable other;
  other.SetDatabaseName("DB");
  other.SetTableName("Nope");
  EXPECT_FALSE(other.Exists());
  o.table.SetIndexFieldNames("ID_Prm");
  o.table.Open();
  EXPECT_THAT(Ids(o.table), ElementsAre(1, 1, 2, 3, 4, 5));
  EXPECT_TRUE(o.table.IndexName().empty());
  o.table.SetIndexName("ByValue");
  EXPECT_TRUE(o.table.IndexFieldNames().empty());
  o.table.First();
  EXPECT_TRUE(o.table.FieldByName("Value2").IsNull());  // NULL keys come first
}

}  // namespace
}  // namespace duz
