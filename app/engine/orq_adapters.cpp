/*
 * Wraps the SQL engine's TORQDatabase, TORQTable and TORQQuery behind IORQDatabase, IORQTable and
 * IORQQuery. Each constructor copies its settings struct into the owned component's properties
 * once, and every method afterwards forwards to that component. Field and parameter values cross
 * the boundary as Variant values or text, read and written through FieldByName and ParamByName on
 * the wrapped component.
 */
#include "app/engine/orq_adapters.h"

#include "dataset/field.h"
#include "sqlengine/api/orq_database.h"
#include "sqlengine/api/orq_query.h"
#include "sqlengine/api/orq_table.h"

namespace duz::app {
namespace {

class ORQDatabaseAdapter : public IORQDatabase {
 public:
  // db_ takes the component name, and the database alias comes from the settings' Name. No
  // connection is made here; that waits for SetConnected(true).
  ORQDatabaseAdapter(const std::string& name, const DatabaseSettings& s) : db_(name) {
    db_.SetSessionName(s.SessionName);
    db_.SetDatabaseName(s.Name);
    db_.SetExclusive(s.Exclusive);
    db_.SetMultiUser(s.MultiUser);
    db_.SetMaxConnections(s.MaxConnections);
    db_.SetPassword(s.Password);
    name_ = name;
  }
  void SetDatabaseFileName(const std::string& path) override { db_.SetDatabaseFileName(path); }
  std::string DatabaseFileName() const override { return db_.DatabaseFileName(); }
  void SetConnected(bool connected) override { db_.SetConnected(connected); }
  bool Connected() const override { return db_.Connected(); }
  void SetExclusive(bool exclusive) override { db_.SetExclusive(exclusive); }
  int CipherId() const override { return db_.CipherId(); }
  // The rebuild fields go to the engine positionally in the order RepairTables, Password,
  // CipherId, PageSize, PagesPerExtent, MaxConnections. Any new field in DatabaseRebuildSettings
  // needs its own place in this call.
  bool ChangeDatabaseSettings(std::string& log, const DatabaseRebuildSettings& s) override {
    return db_.ChangeDatabaseSettings(log, s.RepairTables, s.Password, s.CipherId, s.PageSize, s.PagesPerExtent,
                                      s.MaxConnections);
  }

 private:
  TORQDatabase db_;
  std::string name_;
};

class ORQTableAdapter : public IORQTable {
 public:
  ORQTableAdapter(const std::string& name, const TableSettings& s) : table_(name) {
    table_.SetDatabaseName(s.DatabaseName);
    table_.SetTableName(s.TableName);
    table_.SetExclusive(s.Exclusive);
    table_.SetReadOnly(s.ReadOnly);
  }
  void Open() override { table_.Open(); }
  void Refresh() override { table_.Refresh(); }
  bool Active() const override { return table_.Active(); }
  void Close() override { table_.Close(); }
  void First() override { table_.First(); }
  void Next() override { table_.Next(); }
  void Edit() override { table_.Edit(); }
  // Compares with dsEdit alone, so the insert state that Edit starts on an empty table reads as
  // false, as the interface promises.
  bool InEditState() const override { return table_.State() == dsEdit; }
  // The value is returned by value as a Variant, so it stays usable after the current record
  // moves.
  FieldValue FieldByName(const std::string& name) const override { return table_.FieldByName(name).AsVariant(); }
  void SetFieldValue(const std::string& name, const FieldValue& value) override {
    table_.FieldByName(name).SetAsVariant(value);
  }
  void SetFieldText(const std::string& name, const std::string& text) override {
    table_.FieldByName(name).SetAsString(text);
  }
  void Post() override { table_.Post(); }
  int RecNo() const override { return table_.RecNo(); }
  int RecordCount() const override { return table_.RecordCount(); }

 private:
  // mutable lets the const members, such as FieldByName, RecNo and InEditState, reach the
  // component.
  mutable TORQTable table_;
};

class ORQQueryAdapter : public IORQQuery {
 public:
  ORQQueryAdapter(const std::string& name, const QuerySettings& s) : query_(name) {
    query_.SetDatabaseName(s.DatabaseName);
    query_.SetSQL(s.SQL);
    query_.SetReadOnly(s.ReadOnly);
    query_.SetRequestLive(s.RequestLive);
  }
  void SetSQL(const std::string& text) override { query_.SetSQL(text); }
  const std::string& SQL() const override { return query_.SQL(); }
  void ExecSQL() override { query_.ExecSQL(); }
  void SetActive(bool active) override { query_.SetActive(active); }
  bool Active() const override { return query_.Active(); }
  void SetParamValue(const std::string& name, const FieldValue& value) override {
    query_.ParamByName(name).SetValue(value);
  }
  FieldValue FieldByName(const std::string& name) const override { return query_.FieldByName(name).AsVariant(); }

 private:
  mutable TORQQuery query_;
};

}  // namespace

std::unique_ptr<IORQQuery> MakeORQQueryAdapter(const std::string& name, const QuerySettings& settings) {
  return std::make_unique<ORQQueryAdapter>(name, settings);
}

std::unique_ptr<IORQDatabase> MakeORQDatabaseAdapter(const std::string& name, const DatabaseSettings& settings) {
  return std::make_unique<ORQDatabaseAdapter>(name, settings);
}

std::unique_ptr<IORQTable> MakeORQTableAdapter(const std::string& name, const TableSettings& settings) {
  return std::make_unique<ORQTableAdapter>(name, settings);
}

}  // namespace duz::app
