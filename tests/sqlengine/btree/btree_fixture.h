// A fresh database file per test and helpers to build index values.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../storage/storage_fixture.h"
#include "sqlengine/orq_exception.h"
#include "sqlengine/sql/value/orq_variant.h"
#include "sqlengine/storage/btree/btree_record_index.h"
#include "sqlengine/storage/disk_database_data.h"
#include "support/temp_dir.h"

namespace duz::test {

// Builds a variant holding a 32-bit integer for use as an index key value.
inline TORQVariant Int(int32_t v) {
  TORQVariant x;
  x.SetAsInt32(v);
  return x;
}
// Makes the variant a varchar before setting the text, so the value has a string type.
inline TORQVariant Str(const std::string& s) {
  TORQVariant x(bftVarchar);
  x.SetAsString(s);
  return x;
}
// A default-constructed variant serves as a NULL key part; the key tests expect its marker byte to
// be 1.
inline TORQVariant Null() { return TORQVariant(); }

// A 4-byte signed integer key part, with an optional descending flag.
inline TORQIndexField IntField(bool descending = false) {
  TORQIndexField f;
  f.Name = "N";
  f.BaseType = bftSignedInt32;
  f.Size = 4;
  f.Descending = descending;
  return f;
}
// With indexedLength 0 the whole column is keyed. By the key-size cases, an indexedLength equal to
// size gives the same whole-column key, and a smaller one keys only a prefix.
inline TORQIndexField StrField(int32_t size, bool caseInsensitive = false, int32_t indexedLength = 0) {
  TORQIndexField f;
  f.Name = "S";
  f.BaseType = bftVarchar;
  f.Size = size;
  f.IndexedLength = indexedLength;
  f.CaseInsensitive = caseInsensitive;
  return f;
}

// Gives each test a new database file in its own temporary directory, opened for session 0, with
// helpers to create indexes and inspect them.
class BTreeDb : public ::testing::Test {
 protected:
  // One TORQDiskDatabaseData instance creates the file, and a separate one, kept in db, opens it.
  // The create must come first.
  void OpenDb(uint16_t pageSize, const TORQPassword& password) {
    path = dir / "index.fdb";
    TORQDatabaseCreateParams p;
    p.Password = password;
    p.PageSize = pageSize;
    TORQDiskDatabaseData().CreateDatabase(path, p);
    db = std::make_unique<TORQDiskDatabaseData>();
    db->OpenDatabase(path, password, false, false, false);
  }
  // Tests that read raw pages assume this 4096-byte page size and the empty password.
  void SetUp() override { OpenDb(4096, {}); }
  void TearDown() override {
    if (db && db->IsOpen()) {
      // Discards any uncommitted changes of session 0 before closing. This is skipped when the
      // database never opened.
      pm().RollbackSession(kSession);
      db->CloseDatabase();
    }
  }
  TORQDiskPageManager& pm() { return db->Pages(); }
  // The index starts with root page -1, meaning none yet. Create allocates its pages in the test
  // session.
  std::unique_ptr<TORQBTreeRecordIndex> NewIndex(std::vector<TORQIndexField> fields, bool unique = false) {
    auto index = std::make_unique<TORQBTreeRecordIndex>(pm(), std::move(fields), -1, unique);
    index->Create(kSession);
    return index;
  }
  // Record ids in index order.
  std::vector<TORQRecordId> Rids(TORQBTreeRecordIndex& index) {
    std::vector<TORQRecordId> out;
    // Walks the leaf entries from First through Next until Next returns false, so an empty index
    // gives an empty list.
    TORQKeyPath path;
    for (bool ok = index.First(kSession, path); ok; ok = index.Next(kSession, path))
      out.push_back(index.RecordId(kSession, path));
    return out;
  }
  void ExpectSound(TORQBTreeRecordIndex& index, int64_t entries) {
    const TORQBTreeCheckResult r = index.Check(kSession);
    // Each reported problem becomes its own test failure, and the checked entry count must equal
    // the expected count.
    for (const std::string& p : r.Problems) ADD_FAILURE() << p;
    EXPECT_EQ(r.Entries, entries);
  }

  static constexpr int32_t kSession = 0;
  TempDir dir;
  std::string path;
  std::unique_ptr<TORQDiskDatabaseData> db;
};

}  // namespace duz::test
