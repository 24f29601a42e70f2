// Common base of the table statements: the target table and the column and
// index definitions of a CREATE TABLE or ALTER TABLE element list.
#pragma once

#include <vector>

#include "sqlengine/exec/statements/sql_command.h"
#include "sqlengine/exec/statements/sql_field_defs.h"

namespace duz {

class TORQDDLTableManipulation : public TORQSQLCommand {
 public:
  using TORQSQLCommand::TORQSQLCommand;

  TORQNamedTable Table;
  std::vector<TSQLFieldDef> Fields;
  std::vector<TORQIndex> Indexes;

 protected:
  // The table named by a DDL statement (no alias).
  void ParseDDLNamedTable();
  // "( element, element, ... )": column definitions and PRIMARY KEY, UNIQUE
  // and INDEX elements. In MODIFY lists a column may omit its type.
  void ParseElements(bool typeOptional);
  // [IF NOT EXISTS]: the codes of NOT and EXISTS when IF is there.
  bool ParseIfNotExists(int notCode, int existsCode);

 private:
  void ParseIndexElement();
  void ParseColumnDefinition(bool typeOptional);
  void ParseAutoIncOptions(TSQLFieldDef& field);
  void ParseColumnAttribute(TSQLFieldDef& field);
  void ParseDefault(TSQLFieldDef& field);
  int64_t ParseInt64(int code, int endCode);
};

}  // namespace duz
