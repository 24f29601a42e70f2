// Editing through a cursor: new records and their defaults, posts and
// deletes with their result codes, key violations, BLOB streams, bulk
// updates, and tables of the TEMP database that refuse edits.
#include "session_fixture.h"

#include "sqlengine/session/local_blob_stream.h"
#include "support/pseudo_random_bytes.h"

namespace duz {
namespace {

using test::EngineErrorOf;
using test::ErrorOf;
using test::IntValue;
using test::OpenTable;
using test::TextValue;

// Each test starts from a new Params file made in its own temporary directory. Tests needing other
// databases open MEMORY or TEMP sessions instead.
class CursorEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir / "edit.fdb";
    test::CreateParamsFile(path, test::SomeParams());
  }
  test::TempDir dir;
  std::string path;
};

TEST_F(CursorEdit, NewRecordIsNullExceptDefaultsAndPostsWithItsPosition) {
  OpenTable t(test::FileSettings(path), "Params");
  TORQCursor& c = *t.Cursor;
  c.InitRecordBuffer(t.Buf());
  // A new buffer has fields 0 to 3 NULL, while field 4 holds its default of 1.5.
  for (int f = 0; f < 4; ++f) EXPECT_TRUE(c.IsFieldNull(t.Buf(), f)) << f;
  EXPECT_DOUBLE_EQ(c.GetFieldValue(t.Buf(), 4).AsDouble(), 1.5);
  // The bookmark flag marks the buffer as a record not yet posted.
  EXPECT_EQ(t.Buf()[c.BookmarkFlagOffset()], bfInserted);
  c.SetFieldValue(t.Buf(), 0, IntValue(7));
  c.SetFieldValue(t.Buf(), 1, TextValue("eta"));
  // true posts an insert. The second argument is the record's earlier image, which the edit test
  // passes and inserts leave null.
  c.Post(t.Buf(), nullptr, true);
  EXPECT_EQ(c.LastResult(), 0);
  // The buffer now holds the record's position, and the cursor stands on it.
  const TORQRecordId id = TORQCursor::PositionOf(t.Buf() + c.BookmarkOffset());
  EXPECT_GE(id.PageNo, 0);
  ASSERT_EQ(c.GetRecord(t.Buf(), nmCurrent), nrOk);
  EXPECT_EQ(t.Id(), 7);
  EXPECT_EQ(t.Text(2), "NULL");
  // Params starts with six records, so the insert makes seven.
  EXPECT_EQ(c.GetRecordCount(), 7);
  c.SetIndexByName("ByName");
  // In ByName order the new record 7 falls between 5 and 3.
  EXPECT_EQ(t.Ids(), (std::vector<int>{1, 2, 4, 5, 7, 3, 6}));

  // Without defaults every field stays NULL.
  TORQLocalSession& s = *t.Session;
  TORQCursorSettings cs;
  cs.TableName = "Params";
  // NoDefaults keeps field 4 NULL even though it has a default.
  cs.NoDefaults = true;
  TORQLocalCursor plain(s, cs);
  plain.OpenTable();
  std::vector<uint8_t> buf = plain.NewRecordBuffer();
  EXPECT_TRUE(plain.IsFieldNull(buf.data(), 4));
}

TEST_F(CursorEdit, TextDefaultsOfOtherTypesAreExpressions) {
  TORQSessionSettings s;
  s.DatabaseName = "MEMORY";
  TORQLocalSession session(s);
  session.Connect();
  TORQCursorSettings cs;
  cs.TableName = "Defaults";
  cs.AllowCreate = true;
  TORQLocalCursor c(session, cs);
  c.FieldDefs().Add("N", aftInteger).Default.SetAsString("6 * 7");
  c.FieldDefs().Add("T", aftString, 10).Default.SetAsString("6 * 7");
  c.FieldDefs().Add("D", aftDate).Default.SetAsString("CURRENT_DATE");
  c.OpenTable();
  std::vector<uint8_t> buf = c.NewRecordBuffer();
  // An integer field's text default is evaluated as an expression, so 6 * 7 gives 42.
  EXPECT_EQ(c.GetFieldValue(buf.data(), 0).AsInt64(), 42);
  EXPECT_EQ(c.GetFieldValue(buf.data(), 1).AsString(), "6 * 7");  // text stays text
  // CURRENT_DATE is evaluated too, so the date field is not NULL.
  EXPECT_FALSE(c.IsFieldNull(buf.data(), 2));
  // The table is closed before DeleteTable removes it.
  c.CloseTable();
  c.DeleteTable();
}

TEST_F(CursorEdit, EditPostAndDeleteChangeTheFileAndKeepItSound) {
  {
    OpenTable t(test::FileSettings(path), "Params");
    TORQCursor& c = *t.Cursor;
    c.SetIndexByName("ByName");
    t.GoTo(4);
    c.PrepareEdit(t.Buf());
    // Copies the buffer right after PrepareEdit, which is the record's image before the change,
    // for Post to receive as the old record.
    std::vector<uint8_t> before(t.Buffer);
    c.SetFieldValue(t.Buf(), 1, TextValue("Aardvark"));
    c.Post(t.Buf(), before.data(), false);
    // The index order follows the new key; the cursor stays on the record.
    ASSERT_EQ(c.GetRecord(t.Buf(), nmCurrent), nrOk);
    EXPECT_EQ(t.Id(), 4);
    // "Aardvark" sorts before every other name, so record 4 moves first in ByName order and gets
    // RecNo 1.
    EXPECT_EQ(c.GetRecNo(), 1);
    EXPECT_EQ(t.Ids(), (std::vector<int>{4, 1, 2, 5, 3, 6}));
    // Delete: the next step goes on from where the record was.
    t.GoTo(2);
    // In the order 4, 1, 2, 5, 3, 6, deleting 2 leaves the cursor between 1 and 5: current fails,
    // next gives 5 and prior gives 1.
    c.Delete(t.Buf());
    ASSERT_NE(c.GetRecord(t.Buf(), nmCurrent), nrOk);
    ASSERT_EQ(c.GetRecord(t.Buf(), nmNext), nrOk);
    EXPECT_EQ(t.Id(), 5);
    ASSERT_EQ(c.GetRecord(t.Buf(), nmPrior), nrOk);
    EXPECT_EQ(t.Id(), 1);
    EXPECT_EQ(c.GetRecordCount(), 5);
    // Cancel leaves the record as it was.
    t.GoTo(6);
    c.PrepareEdit(t.Buf());
    c.SetFieldValue(t.Buf(), 2, TextValue("never"));
    c.Cancel();
    // RefreshRecord rereads the record, showing the cancelled text was never written.
    ASSERT_TRUE(c.RefreshRecord(t.Buf()));
    EXPECT_EQ(t.Text(2), "six");
  }
  // CheckFile returns a list of problems, so empty means the file is consistent once the block has
  // closed the table.
  EXPECT_TRUE(test::CheckFile(path).empty());
}

TEST_F(CursorEdit, ResultCodesOfRecordsChangedBehindTheCursor) {
  // Two sessions of the process with database data of their own (two
  // session names) behave like two users of the file.
  TORQSessionSettings a = test::FileSettings(path, true);
  TORQSessionSettings b = test::FileSettings(path, true);
  b.SessionName = "Other";
  OpenTable one(a, "Params");
  OpenTable two(b, "Params");
  struct Case {
    const char* Name;
    std::function<void()> Other;  // what the second user does to record 2
    std::function<void()> Mine;
    int Code;
  };
  int round = 0;
  // round numbers each update, so no two updates write the same text.
  auto otherUpdates = [&] {
    two.GoTo(2);
    two.Cursor->PrepareEdit(two.Buf());
    two.Cursor->SetFieldValue(two.Buf(), 2, TextValue("theirs " + std::to_string(++round)));
    two.Cursor->Post(two.Buf(), nullptr, false);
  };
  auto otherDeletes = [&] {
    two.GoTo(2);
    two.Cursor->Delete(two.Buf());
  };
  auto myEdit = [&] { one.Cursor->PrepareEdit(one.Buf()); };
  auto myDelete = [&] { one.Cursor->Delete(one.Buf()); };
  const std::vector<Case> cases = {
      {"edit after update", otherUpdates, myEdit, -4},
      {"delete after update", otherUpdates, myDelete, -5},
      {"edit after delete", otherDeletes, myEdit, -6},
      {"delete after delete", otherDeletes, myDelete, -7},
  };
  // In each case user one stands on record 2 and user two then changes or deletes it. User one's
  // edit or delete must then fail with the case's code, both thrown and as LastResult, with a
  // message starting "Orqstone Engine Error # <code> Error ".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    one.GoTo(2);
    c.Other();
    const auto [code, message] = EngineErrorOf(c.Mine);
    EXPECT_EQ(code, c.Code);
    EXPECT_EQ(message.rfind("Orqstone Engine Error # " + std::to_string(c.Code) + " Error ", 0), 0u) << message;
    EXPECT_EQ(one.Cursor->LastResult(), c.Code);
    // Put record 2 back as it was for the next case.
    two.Cursor->SetToBegin();
    if (!two.Cursor->Locate("ID_Prm", {IntValue(2)}, {})) {
      two.Cursor->InitRecordBuffer(two.Buf());
      two.Cursor->SetFieldValue(two.Buf(), 0, IntValue(2));
      two.Cursor->SetFieldValue(two.Buf(), 1, TextValue("beta"));
      two.Cursor->SetFieldValue(two.Buf(), 2, TextValue("two"));
      two.Cursor->Post(two.Buf(), nullptr, true);
    }
  }
  // An update posted over a record that went after the edit began: -6.
  one.GoTo(3);
  one.Cursor->PrepareEdit(one.Buf());
  two.GoTo(3);
  // The delete comes after PrepareEdit succeeded, so only the Post can fail.
  two.Cursor->Delete(two.Buf());
  one.Cursor->SetFieldValue(one.Buf(), 2, TextValue("late"));
  EXPECT_EQ(EngineErrorOf([&] { one.Cursor->Post(one.Buf(), nullptr, false); }).first, -6);
}

TEST_F(CursorEdit, KeyViolationsAreResultEight) {
  OpenTable t(test::FileSettings(path), "Params");
  TORQCursor& c = *t.Cursor;
  c.InitRecordBuffer(t.Buf());
  c.SetFieldValue(t.Buf(), 0, IntValue(3));
  // Params already holds ID 3, so posting it again violates the primary key.
  const auto [code, message] = EngineErrorOf([&] { c.Post(t.Buf(), nullptr, true); });
  EXPECT_EQ(code, -8);
  EXPECT_EQ(message, "Orqstone Engine Error # -8 Primary Key constraint 'C_PK$ID_Prm' violated. Duplicate found. - Native error: 30319");
  // CheckConstraints reports the same violation as a plain error carrying native error 30319, not
  // the engine code -8.
  EXPECT_EQ(ErrorOf([&] { c.CheckConstraints(t.Buf(), true); }).first, 30319);
  // An update onto another record's key is refused the same way, and
  // nothing changed.
  t.GoTo(1);
  c.PrepareEdit(t.Buf());
  c.SetFieldValue(t.Buf(), 0, IntValue(2));
  EXPECT_EQ(EngineErrorOf([&] { c.Post(t.Buf(), nullptr, false); }).first, -8);
  c.Cancel();
  EXPECT_EQ(c.GetRecordCount(), 6);
  // The cursor is released and the session disconnected before CheckFile, so the file is closed
  // when it is checked.
  t.Cursor.reset();
  t.Session->Disconnect();
  EXPECT_TRUE(test::CheckFile(path).empty());
}

TEST_F(CursorEdit, BlobStreamsReadWriteOncePerFieldAndRefuseWritesWhenReadOnly) {
  // 70000 bytes of test data from seed 5.
  const std::string big = test::PseudoRandomBytes(70000, 5);
  {
    OpenTable t(test::FileSettings(path), "Params");
    TORQCursor& c = *t.Cursor;
    t.GoTo(1);
    {
      // Field 3 is the memo. While s is open, a second stream on the field fails with 30603, and
      // the read stream refuses Write and SetSize with 30604.
      auto s = c.OpenBlobStream(t.Buf(), 3, bmRead);
      EXPECT_EQ(s->ReadAll(), "first memo");
      EXPECT_EQ(ErrorOf([&] { c.OpenBlobStream(t.Buf(), 3, bmRead); }).second,
                "BLOB field already opened. FieldNo = 3, FieldName = Memo - Native error: 30603");
      char x = 'x';
      EXPECT_EQ(ErrorOf([&] { s->Write(&x, 1); }).second, "Cannot write to read only stream - Native error: 30604");
      EXPECT_EQ(ErrorOf([&] { s->SetSize(0); }).first, 30604);
    }
    // Each stream lives in its own block, so it is closed before the next PrepareEdit or Post.
    c.PrepareEdit(t.Buf());
    {
      auto s = c.OpenBlobStream(t.Buf(), 3, bmReadWrite);
      s->Seek(0, TSeekOrigin::soEnd);
      s->WriteAll(big);
    }
    c.Post(t.Buf(), nullptr, false);
    // Record 3's memo is NULL, so a read stream on it has size 0.
    t.GoTo(3);  // NULL memo
    {
      auto s = c.OpenBlobStream(t.Buf(), 3, bmRead);
      EXPECT_EQ(s->Size(), 0);
    }
    c.PrepareEdit(t.Buf());
    {
      auto s = c.OpenBlobStream(t.Buf(), 3, bmWrite);
      s->WriteAll("written");
    }
    c.Post(t.Buf(), nullptr, false);
    // A BLOB set through its value and cleared to NULL.
    t.GoTo(2);
    c.PrepareEdit(t.Buf());
    // A bftClob variant with no value, which SetFieldValue stores as NULL.
    TORQVariant none(bftClob);
    c.SetFieldValue(t.Buf(), 3, none);
    c.Post(t.Buf(), nullptr, false);
    // Closing the table detaches a stream still open.
    t.GoTo(6);
    auto open = c.OpenBlobStream(t.Buf(), 3, bmRead);
    // CloseTable detaches the stream still open: Size or Read then throw native error 30601.
    c.CloseTable();
    EXPECT_EQ(ErrorOf([&] { open->Size(); open->Read(nullptr, 0); }).first, 30601);
  }
  EXPECT_TRUE(test::CheckFile(path).empty());
  // The reopened file must show record 1's memo as the 70000 bytes, record 3's as "written" and
  // record 2's as NULL.
  OpenTable t(test::FileSettings(path), "Params");
  t.GoTo(1);
  EXPECT_EQ(t.Cursor->GetFieldValue(t.Buf(), 3).AsBytes(), big);
  t.GoTo(3);
  EXPECT_EQ(t.Text(3), "written");
  t.GoTo(2);
  EXPECT_TRUE(t.Cursor->IsFieldNull(t.Buf(), 3));
}

TEST_F(CursorEdit, BulkUpdateCommitsOnceAndRollsBackAll) {
  OpenTable t(test::FileSettings(path), "Params");
  TORQCursor& c = *t.Cursor;
  auto add = [&](int id) {
    c.InitRecordBuffer(t.Buf());
    c.SetFieldValue(t.Buf(), 0, IntValue(id));
    c.Post(t.Buf(), nullptr, true);
  };
  // Inside a bulk update, the 50 posts must not add to the session's commit counter.
  const int32_t commits = t.Session->GetCommitCounter();
  c.BeginBulkUpdate();
  for (int i = 100; i < 150; ++i) add(i);
  EXPECT_EQ(t.Session->GetCommitCounter(), commits);
  // Rolling back discards all 50 inserts, so the count returns to 6.
  c.RollbackBulkUpdate();
  EXPECT_EQ(c.GetRecordCount(), 6);
  c.BeginBulkUpdate();
  for (int i = 100; i < 150; ++i) add(i);
  c.CommitBulkUpdate();
  // The whole bulk update counts as one commit, and 6 + 50 = 56 records remain.
  EXPECT_EQ(t.Session->GetCommitCounter(), commits + 1);
  EXPECT_EQ(c.GetRecordCount(), 56);
  t.Cursor.reset();
  t.Session->Disconnect();
  EXPECT_TRUE(test::CheckFile(path).empty());
}

TEST_F(CursorEdit, TemporaryTablesTakeRecordsButRefuseEdits) {
  TORQSessionSettings s;
  s.DatabaseName = "TEMP";
  TORQLocalSession session(s);
  session.Connect();
  TORQCursorSettings cs;
  cs.TableName = "Result1";
  cs.AllowCreate = true;
  TORQLocalCursor c(session, cs);
  c.FieldDefs().Add("N", aftInteger);
  c.FieldDefs().Add("B", aftBlob);
  c.OpenTable();
  // A table in the TEMP database is temporary: it takes inserts and reads, including a BLOB, but
  // edits fail with -9 and deletes with -10.
  EXPECT_TRUE(c.IsTemporaryTable());
  std::vector<uint8_t> buf = c.NewRecordBuffer();
  c.SetFieldValue(buf.data(), 0, IntValue(1));
  TORQVariant blob(bftBlob);
  blob.SetAsBytes("payload", bftBlob);
  c.SetFieldValue(buf.data(), 1, blob);
  c.Post(buf.data(), nullptr, true);
  c.SetToBegin();
  ASSERT_EQ(c.GetRecord(buf.data(), nmNext), nrOk);
  EXPECT_EQ(c.GetFieldValue(buf.data(), 1).AsBytes(), "payload");
  EXPECT_EQ(EngineErrorOf([&] { c.PrepareEdit(buf.data()); }).second,
            "Orqstone Engine Error # -9 Cannot update record in temporary mode");
  EXPECT_EQ(EngineErrorOf([&] { c.Delete(buf.data()); }).second,
            "Orqstone Engine Error # -10 Cannot delete record in temporary mode");
  // Releases the buffer from NewRecordBuffer before the table is deleted.
  c.FreeRecordBuffer(buf.data());
  c.DeleteTable();
}

TEST_F(CursorEdit, ReadOnlyCursorRefusesWrites) {
  TORQCursorSettings cs;
  cs.ReadOnly = true;
  OpenTable t(test::FileSettings(path), "Params", cs);
  t.Cursor->InitRecordBuffer(t.Buf());
  // Posting through a read-only cursor fails with native error 30612, and the count stays 6.
  EXPECT_EQ(ErrorOf([&] { t.Cursor->Post(t.Buf(), nullptr, true); }).first, 30612);
  EXPECT_EQ(t.Cursor->GetRecordCount(), 6);
}

}  // namespace
}  // namespace duz
