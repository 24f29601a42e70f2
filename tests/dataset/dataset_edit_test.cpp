/*
 * Exercises the editing cycle of MemDataSet, filled by the fixture's FillPeople or DefinePeople.
 * Edit, Insert and Append put the dataset in an edit state, and field writes change only the
 * current buffer. Post or Cancel end that state, and moves, Close and Delete can end it as well.
 * StoredText and StoredCount read the backing storage by zero-based index, so they show what Post
 * actually wrote, while FieldByName reads the current buffer. ErrorOf turns a thrown
 * EDatabaseError into its message so that the exact wording can be compared.
 */
#include <gtest/gtest.h>

#include "dataset/db_error.h"
#include "fixture.h"

namespace duz::test {
namespace {

using Names = std::vector<std::string>;

// Returns the message of the EDatabaseError that f throws, or "(no error)" when f returns
// normally; an exception of any other type passes through to the test.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EDatabaseError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(DataSetEdit, EditPostWritesTheRecord) {
  MemDataSet ds;
  FillPeople(ds, {"Ann", "Bob"});
  // The second record, Bob, is now current: it is RecNo 2 but stored index 1.
  ds.Next();
  ds.Edit();
  EXPECT_EQ(ds.State(), dsEdit);
  EXPECT_EQ(ds.RecNo(), 2);  // edit state keeps the record's number
  EXPECT_EQ(ds.RecordCount(), 2);
  EXPECT_FALSE(ds.Modified());
  ds.FieldByName("Name").SetAsString("Bert");
  EXPECT_TRUE(ds.Modified());
  EXPECT_EQ(ds.StoredText(1, "Name"), "Bob");  // not before Post
  ds.Post();
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(ds.StoredText(1, "Name"), "Bert");
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "Bert");
  EXPECT_EQ(ds.RecNo(), 2);
}

TEST(DataSetEdit, CancelRestoresTheRecord) {
  MemDataSet ds;
  FillPeople(ds, {"Ann", "Bob"});
  ds.Edit();
  ds.FieldByName("Name").SetAsString("Zed");
  ds.Cancel();
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "Ann");
  EXPECT_EQ(ds.StoredText(0, "Name"), "Ann");
}

TEST(DataSetEdit, MovingAwayPostsAModifiedRecordAndCancelsAnUnmodifiedOne) {
  MemDataSet ds;
  FillPeople(ds, {"Ann", "Bob", "Cid"});
  ds.Edit();
  ds.FieldByName("Name").SetAsString("Anna");
  ds.Next();  // posts
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(ds.StoredText(0, "Name"), "Anna");
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "Bob");
  ds.Insert();  // nothing assigned
  ds.Next();    // cancels the empty new record
  EXPECT_EQ(ds.StoredCount(), 3u);
  // Insert went before Bob, and its cancel returned to Bob, so the Next above made Cid current;
  // the edit below therefore lands at stored index 2.
  ds.Edit();
  ds.FieldByName("Name").SetAsString("Cyd");
  ds.First();  // every move posts, First as well
  EXPECT_EQ(ds.StoredText(2, "Name"), "Cyd");
}

TEST(DataSetEdit, InsertPutsTheRecordBeforeTheCurrentOneAppendAtTheEnd) {
  MemDataSet ds;
  FillPeople(ds, {"Ann", "Cid"});
  ds.Next();
  ds.Insert();
  EXPECT_EQ(ds.State(), dsInsert);
  // A new record has no number until it is posted.
  EXPECT_EQ(ds.RecNo(), -1);
  EXPECT_EQ(ds.RecordCount(), 2);
  EXPECT_TRUE(ds.FieldByName("Name").IsNull());
  ds.FieldByName("Id").SetAsInteger(9);
  ds.FieldByName("Name").SetAsString("Bob");
  ds.Post();
  // Posted before Cid, the new record takes position 2, and Cid moves to 3.
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_EQ(ds.RecordCount(), 3);
  ds.Append();
  EXPECT_EQ(ds.RecNo(), -1);
  ds.FieldByName("Id").SetAsInteger(10);
  ds.FieldByName("Name").SetAsString("Dan");
  ds.Post();
  // Append placed the record after the three existing ones, so it becomes number 4.
  EXPECT_EQ(ds.RecNo(), 4);
  EXPECT_EQ(VisibleNames(ds), (Names{"Ann", "Bob", "Cid", "Dan"}));
}

TEST(DataSetEdit, CancelledInsertAndAppendReturnToTheFormerRecord) {
  MemDataSet ds;
  FillPeople(ds, {"Ann", "Bob", "Cid"});
  ds.Next();
  ds.Insert();
  ds.FieldByName("Name").SetAsString("New");
  // Cancel returns to the record that was current before Insert, which is Bob.
  ds.Cancel();
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "Bob");
  ds.Append();
  ds.Cancel();
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "Cid");  // append moved to the end
  EXPECT_EQ(ds.StoredCount(), 3u);
}

TEST(DataSetEdit, EditOnAnEmptyDataSetStartsANewRecord) {
  MemDataSet ds;
  DefinePeople(ds);
  ds.Open();
  ds.Edit();
  // With no record to edit, Edit switches to inserting a new one.
  EXPECT_EQ(ds.State(), dsInsert);
  ds.FieldByName("Id").SetAsInteger(1);
  ds.FieldByName("Name").SetAsString("Solo");
  ds.Post();
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(ds.RecNo(), 1);
  EXPECT_FALSE(ds.IsEmpty());
}

TEST(DataSetEdit, DeleteMovesToTheNextOrTheLastRecord) {
  MemDataSet ds;
  FillPeople(ds, {"Ann", "Bob", "Cid"});
  ds.Next();
  ds.Delete();
  // Deleting Bob, the middle record, makes the following record current.
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "Cid");
  ds.Delete();
  // Cid was the last record, so the one before it, Ann, becomes current.
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "Ann");
  ds.Delete();
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_TRUE(ds.Eof());
  // Delete on an open but empty dataset raises rather than doing nothing.
  EXPECT_EQ(ErrorOf([&] { ds.Delete(); }), "Cannot perform this operation on an empty dataset");
}

TEST(DataSetEdit, DeleteInInsertStateOnlyCancels) {
  MemDataSet ds;
  FillPeople(ds, {"Ann"});
  ds.Insert();
  // Only the unposted new record is discarded; the stored record stays.
  ds.Delete();
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(ds.StoredCount(), 1u);
}

TEST(DataSetEdit, FieldsRefuseWritesOutsideEditModes) {
  MemDataSet ds;
  FillPeople(ds, {"Ann"});
  // Outside edit or insert state any field write raises; a read-only field raises even in edit
  // state, with a different message.
  EXPECT_EQ(ErrorOf([&] { ds.FieldByName("Name").SetAsString("x"); }), "Dataset not in edit or insert mode");
  ds.FieldByName("Name").SetReadOnly(true);
  ds.Edit();
  EXPECT_EQ(ErrorOf([&] { ds.FieldByName("Name").SetAsString("x"); }), "Field 'Name' cannot be modified");
}

TEST(DataSetEdit, ReadOnlyDataSetRefusesEveryChange) {
  MemDataSet ds;
  FillPeople(ds, {"Ann"});
  ds.SetReadOnly(true);
  // Each of the four entry points refuses before changing state, so the state is still dsBrowse
  // after every refusal.
  for (auto op : std::vector<std::function<void()>>{[&] { ds.Edit(); }, [&] { ds.Insert(); }, [&] { ds.Append(); },
                                                    [&] { ds.Delete(); }}) {
    EXPECT_EQ(ErrorOf(op), "Cannot modify a read-only dataset");
    EXPECT_EQ(ds.State(), dsBrowse);
  }
}

TEST(DataSetEdit, RequiredFieldsMustHaveAValue) {
  MemDataSet ds;
  FillPeople(ds, {"Ann"});
  // Id must have a value for Post to succeed, so a record that has only Name is refused.
  ds.Append();
  ds.FieldByName("Name").SetAsString("NoId");
  EXPECT_EQ(ErrorOf([&] { ds.Post(); }), "Field 'Id' must have a value");
  EXPECT_EQ(ds.State(), dsInsert);  // still editable
  ds.FieldByName("Id").SetAsInteger(2);
  ds.Post();
  EXPECT_EQ(ds.StoredCount(), 2u);
}

TEST(DataSetEdit, FailedPostKeepsTheEditAndTheStoredRecord) {
  MemDataSet ds;
  FillPeople(ds, {"Ann"});
  ds.Edit();
  ds.FieldByName("Name").SetAsString("Changed");
  // SetFailPosts makes Post raise "post refused" without writing to storage.
  ds.SetFailPosts(true);
  EXPECT_EQ(ErrorOf([&] { ds.Post(); }), "post refused");
  EXPECT_EQ(ds.State(), dsEdit);
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "Changed");
  EXPECT_EQ(ds.StoredText(0, "Name"), "Ann");
  EXPECT_THROW(ds.Next(), EDatabaseError);  // moving away tries to post too
  ds.SetFailPosts(false);
  // Once posts are allowed again, the edit that stayed in the buffer is written.
  ds.Post();
  EXPECT_EQ(ds.StoredText(0, "Name"), "Changed");
}

TEST(DataSetEdit, CloseCancelsAPendingEdit) {
  MemDataSet ds;
  FillPeople(ds, {"Ann"});
  bool cancelled = false;
  // Close with a pending edit runs the cancel path, so AfterCancel fires, storage is untouched and
  // no buffer stays allocated.
  ds.AfterCancel = [&](TDataSet&) { cancelled = true; };
  ds.Edit();
  ds.FieldByName("Name").SetAsString("Lost");
  ds.Close();
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(ds.StoredText(0, "Name"), "Ann");
  EXPECT_EQ(ds.LiveBuffers(), 0);
}

TEST(DataSetEdit, InsertRecordAndAppendRecordWriteInOneStep) {
  MemDataSet ds;
  FillPeople(ds, {"Ann", "Cid"});
  ds.Next();
  // Values go to the fields in order (Id, Name, Age); the record goes before Cid and is posted at
  // once, leaving dsBrowse.
  ds.InsertRecord({Variant(5), Variant("Bob"), Variant(30)});
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "Bob");
  // Age, given a default Variant, ends up null, as checked below.
  ds.AppendRecord({Variant(6), Variant("Dan"), Variant(), Variant::Null()});
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "Dan");
  EXPECT_TRUE(ds.FieldByName("Age").IsNull());
  EXPECT_EQ(VisibleNames(ds), (Names{"Ann", "Bob", "Cid", "Dan"}));
}

TEST(DataSetEdit, EventsComeInTheFrameworkOrder) {
  MemDataSet ds;
  FillPeople(ds, {"Ann"});
  std::vector<std::string> log;
  // Builds a handler that appends the given event name to log.
  auto rec = [&](const char* name) { return [&log, name](TDataSet&) { log.push_back(name); }; };
  ds.BeforeEdit = rec("BeforeEdit");
  ds.AfterEdit = rec("AfterEdit");
  ds.BeforePost = rec("BeforePost");
  ds.AfterPost = rec("AfterPost");
  ds.BeforeInsert = rec("BeforeInsert");
  ds.OnNewRecord = [&](TDataSet& d) {
    log.push_back("OnNewRecord");
    // Values set in OnNewRecord are in place before AfterInsert runs.
    d.FieldByName("Age").SetAsInteger(1);
  };
  ds.AfterInsert = rec("AfterInsert");
  ds.BeforeDelete = rec("BeforeDelete");
  ds.AfterDelete = rec("AfterDelete");
  ds.Edit();
  ds.FieldByName("Age").SetAsInteger(40);
  ds.Post();
  ds.Insert();
  EXPECT_FALSE(ds.Modified());  // values of OnNewRecord do not count as changes
  EXPECT_EQ(ds.FieldByName("Age").AsInteger(), 1);
  // No cancel handlers are set, so Cancel adds nothing to the log; Delete then removes Ann.
  ds.Cancel();
  ds.Delete();
  EXPECT_EQ(log, (std::vector<std::string>{"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost", "BeforeInsert",
                                           "OnNewRecord", "AfterInsert", "BeforeDelete", "AfterDelete"}));
}

TEST(DataSetEdit, FieldOnChangeFiresOnEveryWrite) {
  MemDataSet ds;
  FillPeople(ds, {"Ann"});
  int changes = 0;
  ds.FieldByName("Age").OnChange = [&](TField& f) {
    ++changes;
    EXPECT_EQ(f.FieldName(), "Age");
  };
  ds.Edit();
  ds.FieldByName("Age").SetAsInteger(3);
  // Clear counts as a write too, so there are two changes in total.
  ds.FieldByName("Age").Clear();
  EXPECT_EQ(changes, 2);
}

TEST(DataSetEdit, RefreshRereadsTheCurrentRecord) {
  MemDataSet ds;
  FillPeople(ds, {"Ann", "Bob"});
  ds.Next();
  // ExternalSet changes storage behind the dataset's back, so the buffer keeps Bob until Refresh.
  ds.ExternalSet(1, "Name", "Robert");
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "Bob");
  int refreshes = 0;
  ds.AfterRefresh = [&](TDataSet&) { ++refreshes; };
  ds.Refresh();
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "Robert");
  EXPECT_EQ(refreshes, 1);
  ds.ExternalDelete(1);  // the current record vanished: the neighbour shows
  ds.Refresh();
  // After the external delete only Ann remains, and Refresh makes her current.
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "Ann");
  EXPECT_EQ(ds.RecordCount(), 1);
}

TEST(DataSetEdit, KeyStateEndsWithPostOnMoveAndWithCancelOnClose) {
  MemDataSet ds;
  FillPeople(ds, {"Ann", "Bob"});
  ds.SetKey();
  EXPECT_EQ(ds.State(), dsSetKey);
  // In dsSetKey the write goes to the key, not to the record.
  ds.FieldByName("Name").SetAsString("Bob");
  EXPECT_EQ(ds.StoredText(0, "Name"), "Ann");  // the record is untouched
  ds.Next();                                  // CheckBrowseMode posts the key
  EXPECT_EQ(ds.State(), dsBrowse);
  // The posted key holds Bob, and the move went on to the second record, which is also Bob.
  EXPECT_EQ(ds.KeyText(), "Bob");
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "Bob");
  ds.SetKey();
  ds.Delete();  // deleting in key state only cancels
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(ds.StoredCount(), 2u);
  ds.SetKey();
  // Close in key state discards the key and frees every buffer.
  ds.Close();
  EXPECT_EQ(ds.LiveBuffers(), 0);
}

}  // namespace
}  // namespace duz::test
