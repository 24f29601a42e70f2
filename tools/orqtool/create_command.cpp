#include <iostream>

#include "orq_command.h"
#include "sqlengine/storage/disk_database_data.h"

namespace duz::orqtool {

int RunCreate(const Args& args) {
  const std::string& file = args.File();
  TORQDatabaseCreateParams p;
  p.Password = args.Password();
  if (args.Option("cipher") && p.Password.IsEmpty()) throw UsageError("--cipher needs --password");
  p.PageSize = static_cast<uint16_t>(args.Number("page-size", 4096, 1, 65535));
  p.PagesPerExtent = static_cast<uint16_t>(args.Number("pages-per-extent", 8, 1, 65535));
  p.MaxConnections = static_cast<int32_t>(args.Number("max-connections", 500, 1, 1000000));
  TORQDiskDatabaseData().CreateDatabase(file, p);
  return kExitOk;
}

}  // namespace duz::orqtool
