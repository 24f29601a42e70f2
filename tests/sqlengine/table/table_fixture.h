// A database file for table tests, with helpers to fill memory records, give
// BLOB fields values, walk an index and count the file's allocated pages.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "sqlengine/table/disk_table.h"
#include "sqlengine/storage/blob/blob_record_hooks.h"
#include "sqlengine/orq_exception.h"
#include "sqlengine/storage/disk_database_data.h"
#include "support/pseudo_random_bytes.h"
#include "support/temp_dir.h"

namespace duz::test {

struct TableDb {
  TempDir dir;
  std::string path = dir / "t.fdb";
  TORQPassword password;
  TORQDiskDatabaseData data;
  int32_t session = -1;

  explicit TableDb(uint16_t pageSize = 4096, TORQPassword pw = {}) : password(pw) {
    TORQDatabaseCreateParams p;
    p.PageSize = pageSize;
    p.Password = pw;
    data.CreateDatabase(path, p);
    Open();
  }
  void Open() {
    data.OpenDatabase(path, password, false, false, false);
    session = data.ConnectSession(false);
  }
  void Reopen() {
    data.DisconnectSession(session);
    data.CloseDatabase();
    Open();
  }
  // Pages marked used in the free-space maps (map pages and page 0 aside).
  int UsedPages() {
    int n = 0;
    for (int32_t p = 1; p < data.Pages().GetTotalPageCount(); ++p) n += data.Pages().FreeSpace().IsPageUsed(p);
    return n;
  }
};

inline void SetInt(TORQDiskTable& t, std::vector<uint8_t>& rec, int field, int64_t value) {
  TORQVariant v;
  v.SetAsInt64(value);
  t.Layout().SetValue(rec.data(), field, v);
}

inline void SetText(TORQDiskTable& t, std::vector<uint8_t>& rec, int field, const std::string& value) {
  TORQVariant v;
  v.SetAsString(value);
  t.Layout().SetValue(rec.data(), field, v);
}

inline void SetNull(TORQDiskTable& t, std::vector<uint8_t>& rec, int field) { t.Layout().SetNull(rec.data(), field, true); }

// Gives a BLOB field a value (stored as it is) through a cache entry.
inline void SetBlob(TORQDiskTable& t, std::vector<uint8_t>& rec, int field, const std::string& bytes) {
  TORQBlobRecordHooks::SetValue(*t.Blobs(), t.Layout(), rec.data(), field, TORQBlobValue::Uncompressed(bytes));
}

inline std::string BlobOf(TORQDiskTable& t, const std::vector<uint8_t>& rec, int field) {
  return t.Blobs()->Read(t.SessionId(), TORQBlobReference::Load(rec.data() + t.Layout().MemoryOffset(field))).Stored;
}

// Record ids of an index in its order.
inline std::vector<TORQRecordId> IndexOrder(TORQDiskTable& t, const std::string& index) {
  std::vector<TORQRecordId> out;
  TORQBTreeRecordIndex* ix = t.Indexes().Find(index);
  if (!ix) {
    ADD_FAILURE() << "no index " << index;
    return out;
  }
  TORQKeyPath path;
  for (bool ok = ix->First(t.SessionId(), path); ok; ok = ix->Next(t.SessionId(), path))
    out.push_back(ix->RecordId(t.SessionId(), path));
  return out;
}

// The native error number and message of a failing call (0, "" when it passes).
inline std::pair<int, std::string> ErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const EORQException& e) {
    return {e.NativeError(), e.what()};
  }
  return {0, ""};
}

}  // namespace duz::test
