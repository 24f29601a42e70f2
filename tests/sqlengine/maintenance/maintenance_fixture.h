// Database files for the maintenance tests, written by the storage layer's
// own writers (not by the components under test), and the helpers to run
// orqtool on them and to look at their bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sqlengine/storage/orq_password.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace duz::test {

// build/bin/orqtool with the arguments; its exit code and output.
ToolResult Orqtool(const TempDir& dir, std::vector<std::string> args);
inline std::string FileBytes(const std::string& path) { return ReadWholeFile(path); }
bool Exists(const std::string& path);

struct SourceOptions {
  TORQPassword Password;     // empty text: not encrypted
  uint16_t PageSize = 4096;
  int Rows = 300;
  // A "Wide" table whose record needs about 6000 bytes (does not fit 4096).
  bool WideTable = false;
};
inline SourceOptions WithRows(int rows, TORQPassword password = {}) {
  SourceOptions o;
  o.Rows = rows;
  o.Password = std::move(password);
  return o;
}

// "Docs": ID INTEGER (primary index PK), Title VARCHAR(40) (index ByTitle),
// Amount FLOAT, Body MEMO (NULL every fifth row), Image BLOB (a few hundred
// to a few thousand bytes); "Empty" with one field and no row.
void WriteSource(const std::string& path, const SourceOptions& o);

// The pages of one type in the file (unencrypted headers): type 10 record,
// 11 BLOB, 12 index pages.
std::vector<int32_t> PagesOfType(const std::string& path, uint16_t pageSize, uint16_t type);
// The root page of an index of a table (read through the storage layer).
int32_t IndexRoot(const std::string& path, const TORQPassword& pw, const std::string& table, const std::string& index);
// Overwrites a whole page (header included) with a byte pattern.
void SmashPage(const std::string& path, uint16_t pageSize, int32_t pageNo);

}  // namespace duz::test
