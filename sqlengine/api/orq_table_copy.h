// Copy of one table into another database file: definitions (indexes
// optional), every record in the source's current order with its BLOBs.
// A database rebuild is made of these copies.
#pragma once

#include <functional>
#include <string>

namespace duz {

class TORQTable;

struct TORQTableCopyOptions {
  std::string TargetFileName;
  std::string TargetPassword;
  std::string TargetTableName;  // "" = the source's name
  bool WithIndexes = true;
  bool Overwrite = false;       // an existing target table is deleted first
  // Repair mode: the source is read through a cursor in repair mode (what
  // can be read is kept); errors that would be raised are appended to the
  // log, and what is lost (records, BLOB values) is named there.
  bool Repair = false;
  // Progress is reported inside [ProgressFrom, ProgressTo]; a handler that
  // returns false stops the copy.
  int ProgressFrom = 0, ProgressTo = 100;
  std::function<bool(int percent)> Progress;
};

// Copies the source table (its database must be connected; the table is
// reopened and its open state and position restored afterwards). False
// when the progress handler stopped it, or in repair mode when the table
// had to be skipped. Errors: "Cannot copy table '%s.%s' into it self"
// (30447), "Cannot copy table \"%s\". Field object for field \"%s\" is not
// created." (20297), "Table '%s.%s' already exists" (30448), "Create table
// '%s.%s' error: '%s'" (30450), and those of reading and writing records.
bool CopyTableToDatabase(TORQTable& source, const TORQTableCopyOptions& options, std::string& log);

// Adds one line to a maintenance log.
void AppendMaintenanceLog(std::string& log, const std::string& line);

}  // namespace duz
