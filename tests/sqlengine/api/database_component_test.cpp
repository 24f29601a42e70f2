// TORQDatabase: the open algorithm (names, missing file, passwords through
// the event, the dialog or neither), the file's settings winning, closing
// with its datasets, transactions and their messages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api_fixture.h"
#include "sqlengine/api/orq_database.h"
#include "sqlengine/api/orq_table.h"
#include "sqlengine/orq_exception.h"
#include "support/scripted_dialogs.h"

namespace duz {
namespace {

using ::testing::HasSubstr;
using test::MessageOf;
using test::NativeErrorOf;
using test::ParamsFile;

// Each case uses a fresh component, so a failed open leaves nothing behind for the next case.
TEST(DatabaseComponent, OpenRefusesWithoutNameOrFileAndStaysClosed) {
  ParamsFile f;
  struct Case {
    const char* what;
    std::string name, file, message;
  } cases[] = {
      {"no name", "", f.path, "Database name missing"},
      {"no file", "DB", f.dir / "missing.fdb", "Database file '" + (f.dir / "missing.fdb") + "' does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TORQDatabase db;
    db.SetDatabaseName(c.name);
    db.SetDatabaseFileName(c.file);
    EXPECT_THAT(MessageOf([&] { db.Open(); }), HasSubstr(c.message));
    EXPECT_FALSE(db.Connected());
  }
}

TEST(DatabaseComponent, WrongPasswordInSilentModeFailsWithTheEnginesError) {
  ParamsFile f("secret", 2);
  TORQDatabase db;
  db.SetDatabaseName("DB");
  db.SetDatabaseFileName(f.path);
  db.SetPassword("wrong");
  db.SetSilentMode(true);
  // In silent mode there is no prompt, and the engine's native error code comes through unchanged.
  // A cancelled dialog below yields the same code.
  EXPECT_EQ(NativeErrorOf([&] { db.Open(); }), 30445);
  EXPECT_FALSE(db.Connected());
}

TEST(DatabaseComponent, WrongPasswordAsksTheDialogUntilCancelled) {
  ParamsFile f("secret", 2);
  test::ScriptedDialogs dialogs;
  // Answers are consumed in order: the first is still wrong, so the dialog is shown twice before
  // "secret" opens the file.
  dialogs.AnswerPassword("still wrong");
  dialogs.AnswerPassword("secret");
  TORQDatabase db;
  db.SetDatabaseName("EXDB");
  db.SetDatabaseFileName(f.path);
  db.SetPassword("wrong");
  db.Open();
  EXPECT_TRUE(db.Connected());
  // After the open, Password() holds the answer that worked.
  EXPECT_EQ(db.Password(), "secret");
  ASSERT_EQ(dialogs.Prompts().size(), 2u);
  EXPECT_EQ(dialogs.Prompts()[0].kind, "password");
  EXPECT_EQ(dialogs.Prompts()[0].caption, "Database authentication");
  EXPECT_EQ(dialogs.Prompts()[0].text, "EXDB");
  db.Close();

  // The false flag makes this answer a Cancel, so the open gives up with the engine's error.
  dialogs.AnswerPassword("", false);  // Cancel
  db.SetPassword("wrong");
  EXPECT_EQ(NativeErrorOf([&] { db.Open(); }), 30445);
  EXPECT_FALSE(db.Connected());
}

TEST(DatabaseComponent, OnPasswordHandlerGivesThePasswordInsteadOfTheDialog) {
  ParamsFile f("secret", 1);
  test::ScriptedDialogs dialogs;  // any dialog would fail the test
  TORQDatabase db;
  db.SetDatabaseName("DB");
  db.SetDatabaseFileName(f.path);
  int calls = 0;
  // Setting the password and retry=true makes the open try again. A single call is enough here,
  // and the empty Prompts list shows the dialog was never shown.
  db.OnPassword = [&](TORQDatabase& d, bool& retry) {
    ++calls;
    d.SetPassword("secret");
    retry = true;
  };
  db.Open();
  EXPECT_TRUE(db.Connected());
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(dialogs.Prompts().empty());
}

TEST(DatabaseComponent, SecondConnectionOfTheProcessWithAnotherPasswordIsRefused) {
  ParamsFile f("secret", 1);
  TORQDatabase a, b;
  a.SetDatabaseName("A");
  b.SetDatabaseName("B");
  for (TORQDatabase* db : {&a, &b}) {
    db->SetDatabaseFileName(f.path);
    db->SetSilentMode(true);
    db->SetMultiUser(true);
  }
  a.SetPassword("secret");
  b.SetPassword("other");
  a.Open();
  // While a holds the file with one password, b's different password is refused. The same password
  // is accepted once b is given it.
  EXPECT_THAT(MessageOf([&] { b.Open(); }), HasSubstr("Database password is invalid."));
  EXPECT_FALSE(b.Connected());
  b.SetPassword("secret");
  b.Open();
  EXPECT_TRUE(b.Connected());
}

TEST(DatabaseComponent, TheFilesSettingsWinOverTheComponents) {
  ParamsFile f("secret", 3);
  TORQDatabase db;
  db.SetDatabaseName("DB");
  db.SetDatabaseFileName(f.path);
  db.SetPassword("secret");
  db.SetPageSize(16224);
  db.SetPagesPerExtent(64);
  db.SetMaxConnections(12);
  db.Open();
  // The values set on the component are replaced by the ones stored in the file when it was
  // created.
  EXPECT_EQ(db.PageSize(), 4096);
  EXPECT_EQ(db.PagesPerExtent(), 8);
  EXPECT_EQ(db.MaxConnections(), 500);
  EXPECT_EQ(db.CipherId(), 3);
  EXPECT_EQ(db.CurrentVersion(), "7.61 ");
}

TEST(DatabaseComponent, NewFileNameClosesTheConnectionAndItsTables) {
  ParamsFile f, g;
  TORQDatabase db;
  db.SetDatabaseName("DB");
  db.SetDatabaseFileName(f.path);
  // The table finds its database by name, and opening the table connects that database.
  TORQTable t;
  t.SetDatabaseName("DB");
  t.SetTableName("Params");
  t.Open();
  EXPECT_TRUE(db.Connected());
  db.SetDatabaseFileName(f.path);  // the same name changes nothing
  EXPECT_TRUE(t.Active());
  // A different file name closes the connection and every table using it.
  db.SetDatabaseFileName(g.path);
  EXPECT_FALSE(db.Connected());
  EXPECT_FALSE(t.Active());
  t.Open();  // opens the new file
  EXPECT_EQ(t.RecordCount(), 6);
}

TEST(DatabaseComponent, NamesAndSettingsAreRefusedWhileConnected) {
  ParamsFile f;
  TORQDatabase a, b;
  a.SetDatabaseName("Same");
  // Database names clash without regard to case.
  EXPECT_THAT(MessageOf([&] { b.SetDatabaseName("SAME"); }), HasSubstr("Duplicate database name 'SAME'"));
  a.SetDatabaseFileName(f.path);
  a.Open();
  EXPECT_THAT(MessageOf([&] { a.SetDatabaseName("Other"); }),
              HasSubstr("Cannot perform this operation on an open database"));
  // Settings such as Exclusive, like the name, are refused while the database is open.
  EXPECT_THAT(MessageOf([&] { a.SetExclusive(true); }), HasSubstr("Cannot perform this operation on an open database"));
}

TEST(DatabaseComponent, TransactionMessages) {
  ParamsFile f;
  TORQDatabase db;
  db.SetDatabaseName("DB");
  db.SetDatabaseFileName(f.path);
  EXPECT_THAT(MessageOf([&] { db.StartTransaction(); }),
              HasSubstr("Cannot perform this operation on a closed database"));
  db.Open();
  EXPECT_THAT(MessageOf([&] { db.Commit(); }),
              HasSubstr("Database is not within a transaction. Cannot perform operation"));
  db.StartTransaction();
  EXPECT_THAT(MessageOf([&] { db.StartTransaction(); }), HasSubstr("Database is already within a transaction"));
  db.Rollback();
  EXPECT_FALSE(db.InTransaction());
}

// Unlike an open, CreateDatabase writes the component's own settings into the new file. It does
// not connect, so the database is opened next, and a second CreateDatabase while open is refused.
TEST(DatabaseComponent, CreateDatabaseWritesAFileTheSettingsDescribe) {
  test::TempDir dir;
  TORQDatabase db;
  db.SetDatabaseName("New");
  db.SetDatabaseFileName(dir / "new.fdb");
  db.SetPassword("pw");
  db.SetCipherId(2);
  db.SetPageSize(16224);
  db.SetPagesPerExtent(64);
  db.SetMaxConnections(128);
  db.CreateDatabase();
  db.Open();
  EXPECT_EQ(db.PageSize(), 16224);
  EXPECT_EQ(db.PagesPerExtent(), 64);
  EXPECT_EQ(db.MaxConnections(), 128);
  EXPECT_EQ(db.CipherId(), 2);
  EXPECT_TRUE(db.TableNames().empty());
  EXPECT_THAT(MessageOf([&] { db.CreateDatabase(); }),
              HasSubstr("Cannot perform this operation on an open database"));
}

}  // namespace
}  // namespace duz
