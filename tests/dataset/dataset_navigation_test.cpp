/*
 * Checks how MemDataSet opens and closes and how its cursor moves. Open builds the default fields
 * and scrolls to the first record, and Close drops those fields again. First, Next, Prior, Last,
 * MoveBy and SetRecNo stop at the ends instead of raising. Bof and Eof mark the ends, and a Next
 * that finds Eof already set fires no scroll events.
 */
#include <gtest/gtest.h>

#include "dataset/db_error.h"
#include "fixture.h"

namespace duz::test {
namespace {

using Names = std::vector<std::string>;

TEST(DataSetOpen, OpensOnFirstRecordAndClosesCleanly) {
  MemDataSet ds;
  FillPeople(ds, {"Ann", "Bob", "Cid"});
  ds.Close();
  EXPECT_FALSE(ds.Active());
  EXPECT_EQ(ds.LiveBuffers(), 0);
  EXPECT_FALSE(ds.CursorOpen());
  EXPECT_EQ(ds.RecordCount(), 0);  // closed
  EXPECT_EQ(ds.RecNo(), -1);
  EXPECT_EQ(ds.FieldCount(), 0);   // default fields go with the cursor
  ds.Open();
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_TRUE(ds.Bof());
  EXPECT_FALSE(ds.Eof());
  EXPECT_EQ(ds.FieldByName("name").AsString(), "Ann");  // names without regard to case
  EXPECT_EQ(ds.RecNo(), 1);
  EXPECT_EQ(ds.RecordCount(), 3);
}

TEST(DataSetOpen, OpenAndCloseEventsAndRepeatedCalls) {
  std::vector<std::string> log;  // outlives ds, whose destructor still closes it
  MemDataSet ds;
  DefinePeople(ds);
  auto rec = [&](const char* name) {
    return [&log, name](TDataSet& d) { log.push_back(std::string(name) + (d.Active() ? "+" : "-")); };
  };
  ds.BeforeOpen = rec("BeforeOpen");
  ds.AfterOpen = rec("AfterOpen");
  ds.BeforeClose = rec("BeforeClose");
  ds.AfterClose = rec("AfterClose");
  ds.AfterScroll = rec("AfterScroll");
  ds.Open();
  ds.SetActive(true);  // already open: nothing
  ds.AppendRecord({Variant(1)});
  log.clear();
  ds.Close();
  // The second Close does nothing, so the close events are logged only once.
  ds.Close();
  ds.Open();  // a record now: the first one is scrolled to
  EXPECT_EQ(log, (std::vector<std::string>{"BeforeClose+", "AfterClose-", "BeforeOpen-", "AfterOpen+",
                                           "AfterScroll+"}));
  EXPECT_THROW(ds.AddField("Extra", ftString, 5), EDatabaseError);  // only while closed
}

TEST(DataSetOpen, FailedOpenLeavesDataSetClosed) {
  MemDataSet ds;
  DefinePeople(ds);
  // Only the next Open is made to fail; afterwards no buffer, cursor or field is left behind, and
  // a plain Open works.
  ds.FailNextOpen();
  EXPECT_THROW(ds.Open(), EDatabaseError);
  EXPECT_FALSE(ds.Active());
  EXPECT_FALSE(ds.CursorOpen());
  EXPECT_EQ(ds.LiveBuffers(), 0);
  EXPECT_EQ(ds.FieldCount(), 0);
  ds.Open();
  EXPECT_TRUE(ds.Active());
  EXPECT_TRUE(ds.IsEmpty());
  // An empty open dataset is at both ends at once.
  EXPECT_TRUE(ds.Bof());
  EXPECT_TRUE(ds.Eof());
}

TEST(DataSetOpen, ClosedDataSetRefusesWork) {
  MemDataSet ds;
  DefinePeople(ds);
  try {
    ds.First();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Cannot perform this operation on a closed dataset");
  }
  // Each of these operations refuses to work on a closed dataset.
  EXPECT_THROW(ds.Edit(), EDatabaseError);
  EXPECT_THROW(ds.Post(), EDatabaseError);
  EXPECT_THROW(ds.Delete(), EDatabaseError);
}

TEST(DataSetNavigation, WalksBothWaysAndStopsAtTheEnds) {
  MemDataSet ds;
  FillPeople(ds, {"Ann", "Bob", "Cid"});
  // VisibleNames walks to the end and leaves Eof set on the last record.
  EXPECT_EQ(VisibleNames(ds), (Names{"Ann", "Bob", "Cid"}));
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "Cid");  // the last record stays current
  EXPECT_EQ(ds.RecNo(), 3);
  ds.Next();
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "Cid");
  Names back;
  // Bof becomes true only when Prior tries to go before Ann, so all three names are collected.
  for (ds.Last(); !ds.Bof(); ds.Prior()) back.push_back(ds.FieldByName("Name").AsString());
  EXPECT_EQ(back, (Names{"Cid", "Bob", "Ann"}));
  EXPECT_EQ(ds.RecNo(), 1);
}

TEST(DataSetNavigation, MoveByReportsHowFarItWent) {
  MemDataSet ds;
  FillPeople(ds, {"A", "B", "C", "D"});
  EXPECT_EQ(ds.MoveBy(2), 2);
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "C");
  // From C only one step remains, to D; MoveBy returns the number of steps taken and sets Eof.
  EXPECT_EQ(ds.MoveBy(5), 1);
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.MoveBy(1), 0);
  // Going back from D to A takes three steps, so the result is -3.
  EXPECT_EQ(ds.MoveBy(-10), -3);
  EXPECT_TRUE(ds.Bof());
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "A");
}

TEST(DataSetNavigation, RecNoCanBeSet) {
  MemDataSet ds;
  FillPeople(ds, {"A", "B", "C"});
  ds.SetRecNo(3);
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "C");
  ds.SetRecNo(9);  // no such record: stays
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "C");
  ds.SetRecNo(2);
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "B");
}

TEST(DataSetNavigation, ScrollEventsOnlyWhenMoving) {
  MemDataSet ds;
  FillPeople(ds, {"A", "B"});
  std::vector<std::string> log;
  ds.BeforeScroll = [&](TDataSet& d) { log.push_back("before " + d.FieldByName("Name").AsString()); };
  ds.AfterScroll = [&](TDataSet& d) { log.push_back("after " + d.FieldByName("Name").AsString()); };
  ds.Next();
  ds.Next();  // reaches the end: an attempt, still scrolls
  ds.Next();  // already at the end: nothing
  // The first Next logs "before" on A and "after" on B; the second finds no following record, yet
  // both events fire on B.
  EXPECT_EQ(log, (std::vector<std::string>{"before A", "after B", "before B", "after B"}));
}

}  // namespace
}  // namespace duz::test
