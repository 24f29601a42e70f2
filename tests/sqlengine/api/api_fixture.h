// A database file written by the storage layer's own writers (not by the
// components under test): a "Params" table as the update reads it, with an
// index, a memo field and a default, then read back through the components.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sqlengine/orq_exception.h"
#include "support/native_error.h"
#include "sqlengine/table/disk_table.h"
#include "sqlengine/storage/blob/blob_record_hooks.h"
#include "sqlengine/storage/disk_database_data.h"
#include "support/temp_dir.h"

namespace duz::test {

// The message of what fn raises ("" when nothing).
inline std::string MessageOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

struct ParamsRow {
  int id;
  const char* value2;  // nullptr = NULL
  const char* notes;   // memo; nullptr = NULL
};

inline const std::vector<ParamsRow>& ParamsRows() {
  static const std::vector<ParamsRow> rows = {
      {3, "trois", nullptr}, {1, "un", "premier"}, {2, "deux", nullptr},
      {1, "one", nullptr},   {5, nullptr, "cinq"}, {4, "quatre", nullptr},
  };
  return rows;
}

// ID_Prm INTEGER, Value2 VARCHAR(40), Notes MEMO, Qty INTEGER DEFAULT 7;
// index "ByValue" on Value2.
inline TORQTableMetadata ParamsMetadata() {
  TORQTableMetadata m;
  m.Fields.Add("ID_Prm", aftInteger);
  m.Fields.Add("Value2", aftString, 40);
  m.Fields.Add("Notes", aftMemo);
  TORQFieldDef& qty = m.Fields.Add("Qty", aftInteger);
  qty.Default.SetAsInt32(7);
  m.Indexes.Add("ByValue", "Value2", {}, m.Fields);
  return m;
}

struct ParamsFile {
  TempDir dir;
  std::string path = dir / "params.fdb";
  std::string password;
  uint8_t cipher;

  explicit ParamsFile(std::string pw = "", uint8_t cipherId = 0, uint16_t pageSize = 4096)
      : password(std::move(pw)), cipher(cipherId) {
    TORQDatabaseCreateParams p;
    p.Password = TORQPassword{password, cipher};
    p.PageSize = pageSize;
    TORQDiskDatabaseData data;
    data.CreateDatabase(path, p);
    data.OpenDatabase(path, p.Password, false, false, false);
    const int32_t session = data.ConnectSession(false);
    TORQDiskTable::Create(data, "Params", ParamsMetadata());
    {
      TORQDiskTable t(data, session, "Params");
      for (const ParamsRow& r : ParamsRows()) {
        auto rec = t.NewRecord();
        TORQVariant id, value2, qty;
        id.SetAsInt32(r.id);
        t.Layout().SetValue(rec.data(), 0, id);
        if (r.value2) {
          value2.SetAsString(r.value2);
          t.Layout().SetValue(rec.data(), 1, value2);
        }
        if (r.notes)
          TORQBlobRecordHooks::SetValue(*t.Blobs(), t.Layout(), rec.data(), 2, TORQBlobValue::Uncompressed(r.notes));
        qty.SetAsInt32(r.id * 10);
        t.Layout().SetValue(rec.data(), 3, qty);
        t.Insert(rec.data());
      }
    }
    data.DisconnectSession(session);
    data.CloseDatabase();
  }
};

}  // namespace duz::test
