/*
 * Builds database files for the maintenance tests through the disk storage layer, and reads or
 * damages their raw bytes. WriteSource creates, opens and fills a file, then disconnects and
 * closes it so the file is complete on disk before any test touches it. PagesOfType and SmashPage
 * work on the file bytes directly, stepping from kPagesOffset in pageSize strides, so they need
 * the page size the file was written with. IndexRoot opens the file again through the storage
 * layer to read index metadata. Orqtool runs the built tool with a temp dir.
 */
#include "maintenance_fixture.h"

#include <filesystem>
#include <fstream>

#include "platform/byte_order.h"
#include "sqlengine/table/disk_table.h"
#include "sqlengine/storage/blob/blob_record_hooks.h"
#include "sqlengine/storage/disk_database_data.h"
#include "sqlengine/storage/file_header.h"
#include "sqlengine/storage/page_header.h"
#include "sqlengine/storage/records/field_type_catalogue.h"

namespace duz::test {

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

ToolResult Orqtool(const TempDir& dir, std::vector<std::string> args) {
  return RunTool(DUZ_BIN_DIR, "orqtool", dir, std::move(args));
}

namespace {

// Deterministic bytes: byte i is (i * 31 + seed * 7) mod 256, so seed 1 gives 7, 38, 69, ... and
// each seed shifts the whole sequence, giving every row a different blob.
std::string Pattern(size_t n, uint8_t seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + seed * 7) & 0xFF);
  return s;
}

}  // namespace

void WriteSource(const std::string& path, const SourceOptions& o) {
  TORQDatabaseCreateParams p;
  p.Password = o.Password;
  p.PageSize = o.PageSize;
  TORQDiskDatabaseData data;
  data.CreateDatabase(path, p);
  data.OpenDatabase(path, p.Password, false, false, false);
  // TORQDiskTable needs a session; it is disconnected before the database is closed.
  const int32_t session = data.ConnectSession(false);

  TORQTableMetadata m;
  m.Fields.Add("ID", SQLNameToAdvancedType("INTEGER"));
  m.Fields.Add("Title", SQLNameToAdvancedType("VARCHAR"), 40);
  m.Fields.Add("Amount", SQLNameToAdvancedType("FLOAT"));
  m.Fields.Add("Body", SQLNameToAdvancedType("MEMO"));
  m.Fields.Add("Image", SQLNameToAdvancedType("BLOB"));
  TORQIndexOptions primary;
  primary.Primary = true;
  m.Indexes.Add("PK", "ID", primary, m.Fields);
  m.Indexes.Add("ByTitle", "Title", {}, m.Fields);
  TORQDiskTable::Create(data, "Docs", m);
  {
    // The table lives in its own scope so it is destroyed before DisconnectSession and
    // CloseDatabase run.
    TORQDiskTable t(data, session, "Docs");
    for (int i = 1; i <= o.Rows; ++i) {
      auto rec = t.NewRecord();
      TORQVariant id, title, amount;
      id.SetAsInt32(i);
      // Titles repeat and arrive out of order for ByTitle: i = 1 gives "Title 919", i = 2 gives
      // 15838 mod 1000, "Title 838".
      title.SetAsString("Title " + std::to_string((i * 7919) % 1000));
      amount.SetAsDouble(i * 1.5);
      t.Layout().SetValue(rec.data(), 0, id);
      t.Layout().SetValue(rec.data(), 1, title);
      t.Layout().SetValue(rec.data(), 2, amount);
      // Rows 5, 10, 15, ... leave Body unset.
      if (i % 5 != 0)
        TORQBlobRecordHooks::SetValue(*t.Blobs(), t.Layout(), rec.data(), 3,
                                      TORQBlobValue::Uncompressed("body of " + std::to_string(i)));
      // Image length is 200 + (i * 37) mod 3000, so 200 to 3199 bytes; row 1 gets 237.
      TORQBlobRecordHooks::SetValue(*t.Blobs(), t.Layout(), rec.data(), 4,
                                    TORQBlobValue::Uncompressed(Pattern(200 + (i * 37) % 3000, uint8_t(i))));
      t.Insert(rec.data());
    }
  }
  TORQTableMetadata e;
  e.Fields.Add("X", SQLNameToAdvancedType("INTEGER"));
  TORQDiskTable::Create(data, "Empty", e);
  if (o.WideTable) {
    TORQTableMetadata w;
    w.Fields.Add("Text", SQLNameToAdvancedType("VARCHAR"), 6000);
    TORQDiskTable::Create(data, "Wide", w);
  }
  data.DisconnectSession(session);
  data.CloseDatabase();
}

std::vector<int32_t> PagesOfType(const std::string& path, uint16_t pageSize, uint16_t type) {
  const std::string bytes = FileBytes(path);
  std::vector<int32_t> pages;
  // n is the page number counted from 0 at kPagesOffset; a partial page at the end of the file is
  // not visited.
  for (size_t off = kPagesOffset, n = 0; off + pageSize <= bytes.size(); off += pageSize, ++n) {
    const auto* h = reinterpret_cast<const uint8_t*>(bytes.data() + off);
    // Pages whose change counter equals kFreedChangeCounter are freed and left out.
    if (le::GetU16(h + kPhPageType) == type && le::GetI32(h + kPhChangeCounter) != kFreedChangeCounter)
      pages.push_back(static_cast<int32_t>(n));
  }
  return pages;
}

int32_t IndexRoot(const std::string& path, const TORQPassword& pw, const std::string& table,
                  const std::string& index) {
  TORQDiskDatabaseData data;
  data.OpenDatabase(path, pw, true, false, false);
  const int32_t session = data.ConnectSession(false);
  int32_t root = -1;
  {
    TORQDiskTable t(data, session, table);
    root = t.Metadata().Indexes[t.Metadata().Indexes.IndexOf(index)].RootPageNo;
  }
  data.DisconnectSession(session);
  data.CloseDatabase();
  return root;
}

void SmashPage(const std::string& path, uint16_t pageSize, int32_t pageNo) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  // Page pageNo starts at kPagesOffset + pageNo * pageSize; the product is taken in 64 bits so
  // large page numbers do not overflow.
  f.seekp(static_cast<std::streamoff>(kPagesOffset + uint64_t(pageNo) * pageSize));
  // The header is overwritten too, so the page type and change counter read as the fill pattern.
  const std::string junk(pageSize, '\xA5');
  f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

}  // namespace duz::test
