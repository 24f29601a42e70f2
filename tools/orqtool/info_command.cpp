#include <cstdio>
#include <iostream>

#include "orq_command.h"
#include "platform/byte_order.h"
#include "sqlengine/storage/disk_database_data.h"
#include "sqlengine/storage/page_cipher.h"

namespace duz::orqtool {

int RunInfo(const Args& args) {
  TORQDiskDatabaseData db;
  // Read-only and multi-user: nothing is written and no slot is taken.
  db.OpenDatabase(args.File(), args.Password(), true, false, true);
  auto& pm = db.Pages();
  const TORQMainHeader& h = pm.Header();
  uint8_t idBytes[4];
  pm.ReadDirect(kNextObjectIdByte, idBytes, 4, 30400);
  char version[32];
  std::snprintf(version, sizeof version, "%.15g", h.FormatVersion);
  std::string out = "{";
  auto field = [&](const char* name, const std::string& value) {
    if (out.size() > 1) out += ",";
    out += std::string("\"") + name + "\":" + value;
  };
  auto number = [](auto v) { return std::to_string(v); };
  field("file", JsonText(args.File()));
  field("baseOffset", number(pm.BaseOffset()));
  field("signature", JsonText(h.Signature));
  field("formatVersion", version);
  field("pageSize", number(h.PageSize));
  field("pagesPerExtent", number(h.PagesPerExtent));
  field("totalPageCount", number(h.TotalPageCount));
  field("highestPageInUse", number(h.HighestPageInUse));
  field("commitCounter", number(h.CommitCounter));
  field("state", number(h.State));
  field("needsRepair", db.NeedsRepair() ? "true" : "false");
  field("encrypted", h.IsEncrypted() ? "true" : "false");
  field("cipherId", h.IsEncrypted() ? number(pm.SessionCipherId()) : "null");
  field("cipherName", h.IsEncrypted() ? JsonText(CipherName(pm.SessionCipherId())) : "null");
  field("maxConnections", number(db.MaxConnections()));
  field("nextObjectId", number(le::GetI32(idBytes)));
  std::string tables = "[";
  for (const std::string& name : db.TableNames()) tables += (tables.size() > 1 ? "," : "") + JsonText(name);
  field("tables", tables + "]");
  std::cout << out << "}\n";
  return kExitOk;
}

}  // namespace duz::orqtool
