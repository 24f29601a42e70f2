// Engine sessions: connecting through the process-wide list of database
// data, passwords, the file's settings, disconnecting, creating a database,
// transactions, named objects and the pseudo-databases.
#include "session_fixture.h"

#include "sqlengine/session/orq_engine_error.h"

namespace duz {
namespace {

using test::ErrorOf;
using test::FileSettings;

// Each test gets a file path inside its own temp dir; no file exists until a test creates one.
class Sessions : public ::testing::Test {
 protected:
  void SetUp() override { path = dir / "s.fdb"; }
  // Besides the password and cipher, the page size, extent size and connection limit differ from
  // the defaults, so a test can tell values read from the file from values in the session
  // settings.
  void CreateEncrypted(const std::string& pw, uint8_t cipher) {
    TORQDatabaseCreateParams p;
    p.Password = {pw, cipher};
    p.PageSize = 16224;
    p.PagesPerExtent = 16;
    p.MaxConnections = 7;
    test::CreateParamsFile(path, test::SomeParams(), p);
  }
  test::TempDir dir;
  std::string path;
};

// The settings ask for cipher 0, 4096-byte pages, 8 pages per extent and 500 connections, yet
// after Connect the getters report the file's 3, 16224, 16 and 7. Settings like these do not
// override an existing file.
TEST_F(Sessions, TheFileSettingsWinOverTheComponents) {
  CreateEncrypted("secret", 3);
  TORQSessionSettings s = FileSettings(path, true, "secret");
  s.Password.CipherId = 0;
  s.PageSize = 4096;
  s.PagesPerExtent = 8;
  s.MaxConnections = 500;
  TORQLocalSession session(s);
  // SessionId is -1 before Connect and again after Disconnect.
  EXPECT_EQ(session.SessionId(), -1);
  session.Connect();
  EXPECT_TRUE(session.IsConnected());
  EXPECT_EQ(session.CipherId(), 3);
  EXPECT_EQ(session.PageSize(), 16224);
  EXPECT_EQ(session.PagesPerExtent(), 16);
  EXPECT_EQ(session.MaxConnections(), 7);
  EXPECT_FALSE(session.ReadOnly());
  EXPECT_FALSE(session.NeedsRepair());
  EXPECT_DOUBLE_EQ(session.FormatVersion(), 7.61);
  EXPECT_GE(session.SessionId(), 0);
  // The single table is the Params table written by CreateParamsFile, and TableExists matches
  // names regardless of letter case.
  EXPECT_EQ(session.GetTableListCount(), 1);
  EXPECT_TRUE(session.TableExists("PARAMS"));
  EXPECT_FALSE(session.TableExists("Other"));
  session.Disconnect();
  EXPECT_FALSE(session.IsConnected());
  EXPECT_EQ(session.SessionId(), -1);
}

TEST_F(Sessions, PasswordsOfTheFileAndOfTheOpenDatabaseData) {
  CreateEncrypted("secret", 1);
  // The file refuses a wrong password with the number components look for.
  TORQLocalSession wrong(FileSettings(path, true, "nope"));
  EXPECT_EQ(ErrorOf([&] { wrong.Connect(); }).first, 30445);
  EXPECT_FALSE(wrong.IsConnected());
  // Two sessions of one session name share the database data: the second
  // must bring the same password text.
  TORQLocalSession first(FileSettings(path, true, "secret"));
  first.Connect();
  TORQLocalSession second(FileSettings(path, true, "other"));
  // The wrong password here is refused with a different number (20298) from a wrong password given
  // to the file (30445), because it is checked against the open database data.
  EXPECT_EQ(ErrorOf([&] { second.Connect(); }).second, "Database password is invalid. - Native error: 20298");
  EXPECT_FALSE(second.IsConnected());
  TORQLocalSession third(FileSettings(path, true, "secret"));
  third.Connect();
  EXPECT_NE(third.SessionId(), first.SessionId());  // own connection slots
  // They share one database data: a property set by one is seen by the other.
  first.SetDatabaseDataProperty(4, 77);
  // Property 4 set through the first session is read back through the third.
  EXPECT_EQ(third.GetDatabaseDataProperty(4), 77);
  // Another session name opens the file through database data of its own.
  TORQSessionSettings otherName = FileSettings(path, true, "secret");
  otherName.SessionName = "Second";
  TORQLocalSession fourth(otherName);
  fourth.Connect();
  // Its own database data has never had property 4 set, so it reads 0.
  EXPECT_EQ(fourth.GetDatabaseDataProperty(4), 0);
  fourth.Disconnect();
  third.Disconnect();
  first.Disconnect();
}

TEST_F(Sessions, LastSessionClosesTheFileAndCreateRefusesAnOpenOne) {
  test::CreateParamsFile(path, test::SomeParams());
  TORQLocalSession a(FileSettings(path));
  a.Connect();
  TORQLocalSession creator(FileSettings(path));
  // Creating a database over a file that a session still holds fails with native error 20092.
  EXPECT_EQ(ErrorOf([&] { creator.CreateDatabase(); }).second,
            "Cannot create database. Database is already open - Native error: 20092");
  a.Disconnect();
  // Closed with its last session: the file can be written anew.
  TORQSessionSettings s = FileSettings(path);
  s.PageSize = 16224;
  TORQLocalSession fresh(s);
  // With its last session gone the file is written anew: it takes this session's page size of
  // 16224 and has no tables.
  fresh.CreateDatabase();
  fresh.Connect();
  EXPECT_EQ(fresh.PageSize(), 16224);
  EXPECT_EQ(fresh.GetTableListCount(), 0);
  fresh.Disconnect();
  // Single-user sessions of one process cannot mix with multi-user ones.
  TORQLocalSession single(FileSettings(path, false));
  single.Connect();
  TORQSessionSettings multi = FileSettings(path, true);
  // A multi-user session with no session name, tried while a single-user session of this process
  // is connected, is refused with 20235.
  multi.SessionName.clear();
  TORQLocalSession m(multi);
  EXPECT_EQ(ErrorOf([&] { m.Connect(); }).first, 20235);
  single.Disconnect();
}

TEST_F(Sessions, TransactionsCommitAndRollBackTheSessionsWrites) {
  test::CreateParamsFile(path, test::SomeParams());
  test::OpenTable t(FileSettings(path, true), "Params");
  TORQLocalSession& s = *t.Session;
  // Both Commit and Rollback fail with this same message when no transaction is open.
  const std::string noTx = "Database is not within a transaction. Cannot perform operation - Native error: 20229";
  EXPECT_EQ(ErrorOf([&] { s.Commit(false); }).second, noTx);
  EXPECT_EQ(ErrorOf([&] { s.Rollback(); }).second, noTx);
  // The counter is kept so the test can check that a commit raises it.
  const int32_t commits = s.GetCommitCounter();

  s.StartTransaction();
  EXPECT_TRUE(s.InTransaction());
  t.Cursor->InitRecordBuffer(t.Buf());
  t.Cursor->SetFieldValue(t.Buf(), 0, test::IntValue(10));
  t.Cursor->Post(t.Buf(), nullptr, true);
  // Inside the transaction the cursor already counts the new row (7). Rollback takes it back to 6
  // and leaves the rows in the order SomeParams wrote them.
  EXPECT_EQ(t.Cursor->GetRecordCount(), 7);
  s.Rollback();
  EXPECT_FALSE(s.InTransaction());
  EXPECT_EQ(t.Cursor->GetRecordCount(), 6);
  EXPECT_EQ(t.Ids(), (std::vector<int>{3, 1, 5, 2, 4, 6}));

  s.StartTransaction();
  t.Cursor->InitRecordBuffer(t.Buf());
  t.Cursor->SetFieldValue(t.Buf(), 0, test::IntValue(11));
  t.Cursor->Post(t.Buf(), nullptr, true);
  t.GoTo(1);
  t.Cursor->PrepareEdit(t.Buf());
  // The copy taken after PrepareEdit is handed to Post as the image the edit started from.
  std::vector<uint8_t> before(t.Buffer);
  t.Cursor->SetFieldValue(t.Buf(), 2, test::TextValue("changed"));
  t.Cursor->Post(t.Buf(), before.data(), false);
  s.Commit(true);
  EXPECT_FALSE(s.InTransaction());
  EXPECT_GT(s.GetCommitCounter(), commits);
  // The cursor goes first, and the session is disconnected before CheckFile opens the file through
  // a fresh object.
  t.Cursor.reset();
  s.Disconnect();
  EXPECT_TRUE(test::CheckFile(path).empty());

  // What the transaction wrote is in the file.
  test::OpenTable again(FileSettings(path), "Params");
  EXPECT_EQ(again.Cursor->GetRecordCount(), 7);
  again.GoTo(1);
  EXPECT_EQ(again.Text(2), "changed");
}

// Named objects work on a MEMORY session that is never connected.
TEST_F(Sessions, NamedObjectsReplaceByIdOrName) {
  TORQSessionSettings s;
  s.DatabaseName = "MEMORY";
  TORQLocalSession session(s);
  session.AddNamedObject(std::make_unique<TORQSessionNamedObjectSequenceValue>("Seq", 5, 10));
  session.AddNamedObject(std::make_unique<TORQSessionNamedObject>("Other", -1));
  // Names are looked up regardless of case: "SEQ" and "seq" both find "Seq".
  ASSERT_NE(session.FindNamedObject("SEQ"), nullptr);
  EXPECT_EQ(static_cast<TORQSessionNamedObjectSequenceValue*>(session.FindNamedObject("seq"))->Value, 10);
  // Same id: replaced, whatever the name.
  session.AddNamedObject(std::make_unique<TORQSessionNamedObjectSequenceValue>("Renamed", 5, 11));
  // The object with id 5 was replaced, so its old name "Seq" no longer finds anything.
  EXPECT_EQ(session.FindNamedObject("Seq"), nullptr);
  EXPECT_EQ(static_cast<TORQSessionNamedObjectSequenceValue*>(session.FindNamedObjectById(5))->Value, 11);
  // Id -1: replaced by name.
  session.AddNamedObject(std::make_unique<TORQSessionNamedObject>("OTHER", -1));
  // Objects with id -1 are matched by name, and the replacement keeps its own spelling "OTHER".
  EXPECT_EQ(session.FindNamedObject("other")->Name, "OTHER");
  EXPECT_TRUE(session.DeleteNamedObject("other"));
  // A second delete of the same name finds nothing and returns false.
  EXPECT_FALSE(session.DeleteNamedObject("other"));
  EXPECT_EQ(session.FindNamedObject("Other"), nullptr);
}

TEST_F(Sessions, MemoryAndTemporaryDatabasesHoldTablesOfTheProcess) {
  // Both pseudo-database names behave alike; each session of these reports session id 0.
  for (const char* db : {"MEMORY", "temp"}) {
    SCOPED_TRACE(db);
    TORQSessionSettings s;
    s.DatabaseName = db;
    TORQLocalSession session(s);
    session.Connect();
    EXPECT_EQ(session.SessionId(), 0);
    TORQCursorSettings cs;
    cs.TableName = "Scratch";
    TORQLocalCursor c(session, cs);
    EXPECT_EQ(ErrorOf([&] { c.OpenTable(); }).second,
              "Table not found, table name = Scratch - Native error: 30609");
    TORQCursorSettings create = cs;
    create.AllowCreate = true;
    TORQLocalCursor creator(session, create);
    creator.FieldDefs().Add("N", aftInteger);
    creator.FieldDefs().Add("S", aftString, 10);
    creator.OpenTable();
    EXPECT_TRUE(session.TableExists("SCRATCH"));
    // A second session of the process sees the same table.
    TORQLocalSession other(s);
    other.Connect();
    TORQLocalCursor reader(other, cs);
    reader.OpenTable();
    std::vector<uint8_t> buf(static_cast<size_t>(creator.RecordBufferSize()));
    creator.InitRecordBuffer(buf.data());
    creator.SetFieldValue(buf.data(), 0, test::IntValue(42));
    creator.Post(buf.data(), nullptr, true);
    EXPECT_EQ(reader.GetRecordCount(), 1);
    reader.CloseTable();
    creator.CloseTable();
    creator.DeleteTable();
    EXPECT_FALSE(session.TableExists("Scratch"));
    // Deleting the table a second time fails with 20132.
    EXPECT_EQ(ErrorOf([&] { creator.DeleteTable(); }).second, "Table 'Scratch' not found - Native error: 20132");
  }
}

// InMemory sends the cursor to the MEMORY database even on a file session. The table it creates
// has the file table's name but only field X, and deleting it leaves the file's Params table in
// place.
TEST_F(Sessions, InMemoryCursorOfAFileSessionUsesTheMemoryDatabase) {
  test::CreateParamsFile(path, test::SomeParams());
  TORQLocalSession file(FileSettings(path, true));
  file.Connect();
  TORQCursorSettings cs;
  cs.TableName = "Params";  // the name of a file table, but in memory
  cs.InMemory = true;
  cs.AllowCreate = true;
  TORQLocalCursor c(file, cs);
  c.FieldDefs().Add("X", aftInteger);
  c.OpenTable();
  EXPECT_EQ(c.FieldCount(), 1);
  EXPECT_EQ(c.GetRecordCount(), 0);
  TORQSessionSettings m;
  m.DatabaseName = "MEMORY";
  TORQLocalSession memory(m);
  memory.Connect();
  EXPECT_TRUE(memory.TableExists("Params"));
  c.CloseTable();
  c.DeleteTable();
  EXPECT_FALSE(memory.TableExists("Params"));
  EXPECT_TRUE(file.TableExists("Params"));  // the file's table is untouched
}

// Each message is "Orqstone Engine Error # ", the code, a space and the fixed text for that code.
// Code -8 has no fixed text and takes the text passed by the caller.
TEST(EngineErrors, MessagesCarryTheCodeAndItsText) {
  const std::vector<std::pair<int, std::string>> cases = {
      {-1, "Error adding record"},
      {-2, "Error updating record"},
      {-3, "Error deleting record"},
      {-4, "Error updating record - record was modified by other process"},
      {-5, "Error deleting record - record was modified by other process"},
      {-6, "Error updating record - record was deleted by other process"},
      {-7, "Error deleting record - record was deleted by other process"},
      {-9, "Cannot update record in temporary mode"},
      {-10, "Cannot delete record in temporary mode"},
      {-11, "Cannot cancel operation in temporary mode"},
      {-12, "Record is locked"},
      {-13, "Table is locked"},
  };
  for (const auto& [code, text] : cases) {
    try {
      RaiseEngineError(code);
      // Reached only if RaiseEngineError returned without throwing.
      ADD_FAILURE() << code;
    } catch (const EORQEngineError& e) {
      EXPECT_EQ(e.Code(), code);
      EXPECT_EQ(std::string(e.what()), "Orqstone Engine Error # " + std::to_string(code) + " " + text);
    }
  }
  try {
    RaiseEngineError(-8, "Constraint unique 'X' violated. Duplicate found. - Native error: 30320");
  } catch (const EORQEngineError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Orqstone Engine Error # -8 Constraint unique 'X' violated. Duplicate found. - Native error: 30320");
  }
}

}  // namespace
}  // namespace duz
