// Runs the full consistency walk (maps, internal files, record pages, BLOBs,
// indexes, page ownership) on a mutated small database. Problems are the
// expected outcome; crashes and hangs are not.
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <string>

#include "fuzz/fuzz_input_file.h"
#include "sqlengine/table/table_checker.h"
#include "sqlengine/storage/disk_database_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = duz::fuzz::WriteInputFile("orq_check", data, size);
  if (path.empty()) return 0;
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
