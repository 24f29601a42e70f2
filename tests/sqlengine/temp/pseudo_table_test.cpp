// Tables of the TEMP and MEMORY pseudo-databases: names without regard to
// case, creation errors, visibility, BLOB values in cache entries, spilling
// to temporary files that disappear, and indexes kept consistent with the
// records through thousands of random writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "../storage/storage_fixture.h"
#include "platform/byte_order.h"
#include "platform/text.h"
#include "sqlengine/storage/blob/blob_header.h"
#include "sqlengine/storage/temp/memory_page_manager.h"
#include "sqlengine/table/temp/pseudo_database_data.h"

namespace duz {
namespace {

using test::NativeErrorOf;

// Builds an INT32 variant for Layout().SetValue.
TORQVariant Int(int32_t v) {
  TORQVariant x;
  x.SetAsInt32(v);
  return x;
}
// Builds a VARCHAR variant for string fields.
TORQVariant Str(const std::string& s) {
  TORQVariant x(bftVarchar);
  x.SetAsString(s);
  return x;
}

// A single integer field, N, which is field 0.
TORQTableMetadata OneField() {
  TORQTableMetadata m;
  m.Fields.Add("N", aftInteger);
  return m;
}

TEST(PseudoDatabases, CreationErrorsCarryTheirNumbers) {
  TORQTemporaryDatabaseData temp;
  TORQMemoryDatabaseData memory;
  EXPECT_EQ(temp.Name(), "TEMP");
  EXPECT_EQ(memory.Name(), "MEMORY");
  TORQTableMetadata blobIndexed;
  blobIndexed.Fields.Add("B", aftBlob);
  blobIndexed.Indexes.Add("IB", "B", {}, blobIndexed.Fields);
  TORQTableMetadata unknownColumn = OneField();
  // Renaming the index column after Add leaves an index on a field the table lacks.
  unknownColumn.Indexes.Add("IX", "N", {}, unknownColumn.Fields).Columns[0].FieldName = "GONE";
  struct Row {
    const char* What;
    std::function<void()> Fn;
    int Number;
  } rows[] = {
      {"temporary table without fields", [&] { temp.CreateTable("T", {}); }, 10132},
      {"memory table without fields", [&] { memory.CreateTable("T", {}); }, 10025},
      {"indexed BLOB", [&] { memory.CreateTable("B", blobIndexed); }, 20295},
      {"index on a missing field", [&] { temp.CreateTable("U", unknownColumn); }, 20043},
      {"name taken", [&] { memory.CreateTable("Dup", OneField()); memory.CreateTable("DUP", OneField()); }, 30395},
      {"open a missing table", [&] { temp.OpenTable("none"); }, 30405},
      {"drop a missing table", [&] { memory.DropTable("none"); }, 30405},
  };
  // Each creation, open or drop must raise its number. Temporary and memory tables report a table
  // without fields under different numbers.
  for (const Row& row : rows) EXPECT_EQ(NativeErrorOf(row.Fn), row.Number) << row.What;
  // Every creation on temp failed, and the duplicate on memory left the first "Dup" under its
  // original spelling.
  EXPECT_TRUE(temp.TableNames().empty()) << "failed creations leave no table";
  EXPECT_EQ(memory.TableNames(), std::vector<std::string>{"Dup"});
}

template <typename Db>
void ExpectNamesIgnoreCase(Db& db) {
  // The name matches in other cases, including the case of the accented letters, but not without
  // the accents. After the drop, the name can be created again.
  auto& t = db.CreateTable("R\xE9gl\xE9s", OneField());  // Windows-1252 "Réglés"
  EXPECT_EQ(db.FindTable("R\xC9GL\xC9S"), &t);
  EXPECT_EQ(&db.OpenTable("r\xe9gl\xe9s"), &t);
  EXPECT_EQ(db.FindTable("Regles"), nullptr);
  db.DropTable("R\xC9gL\xC9s");
  EXPECT_EQ(db.FindTable("R\xE9gl\xE9s"), nullptr);
  db.CreateTable("r\xe9gl\xe9s", OneField());
}

TEST(PseudoDatabases, TableNamesIgnoreCase) {
  TORQTemporaryDatabaseData temp;
  TORQMemoryDatabaseData memory;
  ExpectNamesIgnoreCase(temp);
  ExpectNamesIgnoreCase(memory);
}

// Two memory database objects keep separate tables, even under the same name.
TEST(PseudoDatabases, MemoryTablesBelongToTheirDatabaseObjectOnly) {
  TORQMemoryDatabaseData mine, other;
  auto& t = mine.CreateTable("M", OneField());
  auto rec = t.NewRecord();
  t.Layout().SetValue(rec.data(), 0, Int(7));
  t.Insert(rec.data());
  EXPECT_EQ(other.FindTable("M"), nullptr);
  EXPECT_EQ(other.CreateTable("M", OneField()).RecordCount(), 0);
  EXPECT_EQ(mine.OpenTable("M").RecordCount(), 1);
}

// Marks the field not null and writes a 32-bit little-endian handle just after the field's BLOB
// reference bytes.
void SetBlob(const TORQPseudoTableData& t, std::vector<uint8_t>& rec, int field, uint32_t handle) {
  t.Layout().SetNull(rec.data(), field, false);
  le::PutU32(rec.data() + t.Layout().MemoryOffset(field) + kBlobReferenceSize, handle);
}

// Tells a missing record apart from a record whose field 1 has no value.
std::string BlobText(TORQPseudoTableData& t, const TORQRecordId& id) {
  std::vector<uint8_t> rec;
  if (!t.Read(id, rec)) return "<no record>";
  const TORQBlobValue* v = t.BlobValue(rec.data(), 1);
  return v ? v->Stored : "<none>";
}

TEST(PseudoTables, BlobValuesStayInCacheEntriesOfTheirRecords) {
  TORQMemoryDatabaseData db;
  TORQTableMetadata m;
  m.Fields.Add("N", aftInteger);
  m.Fields.Add("B", aftBlob);
  auto& t = db.CreateTable("T", m);
  // Creates a cursor entry marked modified, whose handle a record buffer then carries into Insert
  // or Update.
  auto value = [&](const std::string& text) -> TORQBlobCacheEntry& {
    TORQBlobCacheEntry& e = t.NewBlobEntry();
    e.Value.Stored = text;
    e.Value.UncompressedSize = static_cast<int64_t>(text.size());
    e.Modified = true;
    return e;
  };
  auto rec = t.NewRecord();
  const uint32_t cursorHandle = value("first").Handle;
  SetBlob(t, rec, 1, cursorHandle);
  const TORQRecordId id = t.Insert(rec.data());
  t.ReleaseBlobEntry(cursorHandle);
  EXPECT_EQ(BlobText(t, id), "first") << "the record keeps its own copy";
  // Insert copied the value into an entry of the record, so releasing the cursor entry leaves no
  // cursor entries.
  EXPECT_EQ(t.CursorBlobEntries(), 0u);

  std::vector<uint8_t> again;
  ASSERT_TRUE(t.Read(id, again));
  // Inserting a buffer read from a record gives the new record its own entry.
  const TORQRecordId copy = t.Insert(again.data());
  EXPECT_EQ(BlobText(t, copy), "first");
  EXPECT_EQ(t.RecordBlobEntries(), 2u) << "a copied record does not share its value";

  // An unmodified field keeps the stored value; a modified one replaces it.
  ASSERT_TRUE(t.Read(id, again));
  t.Layout().SetValue(again.data(), 0, Int(5));
  ASSERT_TRUE(t.Update(id, again.data()));
  EXPECT_EQ(BlobText(t, id), "first");
  const uint32_t second = value("second").Handle;
  SetBlob(t, again, 1, second);
  ASSERT_TRUE(t.Update(id, again.data()));
  t.ReleaseBlobEntry(second);
  EXPECT_EQ(BlobText(t, id), "second");
  EXPECT_EQ(t.RecordBlobEntries(), 2u) << "the replaced value is released";
  // Setting the field to null on the copy releases its entry, leaving only the first record's
  // entry, which Delete then releases.
  t.Layout().SetNull(again.data(), 1, true);
  ASSERT_TRUE(t.Update(copy, again.data()));
  EXPECT_EQ(BlobText(t, copy), "<none>");
  EXPECT_EQ(t.RecordBlobEntries(), 1u);

  ASSERT_TRUE(t.Delete(id));
  EXPECT_EQ(t.RecordBlobEntries(), 0u);
}

TEST(PseudoTables, ATemporaryTableBeyondItsBudgetSpillsAndLeavesNoFile) {
  TORQTemporaryBudget budget;
  // Two memory pages and 100 memory records; 3000 rows exceed both, so both the pages file and the
  // records file appear.
  budget.MemoryPages = 2;
  budget.MemoryRecords = 100;
  TORQTemporaryDatabaseData db(budget);
  TORQTableMetadata m;
  m.Fields.Add("S", aftString, 40);
  m.Fields.Add("N", aftInteger);
  m.Indexes.Add("ByN", "N", {}, m.Fields);
  std::string pagesFile, recordsFile;
  {
    auto& t = db.CreateTable("Result", m);
    const int rows = 3000;
    for (int i = 0; i < rows; ++i) {
      auto rec = t.NewRecord();
      // 7919 shares no factor with 3000, so i * 7919 mod 3000 visits each of 0 to 2999 once: i = 1
      // gives 1919.
      const int n = (i * 7919) % rows;  // every number once, out of order
      t.Layout().SetValue(rec.data(), 0, Str("row " + std::to_string(n)));
      t.Layout().SetValue(rec.data(), 1, Int(n));
      t.Insert(rec.data());
    }
    pagesFile = t.PagesFileName();
    recordsFile = t.RecordsFileName();
    ASSERT_FALSE(pagesFile.empty());
    ASSERT_FALSE(recordsFile.empty());
    EXPECT_TRUE(std::filesystem::exists(pagesFile));
    EXPECT_TRUE(std::filesystem::exists(recordsFile));
    EXPECT_EQ(std::filesystem::path(recordsFile).filename().string().substr(0, 3), "ORQ");
    // The index delivers every record in order, read back from both stores.
    TORQBTreeRecordIndex& index = t.Index(0);
    TORQKeyPath path;
    int expected = 0;
    std::vector<uint8_t> rec;
    // The index must yield N = 0, 1, 2, ... with matching text, reading records from memory and
    // from the file alike.
    for (bool ok = index.First(0, path); ok; ok = index.Next(0, path), ++expected) {
      ASSERT_TRUE(t.Read(index.RecordId(0, path), rec));
      ASSERT_EQ(t.Layout().GetValue(rec.data(), 1).AsInt32(), expected);
      ASSERT_EQ(t.Layout().GetValue(rec.data(), 0).AsString(), "row " + std::to_string(expected));
    }
    EXPECT_EQ(expected, rows);
    EXPECT_TRUE(index.Check(0).Ok());
  }
  // The drop names the table in another case and still removes both files.
  db.DropTable("RESULT");
  EXPECT_FALSE(std::filesystem::exists(pagesFile));
  EXPECT_FALSE(std::filesystem::exists(recordsFile));
  // A table still open when its database object goes takes its file along.
  {
    TORQTemporaryDatabaseData other(budget);
    auto& t = other.CreateTable("Left", m);
    for (int i = 0; i < 300; ++i) {
      auto rec = t.NewRecord();
      t.Layout().SetValue(rec.data(), 1, Int(i));
      t.Insert(rec.data());
    }
    recordsFile = t.RecordsFileName();
    ASSERT_TRUE(std::filesystem::exists(recordsFile));
  }
  EXPECT_FALSE(std::filesystem::exists(recordsFile));
}

TEST(PseudoTables, UniqueKeysOnAPrefixColumnCompareWholeValues) {
  TORQMemoryDatabaseData db;
  TORQTableMetadata m;
  m.Fields.Add("S", aftString, 30);  // indexed by its first 20 characters
  TORQIndexOptions unique;
  unique.Unique = true;
  m.Indexes.Add("IS", "S", unique, m.Fields);
  auto& t = db.CreateTable("T", m);
  // Both values share the 20 indexed characters, so only a comparison of the whole value tells
  // them apart.
  const std::string common(20, 'x');
  auto insert = [&](const std::string& s) {
    auto rec = t.NewRecord();
    t.Layout().SetValue(rec.data(), 0, Str(s));
    return t.Insert(rec.data());
  };
  insert(common + "a");
  const TORQRecordId b = insert(common + "b");
  // A true duplicate is refused on insert and on update with 30320, while a different tail is
  // accepted.
  EXPECT_EQ(NativeErrorOf([&] { insert(common + "a"); }), 30320);
  auto rec = t.NewRecord();
  t.Layout().SetValue(rec.data(), 0, Str(common + "a"));
  EXPECT_EQ(NativeErrorOf([&] { t.Update(b, rec.data()); }), 30320);
  t.Layout().SetValue(rec.data(), 0, Str(common + "c"));
  EXPECT_TRUE(t.Update(b, rec.data()));
  EXPECT_EQ(t.RecordCount(), 2);
}

// Random writes on a table with a primary autoincrement index, a unique
// case-insensitive name index, a composite index and a descending one,
// checked against a model.
struct Row {
  int32_t Id = 0;
  std::string Name;
  int32_t Group = 0;
  std::optional<int32_t> Value;
};

// Keeps a reference to a table created in db, plus a model map from record id to the row that
// table should hold; db must outlive the object.
class RandomTable {
 public:
  template <typename Db>
  explicit RandomTable(Db& db) : t_(db.CreateTable("R", Metadata())) {}

  static TORQTableMetadata Metadata() {
    TORQTableMetadata m;
    m.Fields.Add("ID", aftAutoInc);
    m.Fields.Add("NAME", aftString, 12);
    m.Fields.Add("GRP", aftInteger);
    m.Fields.Add("V", aftInteger);
    TORQIndexOptions primary;
    primary.Primary = true;
    m.Indexes.Add("PK", "ID", primary, m.Fields);
    TORQIndexOptions uniqueNoCase;
    uniqueNoCase.Unique = true;
    uniqueNoCase.CaseInsensitive = true;
    m.Indexes.Add("ByName", "NAME", uniqueNoCase, m.Fields);
    m.Indexes.Add("ByGroupValue", "GRP;V", {}, m.Fields);
    TORQIndexOptions descending;
    descending.Descending = true;
    m.Indexes.Add("ByValueDesc", "V", descending, m.Fields);
    return m;
  }

  // Id 0 leaves the autoincrement field for the table to fill, and an empty Value leaves V as
  // NewRecord gives it.
  std::vector<uint8_t> Record(const Row& row) const {
    auto rec = t_.NewRecord();
    if (row.Id) t_.Layout().SetValue(rec.data(), 0, Int(row.Id));
    t_.Layout().SetValue(rec.data(), 1, Str(row.Name));
    t_.Layout().SetValue(rec.data(), 2, Int(row.Group));
    if (row.Value) t_.Layout().SetValue(rec.data(), 3, Int(*row.Value));
    return rec;
  }

  // Compares names after AsciiUpperCase, as the unique case-insensitive index does. except skips
  // the record being updated, so it may keep its own name.
  bool NameTaken(const std::string& name, std::optional<TORQRecordId> except) const {
    for (const auto& [id, row] : model_)
      if (AsciiUpperCase(row.Name) == AsciiUpperCase(name) && (!except || id != *except)) return true;
    return false;
  }

  void Step(std::mt19937& rng) {
    static const char letters[] = "abcdefABCDEF";
    std::string name;
    // Six letters in two cases give only 6^4 = 1296 distinct upper-cased names, so duplicates come
    // up often.
    for (int i = 0; i < 4; ++i) name += letters[rng() % 12];
    Row row{0, name, static_cast<int32_t>(rng() % 5), std::nullopt};
    if (rng() % 10) row.Value = static_cast<int32_t>(rng() % 50) - 25;
    // Half inserts, a quarter updates, a quarter deletes.
    const unsigned pick = rng() % 4;
    // pick 0 or 1 inserts, 2 updates, 3 deletes. Below 20 records every step inserts, so updates
    // and deletes always have a record to hit.
    const unsigned op = model_.size() < 20 || pick < 2 ? 0 : pick - 1;
    if (op == 0) {
      auto rec = Record(row);
      if (NameTaken(name, std::nullopt)) {
        EXPECT_EQ(NativeErrorOf([&] { t_.Insert(rec.data()); }), 30320) << name;
        return;
      }
      const TORQRecordId id = t_.Insert(rec.data());
      // Insert writes the assigned autoincrement value back into rec, so the model learns the Id
      // from the buffer.
      row.Id = t_.Layout().GetValue(rec.data(), 0).AsInt32();
      ASSERT_TRUE(model_.emplace(id, row).second);
      return;
    }
    auto it = model_.begin();
    // Picks a random existing record by its position in the model map.
    std::advance(it, static_cast<long>(rng() % model_.size()));
    const TORQRecordId id = it->first;
    if (op == 1) {
      // The update keeps the Id, so the primary key does not change.
      row.Id = it->second.Id;
      auto rec = Record(row);
      if (NameTaken(name, id)) {
        EXPECT_EQ(NativeErrorOf([&] { t_.Update(id, rec.data()); }), 30320) << name;
        return;
      }
      ASSERT_TRUE(t_.Update(id, rec.data()));
      it->second = row;
    } else {
      ASSERT_TRUE(t_.Delete(id));
      model_.erase(it);
    }
  }

  // Record ids of one index walked from first to last.
  std::vector<TORQRecordId> Walk(int index) {
    std::vector<TORQRecordId> ids;
    TORQKeyPath path;
    TORQBTreeRecordIndex& ix = t_.Index(index);
    for (bool ok = ix.First(0, path); ok; ok = ix.Next(0, path)) ids.push_back(ix.RecordId(0, path));
    return ids;
  }

  // The model's records in an order given by a "less" on rows; equal rows by
  // record id.
  template <typename Less>
  std::vector<TORQRecordId> Expected(Less less) const {
    std::vector<std::pair<TORQRecordId, Row>> rows(model_.begin(), model_.end());
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) { return less(a.second, b.second); });
    std::vector<TORQRecordId> ids;
    for (const auto& r : rows) ids.push_back(r.first);
    return ids;
  }

  void Check() {
    // The count and each index's own structural check come before the walks are compared with the
    // model.
    ASSERT_EQ(t_.RecordCount(), static_cast<int64_t>(model_.size()));
    for (int i = 0; i < t_.IndexCount(); ++i) ASSERT_TRUE(t_.Index(i).Check(0).Ok()) << i;
    // Nulls first in ascending order, last in descending order.
    auto nullsFirst = [](const std::optional<int32_t>& a, const std::optional<int32_t>& b) {
      // True when a is null and b is not, or both are set and a < b; equal values give false. For
      // example, (null, 3) is true and (3, null) is false.
      return a != b && (!a || (b && *a < *b));
    };
    EXPECT_EQ(Walk(0), Expected([](const Row& a, const Row& b) { return a.Id < b.Id; }));
    EXPECT_EQ(Walk(1), Expected([](const Row& a, const Row& b) {
                return AsciiUpperCase(a.Name) < AsciiUpperCase(b.Name);
              }));
    EXPECT_EQ(Walk(2), Expected([&](const Row& a, const Row& b) {
                return a.Group != b.Group ? a.Group < b.Group : nullsFirst(a.Value, b.Value);
              }));
    // Passing the arguments swapped orders V from high to low, with nulls last.
    EXPECT_EQ(Walk(3), Expected([&](const Row& a, const Row& b) { return nullsFirst(b.Value, a.Value); }));
    // Every record reads back as the model has it.
    std::vector<uint8_t> rec;
    for (const auto& [id, row] : model_) {
      ASSERT_TRUE(t_.Read(id, rec));
      // The whole record buffer must equal one rebuilt from the model, stored Id included.
      EXPECT_EQ(rec, Record(row));
    }
  }

  size_t Size() const { return model_.size(); }

 private:
  TORQPseudoTableData& t_;
  std::map<TORQRecordId, Row> model_;
};

TEST(PseudoTables, IndexesFollowRandomWritesOnMemoryAndTemporaryTables) {
  TORQMemoryDatabaseData memory;
  TORQTemporaryBudget small;
  small.MemoryPages = 3;
  small.MemoryRecords = 40;
  TORQTemporaryDatabaseData temp(small);
  // One generator serves both tables in turn, so the temporary table sees a different stream of
  // steps.
  std::mt19937 rng(20261212);
  RandomTable tables[] = {RandomTable(memory), RandomTable(temp)};
  for (RandomTable& table : tables) {
    for (int i = 1; i <= 3000; ++i) {
      table.Step(rng);
      if (i % 500 == 0) table.Check();
      // An ASSERT failure inside Step or Check returns only from that call; this stops the test
      // there.
      if (::testing::Test::HasFatalFailure()) return;
    }
    // With inserts at about half the steps, over 300 records must survive 3000 steps.
    EXPECT_GT(table.Size(), 300u);
  }
}

TEST(PseudoTables, EmptyAndDrop) {
  TORQMemoryDatabaseData db;
  TORQTableMetadata m = OneField();
  TORQIndexOptions unique;
  unique.Unique = true;
  m.Indexes.Add("IX", "N", unique, m.Fields);
  auto& t = db.CreateTable("T", m);
  for (int i = 0; i < 2000; ++i) {
    auto rec = t.NewRecord();
    t.Layout().SetValue(rec.data(), 0, Int(i));
    t.Insert(rec.data());
  }
  // 2000 rows take more than three memory pages.
  const int32_t used = t.MemoryPages().PagesInUse();
  EXPECT_GT(used, 3);
  t.EmptyTable();
  EXPECT_EQ(t.RecordCount(), 0);
  EXPECT_EQ(t.MemoryPages().PagesInUse(), 1) << "only the index root is left";
  TORQKeyPath path;
  EXPECT_FALSE(t.Index(0).First(0, path));
  auto rec = t.NewRecord();
  t.Layout().SetValue(rec.data(), 0, Int(5));
  t.Insert(rec.data());
  // After emptying, the unique index still refuses a repeated key.
  EXPECT_EQ(NativeErrorOf([&] { t.Insert(rec.data()); }), 30320) << "the emptied index still checks keys";
  // The drop names the table in lower case.
  db.DropTable("t");
  EXPECT_TRUE(db.TableNames().empty());
}

}  // namespace
}  // namespace duz
