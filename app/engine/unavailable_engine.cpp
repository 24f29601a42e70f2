#include "app/engine/unavailable_engine.h"

namespace duz::app {
namespace {

[[noreturn]] void Raise(const std::string& component, const char* what) {
  throw EEngineUnavailable(component + ": " + what);
}

class UnavailableDatabase : public IORQDatabase {
 public:
  explicit UnavailableDatabase(std::string name) : name_(std::move(name)) {}
  void SetDatabaseFileName(const std::string& path) override { file_ = path; }
  std::string DatabaseFileName() const override { return file_; }
  void SetConnected(bool connected) override {
    if (connected) Raise(name_, kSqlEngineUnavailable);
  }
  bool Connected() const override { return false; }
  int CipherId() const override { return 0; }
  bool ChangeDatabaseSettings(std::string&, const DatabaseRebuildSettings&) override {
    Raise(name_, kSqlEngineUnavailable);
  }

 private:
  std::string name_;
  std::string file_;
};

class UnavailableTable : public IORQTable {
 public:
  explicit UnavailableTable(std::string name) : name_(std::move(name)) {}
  void Open() override { Raise(name_, kSqlEngineUnavailable); }
  void Refresh() override { Raise(name_, kSqlEngineUnavailable); }
  bool Active() const override { return false; }
  void Close() override {}
  void First() override { Raise(name_, kSqlEngineUnavailable); }
  void Next() override { Raise(name_, kSqlEngineUnavailable); }
  void Edit() override { Raise(name_, kSqlEngineUnavailable); }
  bool InEditState() const override { return false; }
  FieldValue FieldByName(const std::string&) const override { Raise(name_, kSqlEngineUnavailable); }
  void SetFieldValue(const std::string&, const FieldValue&) override { Raise(name_, kSqlEngineUnavailable); }
  void SetFieldText(const std::string&, const std::string&) override { Raise(name_, kSqlEngineUnavailable); }
  void Post() override { Raise(name_, kSqlEngineUnavailable); }
  int RecNo() const override { return 0; }
  int RecordCount() const override { Raise(name_, kSqlEngineUnavailable); }

 private:
  std::string name_;
};

class UnavailableQuery : public IORQQuery {
 public:
  UnavailableQuery(std::string name, std::string sql) : name_(std::move(name)), sql_(std::move(sql)) {}
  void SetSQL(const std::string& text) override { sql_ = text; }
  const std::string& SQL() const override { return sql_; }
  void ExecSQL() override { Raise(name_, kSqlEngineUnavailable); }
  void SetActive(bool active) override {
    if (active) Raise(name_, kSqlEngineUnavailable);
  }
  bool Active() const override { return false; }
  void SetParamValue(const std::string&, const FieldValue&) override { Raise(name_, kSqlEngineUnavailable); }
  FieldValue FieldByName(const std::string&) const override { Raise(name_, kSqlEngineUnavailable); }

 private:
  std::string name_;
  std::string sql_;
};

}  // namespace

std::unique_ptr<IORQDatabase> MakeUnavailableDatabase(const std::string& name) {
  return std::make_unique<UnavailableDatabase>(name);
}
std::unique_ptr<IORQTable> MakeUnavailableTable(const std::string& name) {
  return std::make_unique<UnavailableTable>(name);
}
std::unique_ptr<IORQQuery> MakeUnavailableQuery(const std::string& name, const std::string& sql) {
  return std::make_unique<UnavailableQuery>(name, sql);
}

}  // namespace duz::app
