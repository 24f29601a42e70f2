// RepairDatabase on files damaged on purpose (a record page, a BLOB page, an
// index page, a file left mid-commit): what can be read is kept, the log
// names what was lost, the repaired file passes orqtool check; Open offers
// the repair for a file that was not closed correctly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "maintenance_fixture.h"
#include "sqlengine/api/orq_database.h"
#include "sqlengine/api/orq_file_info.h"
#include "sqlengine/api/orq_table.h"
#include "support/scripted_dialogs.h"

namespace duz {
namespace {

using ::testing::HasSubstr;
using test::FileBytes;

// Page size handed to every page helper below, so page numbers from PagesOfType and IndexRoot are
// read and smashed at the same size.
constexpr uint16_t kPage = 4096;

// One Docs row as read back. The defaulted == compares every field, and body and image stay empty
// while their flag says NULL, so two NULL values compare equal.
struct DocRow {
  std::string title;
  double amount = 0;
  bool bodyNull = true, imageNull = true;
  std::string body, image;
  bool operator==(const DocRow&) const = default;
};

// The Docs rows by ID, read through the table component.
std::map<int, DocRow> ReadDocs(const std::string& path) {
  // The table finds the file through the alias "RepairRead", so the name set on the database and
  // on the table must match. Silent mode is set here as in Repair.
  TORQDatabase db;
  db.SetDatabaseName("RepairRead");
  db.SetDatabaseFileName(path);
  db.SetSilentMode(true);
  TORQTable t;
  t.SetDatabaseName("RepairRead");
  t.SetTableName("Docs");
  t.Open();
  // Keyed by ID, so comparisons do not depend on the order the table returns rows in; a repeated
  // ID would keep only its last row.
  std::map<int, DocRow> rows;
  for (t.First(); !t.Eof(); t.Next()) {
    DocRow r;
    r.title = t.FieldByName("Title").AsString();
    r.amount = t.FieldByName("Amount").AsFloat();
    // Body and Image are read as engine values so that NULL can be told apart from an empty value;
    // the value is copied only when it is not NULL.
    const TORQVariant body = t.EngineFieldValue("Body"), image = t.EngineFieldValue("Image");
    r.bodyNull = body.IsNull();
    r.imageNull = image.IsNull();
    if (!r.bodyNull) r.body = body.AsString();
    if (!r.imageNull) r.image = image.AsBytes();
    rows[t.FieldByName("ID").AsInteger()] = r;
  }
  return rows;
}

// Each test gets a fresh 300-row file in its own temporary directory. original is read before any
// damage and is the reference every check compares with.
struct DamagedFile {
  test::TempDir dir;
  std::string path = dir / "data.fdb";
  std::map<int, DocRow> original;

  DamagedFile() {
    test::WriteSource(path, test::WithRows(300));
    original = ReadDocs(path);
  }
  std::string Repair() {
    TORQDatabase db;
    db.SetDatabaseName("RepairDB");
    db.SetDatabaseFileName(path);
    db.SetSilentMode(true);
    // Starting from "stale" shows that RepairDatabase replaced the text: the index test expects an
    // empty log, which a left-over value would fail.
    std::string log = "stale";
    db.RepairDatabase(log);
    // After every repair no path + ".tmp" may remain, and the file must pass orqtool check with
    // exit 0; on failure its output is printed.
    EXPECT_FALSE(test::Exists(path + ".tmp"));
    const test::ToolResult check = test::Orqtool(dir, {"check", path});
    EXPECT_EQ(check.exit, 0) << check.out << check.err;
    return log;
  }
};

TEST(RepairDatabase, ADamagedRecordPageLosesOnlyItsRows) {
  DamagedFile f;
  ASSERT_EQ(f.original.size(), 300u);
  // With at least three pages of type 10, smashing the second leaves intact pages on both sides,
  // so the two size assertions can both hold: some rows lost, some kept.
  const std::vector<int32_t> pages = test::PagesOfType(f.path, kPage, 10);
  ASSERT_GE(pages.size(), 3u);
  test::SmashPage(f.path, kPage, pages[1]);

  const std::string log = f.Repair();
  const std::map<int, DocRow> repaired = ReadDocs(f.path);
  ASSERT_LT(repaired.size(), f.original.size());
  ASSERT_GT(repaired.size(), 0u);
  // Every surviving row must equal its original, and the exact lost count must appear in the log;
  // if 280 rows survive, it reads "20 of 300 records could not be read".
  for (const auto& [id, row] : repaired) EXPECT_EQ(row, f.original.at(id)) << "ID " << id;
  const size_t lost = f.original.size() - repaired.size();
  EXPECT_THAT(log, HasSubstr("Table 'Docs': " + std::to_string(lost) + " of 300 records could not be read"));
}

TEST(RepairDatabase, ADamagedBlobPageLosesOnlyThoseValues) {
  DamagedFile f;
  const std::vector<int32_t> pages = test::PagesOfType(f.path, kPage, 11);
  ASSERT_GE(pages.size(), 2u);
  // Middle entry of the list: with 5 pages this is pages[2], and with the asserted minimum of two
  // it is pages[1].
  test::SmashPage(f.path, kPage, pages[pages.size() / 2]);

  const std::string log = f.Repair();
  const std::map<int, DocRow> repaired = ReadDocs(f.path);
  // Smashing a page of type 11 must not lose a row: titles and amounts all match, and any
  // difference must be a value that was set before and is NULL now.
  ASSERT_EQ(repaired.size(), f.original.size()) << "every record page is intact";
  int damaged = 0;
  for (const auto& [id, row] : repaired) {
    const DocRow& was = f.original.at(id);
    EXPECT_EQ(row.title, was.title);
    EXPECT_EQ(row.amount, was.amount);
    if (row == was) continue;
    ++damaged;
    // A lost value becomes NULL and its record is named in the log.
    EXPECT_TRUE((row.imageNull && !was.imageNull) || (row.bodyNull && !was.bodyNull)) << "ID " << id;
  }
  // At least one value must differ, otherwise the smash left nothing the comparison could see.
  EXPECT_GT(damaged, 0);
  EXPECT_THAT(log, HasSubstr("the value of BLOB field"));
}

TEST(RepairDatabase, ADamagedIndexPageIsRebuiltFromTheRecords) {
  DamagedFile f;
  // Smashing the ByTitle root must make orqtool check fail first, so a passing check after the
  // repair shows the repair changed something; the repair must still report nothing lost.
  const int32_t root = test::IndexRoot(f.path, {}, "Docs", "ByTitle");
  ASSERT_GT(root, 0);
  test::SmashPage(f.path, kPage, root);
  EXPECT_NE(test::Orqtool(f.dir, {"check", f.path}).exit, 0) << "the damage is visible before the repair";

  EXPECT_EQ(f.Repair(), "");
  EXPECT_EQ(ReadDocs(f.path), f.original);
  // Walking Docs through ByTitle checks the rebuilt index: titles must come in non-decreasing
  // order and all 300 rows must be reached.
  TORQDatabase db;
  db.SetDatabaseName("IndexRead");
  db.SetDatabaseFileName(f.path);
  TORQTable t;
  t.SetDatabaseName("IndexRead");
  t.SetTableName("Docs");
  t.SetIndexName("ByTitle");
  t.Open();
  std::string previous;
  int seen = 0;
  for (t.First(); !t.Eof(); t.Next(), ++seen) {
    const std::string title = t.FieldByName("Title").AsString();
    EXPECT_LE(previous, title);
    previous = title;
  }
  EXPECT_EQ(seen, 300);
}

// Overwrites byte 42 in place; opening with in and out keeps the rest of the file instead of
// truncating it. After writing 1, ReadDatabaseFileInfo must report NeedsRepair.
void SetStateByte(const std::string& path, uint8_t state) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(42);
  f.put(static_cast<char>(state));
}

TEST(RepairDatabase, OpenOffersTheRepairOfAFileNotClosedCorrectly) {
  // Runs once answering Yes and once answering No, each on a fresh file.
  for (bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "repair" : "no repair");
    DamagedFile f;
    SetStateByte(f.path, 1);
    ASSERT_TRUE(ReadDatabaseFileInfo(f.path, "").NeedsRepair);
    test::ScriptedDialogs dialogs;
    dialogs.AnswerMessage(yes ? MsgResult::Yes : MsgResult::No);
    {
      TORQDatabase db;
      db.SetDatabaseName("OfferDB");
      db.SetDatabaseFileName(f.path);
      db.Open();
      EXPECT_TRUE(db.Connected());
    }
    ASSERT_FALSE(dialogs.Prompts().empty());
    EXPECT_EQ(dialogs.Prompts()[0].text, "Database file was not correctly closed last time. Do you want to repair it?");
    EXPECT_EQ(dialogs.Prompts()[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(dialogs.Prompts().size(), 1u) << "an empty repair log shows no warning";
    EXPECT_EQ(ReadDatabaseFileInfo(f.path, "").NeedsRepair, !yes);
    EXPECT_EQ(ReadDocs(f.path), f.original);
  }
}

TEST(RepairDatabase, OrqtoolRepairPrintsTheLog) {
  DamagedFile f;
  // orqtool repair must exit 0, print the log line about unreadable records, and leave a file that
  // orqtool check accepts.
  test::SmashPage(f.path, kPage, test::PagesOfType(f.path, kPage, 10).front());
  const test::ToolResult r = test::Orqtool(f.dir, {"repair", f.path});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("records could not be read"));
  EXPECT_EQ(test::Orqtool(f.dir, {"check", f.path}).exit, 0);
}

}  // namespace
}  // namespace duz
