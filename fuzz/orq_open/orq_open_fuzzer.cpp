// Opens a mutated database file and uses what it finds: the table list, each
// table's internal files, the consistency walk, then (read-write) creating
// and dropping a table. Engine errors are expected; crashes and hangs are not.
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <string>

#include "fuzz/fuzz_input_file.h"
#include "sqlengine/storage/database_checker.h"
#include "sqlengine/storage/disk_database_data.h"

namespace {

void Use(const std::string& path, bool readOnly) {
  duz::TORQDiskDatabaseData db;
  // Seeds are encrypted with "fuzz"; the cipher id comes from the file.
  db.OpenDatabase(path, {"fuzz", 0}, readOnly, false, true);
  const int32_t session = db.ConnectSession(true);
  for (const std::string& name : db.TableNames()) {
    try {
      auto entry = db.FindTable(name);
      db.ReadTableMetadata(session, entry);
      db.ReadTableMostUpdated(session, entry);
      db.OpenTable(session, name, false);
      db.CloseTable(session, entry.TableId);
    } catch (const std::exception&) {
    }
  }
  duz::TORQDatabaseChecker(db).Check();
  if (!readOnly) {
    db.CreateTable("FuzzTable", std::string(100, 'm'), "most");
    db.DropTable("FuzzTable");
  }
  db.DisconnectSession(session);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = duz::fuzz::WriteInputFile("orq_open", data, size);
  if (path.empty()) return 0;
  for (bool readOnly : {true, false}) {
    try {
      Use(path, readOnly);
    } catch (const std::exception&) {
    }
  }
  ::unlink(path.c_str());
  return 0;
}
