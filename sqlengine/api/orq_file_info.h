// What a database file's header says about it, read without taking a
// connection slot and without writing anything (support tools show it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace duz {

struct TORQDatabaseFileInfo {
  int64_t BaseOffset = 0;       // where page 0 begins in the file
  std::string Signature;
  double FormatVersion = 0;
  int PageSize = 0;
  int PagesPerExtent = 0;
  int32_t TotalPageCount = 0;
  int32_t HighestPageInUse = -1;
  int32_t CommitCounter = 0;
  int State = 0;                // header state byte
  bool NeedsRepair = false;
  bool Encrypted = false;
  int CipherId = 0;             // meaningful when encrypted
  std::string CipherName;       // "" when not encrypted
  int32_t MaxConnections = 0;
  int32_t NextObjectId = 0;
  std::vector<std::string> Tables;
};

// Opens the file read-only in shared mode with the password (and cipher id
// for a new password record); raises the engine's errors (wrong password,
// not a database file).
TORQDatabaseFileInfo ReadDatabaseFileInfo(const std::string& fileName, const std::string& password, int cipherId = 0);

}  // namespace duz
