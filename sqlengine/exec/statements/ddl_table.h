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
  void Execute(TORQSQLExecution& execution) override;
  bool IfNotExists = false;

  // The table as the engine creates it: fields in declaration order, indexes
  // in declaration order (elements and column attributes), not-null and
  // range constraints. Raises the definition errors (an index on a missing
  // column, a duplicate field).
  TORQTableMetadata TableMetadata() const;
};

// The columns, indexes and constraints of a definition list added to a
// table's metadata (index names by the naming rule of the list).
void AppendDefinitions(TORQTableMetadata& m, const std::vector<TSQLFieldDef>& fields,
                       const std::vector<TORQIndex>& indexes);
void AddIndexDefinition(TORQTableMetadata& m, const TORQIndex& index);
// NOT NULL (replacing the column's earlier one) and value range of a column.
void ApplyConstraints(TORQTableMetadata& m, const TSQLFieldDef& f);

class TORQDDLDropTable : public TORQDDLTableManipulation {
 public:
  explicit TORQDDLDropTable(TORQLexer& lexer);
  void Execute(TORQSQLExecution& execution) override;
  bool IfExists = false;
};

class TORQDDLTruncateTable : public TORQDDLTableManipulation {
 public:
  explicit TORQDDLTruncateTable(TORQLexer& lexer);
  void Execute(TORQSQLExecution& execution) override;
};

enum TORQAlterAction : uint8_t { aaAdd, aaDrop, aaModify, aaRenameColumn, aaRenameTable };

class TORQDDLAlterTable : public TORQDDLTableManipulation {
 public:
  explicit TORQDDLAlterTable(TORQLexer& lexer);
  void Execute(TORQSQLExecution& execution) override;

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
