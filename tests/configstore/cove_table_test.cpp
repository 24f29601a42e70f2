// The dataset component: the update's open / read / stamp / close, the
// password gate and login dialog, names, filters, searches, ranges,
// bookmarks, read-only refusal and connection counting.
#include <gtest/gtest.h>

#include "configstore/cove_error.h"
#include "configstore/cove_session.h"
#include "configstore/cove_table.h"
#include "dataset/db_error.h"
#include "platform/file.h"
#include "store_fixture.h"
#include "support/scripted_dialogs.h"

namespace duz::cove {
namespace {

using namespace test;

// Drives TCoveTable through opening, editing, posting and closing, working on store files built by
// the helpers. MakeConfigStore and MakeVersions create and fill a file through OpenStore and Row,
// the component opens it through a temporary database shared per path in the default session, and
// the lower-level OpenStore rereads the file afterwards. ScriptedDialogs records every prompt and
// supplies scripted answers, so each test can check whether the login dialog appeared. ErrorOf
// turns a database error into its message so the exact texts can be compared.
std::string ErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const EDatabaseError& e) {
    // Only EDatabaseError is caught, so any other exception still reaches the test. A call that
    // returns normally yields the "(no error)" text, which never equals an expected message.
    return e.Message();
  }
  return "(no error)";
}

// scg.fnc as the application has it: one product record, encrypted.
std::string MakeConfigStore(const ::duz::test::TempDir& dir) {
  std::string path = dir / "scg.fnc";
  CreateStoreFile(path, ConfigStoreDescription());
  // Writes the one record through the lower-level store with the password, bypassing the component
  // under test.
  OpenStore st(path, "qerix", "Config");
  Row r(*st.t);
  r.Set("Product_Name", "Quorvel").Set("Product_Type", "Pro").Set("Version", "5.6").Set("Build", "(Build 3)");
  r.Set("Release", "01/06/2019").Set("Copyright", "2010-2019").Append();
  return path;
}

void OpenConfig(TCoveTable& t, const std::string& path, const char* password = "qerix") {
  t.SetDatabaseName(path);
  // A null password skips SetPassword, so opening falls back to the login dialog.
  if (password) t.SetPassword(password);
  t.SetTableName("Config");
  // The database name is set first, because setting it clears any table and index name set
  // earlier.
  t.SetActive(true);
}

TEST(CoveTableComponentTest, TheUpdateReadsStampsAndReadsBack) {
  ::duz::test::TempDir dir;
  ::duz::test::ScriptedDialogs dialogs;
  const std::string path = MakeConfigStore(dir);
  {
    TCoveTable t;
    OpenConfig(t, path);
    EXPECT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.RecNo(), 1);
    EXPECT_EQ(t.FieldByName("Product_Name").AsVariant().AsString(), "Quorvel");
    EXPECT_EQ(t.FieldByName("Product_Type").AsString(), "Pro");
    EXPECT_EQ(t.FieldValue("Version").AsString(), "5.6");
    EXPECT_EQ(t.FieldByName("Build").AsString(), "(Build 3)");
    t.Open();  // no effect when open
    t.Edit();
    t.FieldByName("Product_Type").SetAsString("Pro");
    t.FieldByName("Version").SetAsString("5.7");
    // Sets a field through a Variant instead of a string, so both setter paths are written by one
    // Post.
    t.FieldByName("Build").SetAsVariant(Variant(std::string("(Build 1)")));
    t.FieldByName("Release").SetAsString("05/01/2020");
    t.FieldByName("Copyright").SetAsString("2010-2020");
    t.Post();
    t.Close();
  }
  // With the password supplied up front, the whole update runs without any dialog.
  EXPECT_TRUE(dialogs.Prompts().empty());
  // The file is released: another opener can take it exclusively.
  EXPECT_NO_THROW(os::File::Open(path, os::FileAccess::ReadWrite, os::FileShare::Exclusive, os::FileCreate::OpenExisting));
  // Reopens below the component so the values are read from the file itself rather than from the
  // component's buffers.
  OpenStore st(path, "qerix", "Config");
  ASSERT_EQ(st.t->List(0).size(), 1u);
  Row r(*st.t);
  r.Read(st.t->List(0)[0]);
  EXPECT_EQ(r.Get("Product_Name"), "Quorvel");
  EXPECT_EQ(r.Get("Version"), "5.7");
  EXPECT_EQ(r.Get("Build"), "(Build 1)");
  EXPECT_EQ(r.Get("Release"), "05/01/2020");
  EXPECT_EQ(r.Get("Copyright"), "2010-2020");
}

TEST(CoveTableComponentTest, PasswordGate) {
  ::duz::test::TempDir dir;
  const std::string path = MakeConfigStore(dir);
  {
    ::duz::test::ScriptedDialogs dialogs;
    TCoveTable t;
    // A wrong password given in advance fails at once and does not fall back to the login dialog.
    EXPECT_EQ(ErrorOf([&] { OpenConfig(t, path, "wrong"); }), "Access denied");
    EXPECT_FALSE(t.Active());
    EXPECT_TRUE(dialogs.Prompts().empty());
  }
  {  // no password: the login dialog asks
    ::duz::test::ScriptedDialogs dialogs;
    dialogs.AnswerPassword("qerix");
    TCoveTable t;
    OpenConfig(t, path, nullptr);
    EXPECT_TRUE(t.Active());
    ASSERT_EQ(dialogs.Prompts().size(), 1u);
    EXPECT_EQ(dialogs.Prompts()[0].kind, "password");
    EXPECT_EQ(dialogs.Prompts()[0].caption, "Database Login");
  }
  {  // Cancel aborts silently
    ::duz::test::ScriptedDialogs dialogs;
    // The dialog is answered with Cancel, which must abort the open without a database error
    // message.
    dialogs.AnswerPassword("", false);
    TCoveTable t;
    EXPECT_THROW(OpenConfig(t, path, nullptr), EAbort);
    EXPECT_FALSE(t.Active());
    EXPECT_EQ(dialogs.Prompts().size(), 1u);
  }
}

TEST(CoveTableComponentTest, NamesAndStateRules) {
  ::duz::test::TempDir dir;
  const std::string path = MakeConfigStore(dir);
  TCoveTable t;
  t.SetTableName("Config");
  t.SetIndexName("X");
  t.SetDatabaseName(path);
  // Setting the database name cleared the table and index names set before it.
  EXPECT_EQ(t.TableName(), "");
  EXPECT_EQ(t.IndexName(), "");
  t.SetPassword("qerix");
  t.SetTableName("CONFIG");  // any letter case
  t.Open();
  // Both the table name and the database name are locked while the dataset is open.
  EXPECT_EQ(ErrorOf([&] { t.SetTableName("Other"); }), "Cannot perform this operation on an open dataset");
  EXPECT_EQ(ErrorOf([&] { t.SetDatabaseName(path); }), "Cannot perform this operation on an open dataset");
  t.Close();
  // Closing the last user dropped the temporary database and its password.
  t.SetPassword("qerix");
  // A table name that is not in the file is only reported when Open is called.
  t.SetTableName("Missing");
  EXPECT_EQ(ErrorOf([&] { t.Open(); }), "Table 'Missing' not found");
  TCoveTable u;
  u.SetTableName("Config");
  EXPECT_EQ(ErrorOf([&] { u.Open(); }), "Database name missing");
  u.SetSessionName("Nope");
  // An unknown session name is reported at Open, before the missing database name is looked at.
  EXPECT_EQ(ErrorOf([&] { u.Open(); }), "Invalid session name Nope");
}

TEST(CoveTableComponentTest, LongTextIsCutAndReadOnlyRefusesEdits) {
  ::duz::test::TempDir dir;
  const std::string path = MakeConfigStore(dir);
  {
    TCoveTable t;
    OpenConfig(t, path);
    t.Edit();
    // Only the first 10 characters, "5.7.0.0.0.", are kept, and the Post succeeds without raising
    // an error.
    t.FieldByName("Version").SetAsString("5.7.0.0.0.0.1");  // 13 characters in a 10-character field
    t.Post();
    EXPECT_EQ(t.FieldByName("Version").AsString(), "5.7.0.0.0.");
    t.Close();
  }
  // The read-only attribute on the file still lets the table open, but editing is refused.
  ASSERT_TRUE(os::SetFileAttributes(path, os::faReadOnly));
  {
    TCoveTable t;
    OpenConfig(t, path);
    EXPECT_EQ(ErrorOf([&] { t.Edit(); }), "Cannot modify a read-only dataset");
  }
  // With the attribute cleared, the component's own read-only flag gives the same refusal.
  os::SetFileAttributes(path, 0);
  TCoveTable t;
  t.SetReadOnly(true);
  OpenConfig(t, path);
  EXPECT_EQ(ErrorOf([&] { t.Edit(); }), "Cannot modify a read-only dataset");
}

// A table of versions for filters, searches and ranges.
std::string MakeVersions(const ::duz::test::TempDir& dir) {
  StoreDescription s;
  StoreTableDescription t;
  t.name = "V";
  // Id is auto-increment and ByVersion compares versions without regard to case, which the
  // searches below rely on.
  t.fields = {Field("Id", cftAutoInc), Field("Version", cftString, 10), Field("Day", cftDate), Field("N", cftInteger)};
  t.indexes = {Index("ById", tiPrimary, {0}), Index("ByVersion", tiCaseInsensitive, {1})};
  s.tables = {t};
  std::string path = dir / "v.fnc";
  CreateStoreFile(path, s);
  OpenStore st(path, "", "V");
  Row r(*st.t);
  const char* rows[][3] = {{"5.6", "01/01/2019", "4"}, {"5.7", "15/03/2020", "8"}, {"4.9", "31/12/2018", "15"},
                           {"50", "02/02/2021", "16"}, {"abc", "05/01/2020", "23"}};
  // Each row is given Id 0, and the sixth record appended later reads back as Id 6.
  for (auto& row : rows) r.Set("Id", "0").Set("Version", row[0]).Set("Day", row[1]).Set("N", row[2]).Append();
  return path;
}

std::vector<std::string> Visible(TCoveTable& t, const char* field = "Version") {
  std::vector<std::string> out;
  // Moves the cursor, so the table is left at Eof afterwards.
  for (t.First(); !t.Eof(); t.Next()) out.push_back(t.FieldByName(field).AsString());
  return out;
}

TEST(CoveTableComponentTest, FiltersSelectAndReportErrors) {
  ::duz::test::TempDir dir;
  const std::string path = MakeVersions(dir);
  TCoveTable t;
  t.SetDatabaseName(path);
  t.SetTableName("V");
  // The trailing '*' makes a partial compare. "5.6" and "5.7" match the "5." prefix, while "50"
  // does not.
  t.SetFilterText("Version = '5.*'");
  t.SetFiltered(true);
  t.Open();
  EXPECT_EQ(Visible(t), (std::vector<std::string>{"5.6", "5.7"}));
  EXPECT_EQ(t.RecordCount(), 2);
  // The second option turns partial compare off. No version is literally "5.*", so nothing
  // remains.
  t.SetFilterOptions({false, true});  // no partial compare: the '*' is literal
  EXPECT_EQ(t.RecordCount(), 0);
  t.SetFilterOptions({});
  struct Case {
    const char* filter;
    std::vector<std::string> expected;
  } cases[] = {
      {"N > 8 AND N < 20", {"4.9", "50"}},
      {"NOT (N = 4) AND (N = 8 OR [Version] = 'abc')", {"5.7", "abc"}},
      {"Version LIKE '5_%'", {"5.6", "5.7", "50"}},
      {"N IN (4, 23, 99)", {"5.6", "abc"}},
      {"UPPER(Version) = 'ABC'", {"abc"}},
      {"SUBSTRING(Version, 2, 1) = '.' AND TRIM('  x ') = 'x'", {"5.6", "5.7", "4.9"}},
      {"YEAR(Day) = 2020", {"5.7", "abc"}},
      {"Day < '06/01/2019' /* month/day/year */", {"5.6", "4.9"}},
      {"MONTH(Day) * 2 - 1 = 3", {"50"}},
      {"N / 2 > 7.5", {"50", "abc"}},
      {"N-4 = 0", {"5.6"}},
      {"True", {"5.6", "5.7", "4.9", "50", "abc"}},
  };
  for (const Case& c : cases) {
    t.SetFilterText(c.filter);
    EXPECT_EQ(Visible(t), c.expected) << c.filter;
  }
  struct Bad {
    const char* filter;
    const char* error;
  } bad[] = {
      {"N = ", "Expression expected but nothing found"},
      {"N = )", "Expression expected but ')' found"},
      {"(N = 1", "')' expected but nothing found"},
      {"N = 1 1", "Filter expression incorrectly terminated"},
      {"[Version = 'x'", "Unterminated field name"},
      {"Version = 'x", "Unterminated string constant"},
      {"N = #", "Invalid filter expression character: '#'"},
      {"N IN 1", "'(' expected but '1' found"},
      {"N IN ()", "IN predicate list may not be empty"},
      {"UPPER(Version", "')' or ',' expected but nothing found"},
      {"N = 'x'", "Type mismatch in expression"},
      {"Version + 1 = 2", "Type mismatch in expression"},
      {"N", "Type mismatch in expression"},
      {"Nope = 1", "Field 'Nope' not found"},
  };
  // A valid filter is set first, so each failed assignment can be checked to leave the previous
  // text in place.
  t.SetFilterText("N = 4");
  for (const Bad& b : bad) {
    EXPECT_EQ(ErrorOf([&] { t.SetFilterText(b.filter); }), b.error) << b.filter;
    EXPECT_EQ(t.Filter(), "N = 4") << "the old text stays after " << b.filter;
  }
  t.SetFiltered(false);
  EXPECT_EQ(t.RecordCount(), 5);
  // Find operations scan without narrowing the list.
  t.SetFilterText("N > 5 AND N < 20");
  EXPECT_TRUE(t.FindFirst());
  EXPECT_EQ(t.FieldByName("Version").AsString(), "5.7");
  EXPECT_TRUE(t.FindNext());
  EXPECT_EQ(t.FieldByName("Version").AsString(), "4.9");
  EXPECT_TRUE(t.FindLast());
  EXPECT_EQ(t.FieldByName("Version").AsString(), "50");
  EXPECT_TRUE(t.FindPrior());
  EXPECT_EQ(t.FieldByName("Version").AsString(), "4.9");
  EXPECT_EQ(t.RecordCount(), 5);
}

TEST(CoveTableComponentTest, IndexesSearchesRangesAndBookmarks) {
  ::duz::test::TempDir dir;
  const std::string path = MakeVersions(dir);
  TCoveTable t;
  t.SetDatabaseName(path);
  t.SetTableName("V");
  t.Open();
  // With no index name set, the primary index is current.
  EXPECT_EQ(t.CurrentIndex(), 0);  // the primary index
  EXPECT_EQ(t.IndexDefs().Count(), 2);
  t.SetIndexName("byversion");
  // In ByVersion order, "50" sorts after "5.7" because the characters are compared, not the
  // numbers.
  EXPECT_EQ(Visible(t), (std::vector<std::string>{"4.9", "5.6", "5.7", "50", "abc"}));
  t.SetIndexName("nope");  // falls back to the primary index
  EXPECT_EQ(t.CurrentIndex(), 0);
  t.SetIndexName("ByVersion");
  // Lookup without a match: Null, position kept.
  t.First();
  t.Next();
  EXPECT_TRUE(t.Lookup("Version", Variant(std::string("9.9")), "N").IsNull());
  EXPECT_EQ(t.FieldByName("Version").AsString(), "5.6");
  EXPECT_EQ(t.Lookup("Version", Variant(std::string("50")), "N").AsString(), "16");
  // The first option makes the match ignore case, so "ABC" finds "abc", which is fifth in
  // ByVersion order.
  EXPECT_TRUE(t.Locate("Version", Variant(std::string("ABC")), {true, false}));
  EXPECT_EQ(t.RecNo(), 5);
  // Bookmarks.
  TBookmark b = t.Bookmark();
  t.First();
  t.GotoBookmark(b);
  EXPECT_EQ(t.FieldByName("Version").AsString(), "abc");
  // Range over the current index, both ends inclusive.
  t.SetRange({Variant(std::string("5"))}, {Variant(std::string("5.7"))});
  EXPECT_EQ(Visible(t), (std::vector<std::string>{"5.6", "5.7"}));
  // A record appended inside a range stays visible, placed by its key.
  t.Append();
  t.FieldByName("Version").SetAsString("5.65");
  t.Post();
  EXPECT_EQ(Visible(t), (std::vector<std::string>{"5.6", "5.65", "5.7"}));
  t.CancelRange();
  EXPECT_EQ(t.RecordCount(), 6);
  EXPECT_EQ(t.Lookup("Version", Variant(std::string("5.65")), "Id").AsString(), "6");  // auto-increment
  // Deleting the bookmarked record makes the bookmark unusable.
  ASSERT_TRUE(t.Locate("Version", Variant(std::string("abc")), {}));
  b = t.Bookmark();
  t.Delete();
  EXPECT_EQ(ErrorOf([&] { t.GotoBookmark(b); }), "Bookmark not found");
  // An empty name selects the primary index again, the same as naming ById.
  t.SetIndexName("");
  t.SetIndexName("ById");
  t.Close();
}

TEST(CoveTableComponentTest, RangesNeedAnIndexAndConnectionsAreCounted) {
  ::duz::test::TempDir dir;
  const std::string path = MakeConfigStore(dir);
  TCoveTable a, b;
  OpenConfig(a, path);
  // The Config table opened here has no active index, so SetRange refuses even empty bounds.
  EXPECT_EQ(ErrorOf([&] { a.SetRange({}, {}); }), "No index currently active");
  OpenConfig(b, path);
  ASSERT_NE(a.Database(), nullptr);
  // Both tables opened by the same path share one temporary database, and it counts their
  // connections.
  EXPECT_EQ(a.Database(), b.Database());  // one temporary database per path
  EXPECT_EQ(a.Database()->OpenCount(), 2);
  EXPECT_TRUE(a.Database()->Temporary());
  a.Close();
  EXPECT_EQ(b.Database()->OpenCount(), 1);
  // While b still holds the file, it cannot be deleted.
  EXPECT_FALSE(os::DeleteFile(path));  // still open
  b.Close();
  // Closing the last user removes the temporary database from the default session.
  EXPECT_EQ(DefaultSession().FindDatabase(path), nullptr);  // the temporary is gone
  // Refresh keeps the view.
  OpenConfig(a, path);
  a.Refresh();
  EXPECT_EQ(a.FieldByName("Product_Name").AsString(), "Quorvel");
}

TEST(CoveTableComponentTest, ComponentDatabaseReportsConnectionAndProgress) {
  ::duz::test::TempDir dir;
  StoreDescription s = ConfigStoreDescription();
  s.compress = true;
  s.tables[0].fields.push_back(Field("Notes", cftMemo));
  CreateStoreFile(dir / "m.fnc", s);
  TCoveDatabase db;
  db.SetDatabaseName("Store");
  db.SetFileName(dir / "m.fnc");
  std::vector<std::string> events;
  db.AfterConnect = [&](TCoveDatabase&) { events.push_back("connect"); };
  db.AfterDisconnect = [&](TCoveDatabase&) { events.push_back("disconnect"); };
  db.OnCompressProgress = [&](TCoveDatabase&, int p) { events.push_back("compress " + std::to_string(p)); };
  db.OnEncryptProgress = [&](TCoveDatabase&, int p) { events.push_back("encrypt " + std::to_string(p)); };
  {
    TCoveTable t;
    // The name is resolved to the registered component, not to a file path, and the lookup ignores
    // case; "Store" matches "store".
    t.SetDatabaseName("store");  // the component, by its name
    t.SetPassword("qerix");
    t.SetTableName("Config");
    t.Open();
    EXPECT_EQ(t.Database(), &db);
    t.Append();
    // A 5000-character memo is written through both compression and encryption, and each reports
    // its progress.
    t.FieldByName("Notes").SetAsString(std::string(5000, 'n'));
    t.Post();
    EXPECT_EQ(t.FieldByName("Notes").AsString(), std::string(5000, 'n'));
  }
  // The table went out of scope above, which closed it. With no connection kept, the component
  // disconnected.
  EXPECT_FALSE(db.Connected());  // KeepConnection is off
  // Compression is reported before encryption, and each reports only its final 100.
  EXPECT_EQ(events, (std::vector<std::string>{"connect", "compress 100", "encrypt 100", "disconnect"}));
}

}  // namespace
}  // namespace duz::cove
