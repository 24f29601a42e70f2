// The rebuild of a database file into a new file with (possibly) new
// physical settings, table by table; shared by ChangeDatabaseSettings and
// RepairDatabase of TORQDatabase.
#pragma once

#include <cstdint>
#include <string>

#include "sqlengine/api/orq_database.h"
#include "sqlengine/storage/rebuild_target.h"

namespace duz {

struct TORQRebuildSettings {
  std::string Password;
  int CipherId = 0;
  int PageSize = 4096;
  int PagesPerExtent = 8;
  int32_t MaxConnections = 500;
};

// The events of one kind of operation (repair, change settings) and the
// progress window's message used when no progress handler is assigned.
struct TORQRebuildEvents {
  const TORQDatabaseNotifyEvent* Before = nullptr;
  const TORQProgressEvent* Progress = nullptr;
  const TORQDatabaseNotifyEvent* After = nullptr;
  const char* WindowMessage = "";
};

class TORQDatabaseRebuild {
 public:
  // The disconnected database whose file is rebuilt into targetFile.
  TORQDatabaseRebuild(TORQDatabase& db, TORQRebuildEvents events);

  // Opens the database exclusively, claims the target's name (removing
  // what a dead rebuild left there), creates the target file with the
  // settings and copies every table into it; the log collects what went
  // wrong (cleared first). True when the copy ran to its end and, unless
  // repairing, the log stayed empty. Raises 20303 when the drive of the
  // target has less free space than the database file's size, and 10461
  // while another rebuild runs (nothing is written then). The caller
  // discards the target when the result is false or an error escapes.
  bool Run(TORQRebuildTarget& target, const TORQRebuildSettings& settings, bool repair, std::string& log);

 private:
  void CheckFreeSpace(const std::string& targetFile);

  TORQDatabase& db_;
  TORQRebuildEvents events_;
};

}  // namespace duz
