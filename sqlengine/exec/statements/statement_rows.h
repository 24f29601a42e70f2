// What the data statements share while they change rows: record buffers
// and the implicit transaction.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sqlengine/exec/statements/statement_table.h"

namespace duz {

// The temporary database of a `file.table` reference of a data statement.
constexpr const char* kExternalTable = "TEMP_DB";

// The visible column of that name ("Field '%s' not found", 30259).
int FieldByName(TORQCursor& c, const std::string& name);

// A record buffer that gives back what it holds (BLOB values) when it goes.
class TORQStatementRecord {
 public:
  explicit TORQStatementRecord(TORQCursor& cursor) : cursor_(cursor), data_(cursor.NewRecordBuffer()) {}
  ~TORQStatementRecord() { cursor_.FreeRecordBuffer(data_.data()); }
  TORQStatementRecord(const TORQStatementRecord&) = delete;
  TORQStatementRecord& operator=(const TORQStatementRecord&) = delete;
  uint8_t* Data() { return data_.data(); }

 private:
  TORQCursor& cursor_;
  std::vector<uint8_t> data_;
};

// Changes made record by record commit together: within the script's own
// transaction, or in one of their own that a failure rolls back. Memory
// tables have no transactions.
class TORQImplicitTransaction {
 public:
  explicit TORQImplicitTransaction(TORQStatementTable& table);
  ~TORQImplicitTransaction();
  TORQImplicitTransaction(const TORQImplicitTransaction&) = delete;
  TORQImplicitTransaction& operator=(const TORQImplicitTransaction&) = delete;
  void Commit();
  bool Own() const { return own_; }

 private:
  TORQLocalSession& session_;
  bool own_ = false;
};

}  // namespace duz
