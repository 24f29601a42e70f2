// Runs the full consistency walk (maps, internal files, record pages, BLOBs,
// indexes, page ownership) on a mutated small database. Problems are the
// expected outcome; crashes and hangs are not.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "sqlengine/api/metadata/table_checker.h"
#include "sqlengine/storage/disk_database_data.h"

namespace {

std::string InputPath() {
  static const std::string path = "/dev/shm/duz_orq_check_" + std::to_string(::getpid()) + ".fdb";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = InputPath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  try {
    duz::TORQDiskDatabaseData db;
    // Encrypted seeds use "fuzz"; the cipher id comes from the file.
    db.OpenDatabase(path, {"fuzz", 0}, true, false, true);
    duz::TORQTableChecker::CheckDatabase(db);
  } catch (const std::exception&) {
  }
  ::unlink(path.c_str());
  return 0;
}
