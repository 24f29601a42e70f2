// TORQTable: one table of a database as a navigable, editable dataset.
#pragma once

#include <string>

#include "sqlengine/api/orq_dataset.h"
#include "sqlengine/table/table_metadata.h"

namespace duz {

struct TORQExportToSqlOptions {
  bool Structure = true;
  bool AddDropTable = true;
  bool BlobSettings = false;
  bool Data = false;
  bool FieldNamesInInserts = false;
};

class TORQTable : public TORQDataSet {
 public:
  explicit TORQTable(std::string name = "");
  ~TORQTable() override;

  const std::string& TableName() const { return tableName_; }
  void SetTableName(const std::string& name);
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool value);
  // The current index by name ("" = physical order) or by its fields
  // ("A;B"); setting one clears the other.
  const std::string& IndexName() const { return indexName_; }
  void SetIndexName(const std::string& name);
  const std::string& IndexFieldNames() const { return indexFieldNames_; }
  void SetIndexFieldNames(const std::string& names);
  // Whether the table exists in its database (the database is opened for it).
  bool Exists();
  bool StoreDefs = false;
  TORQExportToSqlOptions ExportToSqlOptions;

  // The engine's description used by CreateTable: field, index and
  // constraint definitions with the engine's own types. When it has no
  // fields, CreateTable takes them from FieldDefs() instead.
  TORQTableMetadata& TableDefs() { return defs_; }

  // The open table's index definitions as the engine keeps them.
  const TORQIndexDefs& EngineIndexDefs() const;

  // Table-level operations on a closed table.
  void CreateTable();
  // "Table '%s' not found" for a missing table.
  void DeleteTable();
  void EmptyTable();
  void RenameTable(const std::string& newName);
  void AddIndex(const TORQIndexDef& index);
  void DeleteIndex(const std::string& name);

 protected:
  void InternalOpen() override;

 private:
  // An engine cursor on the table, not opened, with the table's settings.
  std::unique_ptr<TORQCursor> NewCursor(TORQDatabase& db);
  // Runs op with a cursor on the (closed) table's database.
  template <typename Op>
  void WithCursor(Op&& op);
  void ApplyIndex();

  std::string tableName_, indexName_, indexFieldNames_;
  bool exclusive_ = false;
  TORQTableMetadata defs_;
};

}  // namespace duz
