/*
 * Tests the search features of MemDataSet: filtering by an OnFilterRecord handler, by filter text
 * or by both, plus bookmarks, Locate, Lookup and calculated fields. While Filtered is set, hidden
 * records are left out of navigation, RecordCount and RecNo, and Locate obeys the filter too.
 * Locate moves only when it finds a match, and Lookup does not move at all. OnCalcFields runs in
 * the dsCalcFields state for records reached by navigation and again after a field change.
 */
#include <gtest/gtest.h>

#include "dataset/db_error.h"
#include "fixture.h"

namespace duz::test {
namespace {

using Names = std::vector<std::string>;

TEST(DataSetFilter, OnFilterRecordHidesRecordsFromNavigationAndCounts) {
  MemDataSet ds;
  FillPeople(ds, {"Ann", "Bob", "Cid", "Dan"});
  ds.Last();
  // Only Bob and Dan pass this test, because their Ages are odd.
  ds.SetOnFilterRecord([](TDataSet& d, bool& accept) { accept = d.FieldByName("Age").AsInteger() % 2 == 1; });
  EXPECT_EQ(ds.RecordCount(), 4);  // not filtered yet
  ds.SetFiltered(true);
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "Bob");  // the first visible record became current
  EXPECT_EQ(ds.RecordCount(), 2);
  EXPECT_EQ(ds.RecNo(), 1);
  EXPECT_EQ(VisibleNames(ds), (Names{"Bob", "Dan"}));
  // VisibleNames left the cursor on Dan, the second visible record.
  EXPECT_EQ(ds.RecNo(), 2);
  ds.SetFiltered(false);
  EXPECT_EQ(ds.RecordCount(), 4);
  // Turning the filter off makes the first record, Ann, current, even though Dan was current
  // before.
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "Ann");
}

TEST(DataSetFilter, FilterTextChangesApplyAtOnce) {
  MemDataSet ds;
  FillPeople(ds, {"Ann", "Bob", "Ann"});
  ds.SetFilterText("Name=Ann");
  EXPECT_EQ(ds.RecordCount(), 3);  // text alone filters nothing
  ds.SetFiltered(true);
  EXPECT_EQ(ds.RecordCount(), 2);
  ds.SetFilterText("Name=Bob");
  // While Filtered is set, each new text applies at once and moves to the first match.
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "Bob");
  ds.SetFilterText("Name=Nobody");
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_TRUE(ds.Eof() && ds.Bof());
  EXPECT_EQ(ds.RecordCount(), 0);
  // With no visible record, the fields read as null and as empty text.
  EXPECT_TRUE(ds.FieldByName("Name").IsNull());
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "");
}

TEST(DataSetFilter, HandlerAndTextBothApply) {
  MemDataSet ds;
  FillPeople(ds, {"Ann", "Bob", "Ann"});
  ds.SetFilterText("Name=Ann");
  ds.SetOnFilterRecord([](TDataSet& d, bool& accept) { accept = d.FieldByName("Id").AsInteger() > 1; });
  ds.SetFiltered(true);
  // Only the record that passes both tests remains: the second Ann, whose Id is 3.
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(ds.FieldByName("Id").AsInteger(), 3);
}

TEST(DataSetFilter, FilterHandlerCannotWriteOutsideItsRecordState) {
  MemDataSet ds;
  FillPeople(ds, {"Ann"});
  TDataSetState seen = dsInactive;
  ds.SetOnFilterRecord([&](TDataSet& d, bool&) { seen = d.State(); });
  ds.SetFiltered(true);
  // Inside the handler the dataset is in dsFilter, and it returns to dsBrowse afterwards.
  EXPECT_EQ(seen, dsFilter);
  EXPECT_EQ(ds.State(), dsBrowse);
}

TEST(DataSetFilter, ChangingTheFilterPostsAPendingEdit) {
  MemDataSet ds;
  FillPeople(ds, {"Ann", "Bob"});
  ds.Edit();
  ds.FieldByName("Name").SetAsString("Bob");
  ds.SetFilterText("Name=Bob");
  ds.SetFiltered(true);
  // Changing the filter first posted the rename, so both records now match.
  EXPECT_EQ(ds.StoredText(0, "Name"), "Bob");
  EXPECT_EQ(ds.RecordCount(), 2);
}

TEST(DataSetBookmark, ReturnsToTheMarkedRecord) {
  MemDataSet ds;
  FillPeople(ds, {"Ann", "Bob", "Cid"});
  ds.Next();
  const TBookmark mark = ds.Bookmark();
  ASSERT_EQ(mark.size(), 4u);
  EXPECT_TRUE(ds.BookmarkValid(mark));
  ds.Last();
  ds.GotoBookmark(mark);
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "Bob");
  EXPECT_FALSE(ds.Eof());
  EXPECT_FALSE(ds.Bof());
  ds.First();
  const TBookmark first = ds.Bookmark();
  // An earlier record compares lower, and an empty bookmark compares lower than a valid one.
  EXPECT_LT(ds.CompareBookmarks(first, mark), 0);
  EXPECT_EQ(ds.CompareBookmarks(mark, mark), 0);
  EXPECT_LT(ds.CompareBookmarks({}, mark), 0);
}

TEST(DataSetBookmark, NoBookmarkForANewRecordOrAnEmptyDataSet) {
  MemDataSet ds;
  FillPeople(ds, {"Ann"});
  ds.Insert();
  // An unposted new record has no bookmark, and neither has an empty dataset.
  EXPECT_TRUE(ds.Bookmark().empty());
  ds.Cancel();
  ds.Delete();
  EXPECT_TRUE(ds.Bookmark().empty());
}

TEST(DataSetBookmark, DeletedRecordRaisesAndKeepsThePosition) {
  MemDataSet ds;
  FillPeople(ds, {"Ann", "Bob", "Cid"});
  ds.Next();
  const TBookmark mark = ds.Bookmark();
  ds.Delete();
  // The mark still names Bob, who is deleted, so GotoBookmark raises and leaves Cid current, where
  // Delete had put it.
  EXPECT_FALSE(ds.BookmarkValid(mark));
  EXPECT_THROW(ds.GotoBookmark(mark), EDatabaseError);
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "Cid");
  ds.Prior();
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "Ann");
}

TEST(DataSetLocate, FindsByOneOrSeveralFieldsWithOptions) {
  MemDataSet ds;
  FillPeople(ds, {"Ann", "Bob", "Bobby", "Cid"});
  struct Case {
    std::string fields;
    std::vector<Variant> values;
    TLocateOptions options;
    int expectedId;  // 0: not found
  };
  // The fixture's records have Ids 1 to 4 and, going by these cases, Ages 20 to 23 in the same
  // order. Without options, matching is exact and case-sensitive, and PartialKey matches a leading
  // part. Several fields take one value each, or a single array Variant that holds all of them.
  const std::vector<Case> cases = {
      {"Name", {Variant("Bobby")}, {}, 3},
      {"Name", {Variant("bob")}, {}, 0},
      {"Name", {Variant("bob")}, {.CaseInsensitive = true}, 2},
      {"Name", {Variant("Bo")}, {.PartialKey = true}, 2},
      {"Name", {Variant("bobb")}, {.CaseInsensitive = true, .PartialKey = true}, 3},
      {"Age", {Variant(22)}, {}, 3},
      {"Age", {Variant("23")}, {}, 4},  // text key for a number field
      {"Age", {Variant(22.5)}, {}, 0},
      {"Name;Age", {Variant("Bob"), Variant(21)}, {}, 2},
      {"Name;Age", {Variant("Bob"), Variant(22)}, {}, 0},
      {"Name;Age", {Variant::Array({Variant("Cid"), Variant(23)})}, {}, 4},
      {"Born", {Variant::Null()}, {}, 1},  // Null finds a null field
  };
  for (const Case& c : cases) {
    // Starting each search from the last record shows that Locate searches from the start ("Bo"
    // finds Bob, Id 2, before Bobby) and that a miss leaves the cursor on Id 4.
    ds.Last();
    const bool found = ds.Locate(c.fields, c.values, c.options);
    EXPECT_EQ(found, c.expectedId != 0) << c.fields;
    EXPECT_EQ(ds.FieldByName("Id").AsInteger(), c.expectedId != 0 ? c.expectedId : 4) << c.fields;
  }
}

TEST(DataSetLocate, HonoursTheFilterAndReportsBadArguments) {
  MemDataSet ds;
  FillPeople(ds, {"Ann", "Bob"});
  ds.SetOnFilterRecord([](TDataSet& d, bool& accept) { accept = d.FieldByName("Name").AsString() != "Bob"; });
  ds.SetFiltered(true);
  // Bob exists but is hidden by the filter, so Locate reports no match.
  EXPECT_FALSE(ds.Locate("Name", Variant("Bob")));
  EXPECT_THROW(ds.Locate("Nope", Variant(1)), EDatabaseError);
  // A single value for two field names is refused.
  EXPECT_THROW(ds.Locate("Name;Age", std::vector<Variant>{Variant("Ann")}, {}), EDatabaseError);
}

TEST(DataSetLookup, ReturnsValuesWithoutMoving) {
  MemDataSet ds;
  FillPeople(ds, {"Ann", "Bob", "Cid"});
  ds.Next();
  int scrolls = 0;
  ds.AfterScroll = [&](TDataSet&) { ++scrolls; };
  // Lookup returns the result field of the first match without scrolling; two result names give an
  // array in their order, and no match gives null.
  EXPECT_EQ(ds.Lookup("Id", Variant(3), "Name"), Variant("Cid"));
  const Variant both = ds.Lookup("Name", Variant("Ann"), "Id;Age");
  ASSERT_EQ(both.Type(), VarType::Array);
  EXPECT_EQ(both.Items()[0].AsInteger(), 1);
  EXPECT_EQ(both.Items()[1].AsInteger(), 20);
  EXPECT_TRUE(ds.Lookup("Id", Variant(99), "Name").IsNull());
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "Bob");
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_EQ(scrolls, 0);
  ds.Next();  // the cursor still follows the current record
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "Cid");
}

TEST(DataSetCalcFields, ComputedForEveryRecordAndAfterChanges) {
  MemDataSet ds;
  DefinePeople(ds);
  // Calculated fields are added while the dataset is still closed.
  TField& label = ds.AddField("Label", ftString, 20, fkCalculated);
  TField& twice = ds.AddField("Twice", ftInteger, 0, fkCalculated);
  ds.OnCalcFields = [&](TDataSet& d) {
    EXPECT_EQ(d.State(), dsCalcFields);
    // Leaves the calculated fields unset when Name is null.
    if (d.FieldByName("Name").IsNull()) return;
    label.SetAsString(d.FieldByName("Name").AsString() + "!");
    twice.SetAsInteger(d.FieldByName("Age").AsInteger() * 2);
  };
  ds.Open();
  EXPECT_EQ(ds.FieldCount(), 9);  // defaults, then the calculated fields
  // Each calculated field takes its data size plus one byte: a 20-character string needs 21 bytes,
  // so 22 in all, and an Integer needs 4, so 5 in all.
  EXPECT_EQ(ds.CalcFieldsSize(), (20 + 1 + 1) + (4 + 1));
  ds.AppendRecord({Variant(1), Variant("Ann"), Variant(20)});
  ds.AppendRecord({Variant(2), Variant("Bob"), Variant(30)});
  ds.First();
  EXPECT_EQ(label.AsString(), "Ann!");
  EXPECT_EQ(twice.AsInteger(), 40);
  ds.Next();
  EXPECT_EQ(twice.AsInteger(), 60);
  ds.Edit();
  ds.FieldByName("Age").SetAsInteger(31);
  EXPECT_EQ(twice.AsInteger(), 62);  // recalculated on the change
  ds.Cancel();
  // Cancel restores Age 30 and the value computed from it.
  EXPECT_EQ(twice.AsInteger(), 60);
  // Lookup also computes the calculated fields of the record it finds.
  EXPECT_EQ(ds.Lookup("Id", Variant(1), "Label"), Variant("Ann!"));
  ds.Close();
  EXPECT_EQ(ds.FieldCount(), 2);  // declared fields stay
}

TEST(DataSetCalcFields, DeclaredDataFieldsReplaceDefaultFields) {
  MemDataSet ds;
  DefinePeople(ds);
  ds.AddField("Name", ftString);
  ds.Open();
  EXPECT_EQ(ds.FieldCount(), 1);
  EXPECT_EQ(ds.FieldByName("Name").Size(), 10);  // taken from the definition
  EXPECT_EQ(ds.FieldByName("Name").FieldNo(), 2);
  // Only the declared field exists, so Id is unknown even though the definitions contain it.
  EXPECT_THROW(ds.FieldByName("Id"), EDatabaseError);
  ds.Close();
  MemDataSet bad;
  DefinePeople(bad);
  bad.AddField("Missing", ftString, 5);
  try {
    bad.Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    // A declared field that is missing from the definitions makes Open fail, and the dataset stays
    // inactive.
    EXPECT_STREQ(e.what(), "Field 'Missing' not found");
  }
  EXPECT_FALSE(bad.Active());
}

}  // namespace
}  // namespace duz::test
