// A base table of the FROM clause, read through a cursor of the query's
// session, or of a session of its own on another database file named by
// the reference ("TEMP_DB" + GUID), which goes with the operator. Rows are produced by a scan, or, when a pushed condition fixes
// a column to one value and an index starts with that column, by reading
// only the index entries of that value. A join reads the rows matching one
// value of its join column the same way.
#pragma once

#include <string>

#include "sqlengine/exec/query/ao_source.h"
#include "sqlengine/exec/statements/named_table.h"
#include "sqlengine/session/local_cursor.h"
#include "sqlengine/session/local_session.h"

namespace duz {

// A session on the database file a `file.table` reference names, under a
// fresh name (`prefix` + GUID), with the reference's password.
TORQSessionSettings ExternalDatabaseSettings(const TORQNamedTable& table, const char* prefix = "TEMP_DB");

class TORQAOTable : public TORQAOSource {
 public:
  TORQAOTable(TORQLocalSession& session, const TORQNamedTable& table);
  ~TORQAOTable() override;

  const std::string& TableName() const { return tableName_; }
  const std::string& Alias() const { return alias_; }
  void Produce(std::vector<TORQAORow>& out) override;

  int64_t RecordCount();
  // An index of the table starts with the column (ascending).
  bool CanLookUp(int column) const { return IndexStartingWith(column) != nullptr; }
  // The rows whose column equals `value` and that pass the pushed conditions,
  // in index order.
  void LookUp(int column, const TORQVariant& value, std::vector<TORQAORow>& out);

 private:
  const TORQIndexDef* IndexStartingWith(int column) const;
  // A pushed "column = constant" factor with an index on the column.
  bool FindKeyCondition(int& column, TORQVariant& value);
  void ReadBuffer();

  std::string tableName_, alias_;
  std::unique_ptr<TORQLocalSession> external_;  // declared before the cursor that uses it
  std::unique_ptr<TORQLocalCursor> cursor_;
  std::vector<uint8_t> buffer_;
  std::string lookUpIndex_;  // the index the cursor follows now
};

}  // namespace duz
