// CREATE, DROP, TRUNCATE, ALTER and RENAME TABLE.
#pragma once

#include <string>
#include <vector>

#include "sqlengine/table/table_metadata.h"
#include "sqlengine/exec/statements/ddl_table_manipulation.h"

namespace duz {

class TORQDDLCreateTable : public TORQDDLTableManipulation {
 public:
  explicit TORQDDLCreateTable(TORQLexer& lexer);
  bool IfNotExists = false;

  // The table as the engine creates it: fields in declaration order, indexes
  // in declaration order (elements and column attributes), not-null and
  // range constraints. Raises the definition errors (an index on a missing
  // column, a duplicate field).
  TORQTableMetadata TableMetadata() const;
};

class TORQDDLDropTable : public TORQDDLTableManipulation {
 public:
  explicit TORQDDLDropTable(TORQLexer& lexer);
  bool IfExists = false;
};

class TORQDDLTruncateTable : public TORQDDLTableManipulation {
 public:
  explicit TORQDDLTruncateTable(TORQLexer& lexer);
};

enum TORQAlterAction : uint8_t { aaAdd, aaDrop, aaModify, aaRenameColumn, aaRenameTable };

class TORQDDLAlterTable : public TORQDDLTableManipulation {
 public:
  explicit TORQDDLAlterTable(TORQLexer& lexer);

  TORQAlterAction Action = aaAdd;
  std::vector<std::string> DropColumns;
  std::string OldColumnName, NewColumnName;
  std::string NewTableName;

 protected:
  // For RENAME TABLE, which parses its own form.
  struct NoParse {};
  TORQDDLAlterTable(TORQLexer& lexer, NoParse) : TORQDDLTableManipulation(lexer) {}

 private:
  void ParseDropColumns();
  void ParseRename();
};

class TORQDDLRenameTable : public TORQDDLAlterTable {
 public:
  explicit TORQDDLRenameTable(TORQLexer& lexer);
};

}  // namespace duz
