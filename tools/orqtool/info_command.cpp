/*
 * Reads the database file's header information and prints it as a single JSON object on one line,
 * with its keys in a fixed order. The JSON is built by hand: text values go through JsonText, and
 * cipherId and cipherName are null when the file is not encrypted.
 */
#include <cstdio>
#include <iostream>

#include "orq_command.h"
#include "sqlengine/api/orq_file_info.h"

namespace duz::orqtool {

int RunInfo(const Args& args) {
  const TORQDatabaseFileInfo info = ReadDatabaseFileInfo(args.File(), args.Password(), args.Cipher());
  char version[32];
  // %.15g prints the version as a JSON number without trailing zeros.
  std::snprintf(version, sizeof version, "%.15g", info.FormatVersion);
  std::string out = "{";
  auto field = [&](const char* name, const std::string& value) {
    // out is just "{" (size 1) until the first field is added, so only the first field goes in
    // without a leading comma.
    if (out.size() > 1) out += ",";
    out += std::string("\"") + name + "\":" + value;
  };
  auto number = [](auto v) { return std::to_string(v); };
  field("file", JsonText(args.File()));
  field("baseOffset", number(info.BaseOffset));
  field("signature", JsonText(info.Signature));
  field("formatVersion", version);
  field("pageSize", number(info.PageSize));
  field("pagesPerExtent", number(info.PagesPerExtent));
  field("totalPageCount", number(info.TotalPageCount));
  field("highestPageInUse", number(info.HighestPageInUse));
  field("commitCounter", number(info.CommitCounter));
  field("state", number(info.State));
  field("needsRepair", info.NeedsRepair ? "true" : "false");
  field("encrypted", info.Encrypted ? "true" : "false");
  field("cipherId", info.Encrypted ? number(info.CipherId) : "null");
  field("cipherName", info.Encrypted ? JsonText(info.CipherName) : "null");
  field("maxConnections", number(info.MaxConnections));
  field("nextObjectId", number(info.NextObjectId));
  std::string tables = "[";
  // The same trick applies here: tables is "[" until the first name, so names after the first get
  // a comma and an empty list prints as [].
  for (const std::string& name : info.Tables) tables += (tables.size() > 1 ? "," : "") + JsonText(name);
  field("tables", tables + "]");
  std::cout << out << "}\n";
  return kExitOk;
}

}  // namespace duz::orqtool
