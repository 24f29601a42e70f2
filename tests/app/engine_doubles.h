// Test doubles of the engine components: every call is written to one shared
// log ("Component.Operation args"), records live in memory, failures and
// query results are scripted by the test.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/engine/main_components.h"

namespace duz::test {

using app::FieldValue;
using Record = std::map<std::string, FieldValue>;

struct CallLog {
  std::vector<std::string> calls;
  // Prefix of paths to drop from logged arguments (the installation folder).
  std::string pathPrefix;
  // Set to make the next call with exactly this text throw an engine error.
  std::string failOn;
  // Called with every call before it is done: what the engine would do to
  // the files (a migration, an extraction).
  std::function<void(const std::string&)> onCall;
  void Add(const std::string& call);
  std::string Path(const std::string& p) const;
};

class FakeCoveTable : public app::ICoveTable {
 public:
  FakeCoveTable(std::string name, CallLog& log) : name_(std::move(name)), log_(log) {}
  Record record;  // the first record of the "Config" table

  void SetDatabaseName(const std::string& path) override;
  void SetPassword(const std::string& password) override;
  void SetTableName(const std::string& name) override;
  void SetActive(bool active) override;
  bool Active() const override { return active_; }
  std::string FieldAsText(const std::string& field) const override;
  void Edit() override;
  void SetFieldText(const std::string& field, const std::string& text) override;
  void Post() override;

 private:
  std::string name_;
  CallLog& log_;
  bool active_ = false;
};

class FakeDatabase : public app::IORQDatabase {
 public:
  FakeDatabase(std::string name, CallLog& log) : name_(std::move(name)), log_(log) {}
  int cipherId = 0;

  void SetDatabaseFileName(const std::string& path) override;
  std::string DatabaseFileName() const override { return file_; }
  void SetConnected(bool connected) override;
  bool Connected() const override { return connected_; }
  void SetExclusive(bool exclusive) override;
  int CipherId() const override { return cipherId; }
  bool ChangeDatabaseSettings(std::string& log, const app::DatabaseRebuildSettings& s) override;

 private:
  std::string name_;
  CallLog& log_;
  std::string file_;
  bool connected_ = false;
};

class FakeTable : public app::IORQTable {
 public:
  FakeTable(std::string name, CallLog& log) : name_(std::move(name)), log_(log) {}
  std::vector<Record> rows;
  // When false, field writes and moves are not logged (long loops).
  bool logRecordCalls = true;

  void Open() override;
  void Refresh() override;
  bool Active() const override { return active_; }
  void Close() override;
  void First() override;
  void Next() override;
  void Edit() override;
  bool InEditState() const override { return state_ == State::Edit; }
  FieldValue FieldByName(const std::string& name) const override;
  void SetFieldValue(const std::string& name, const FieldValue& value) override;
  void SetFieldText(const std::string& name, const std::string& text) override;
  void Post() override;
  int RecNo() const override { return rows.empty() ? 0 : static_cast<int>(cur_) + 1; }
  int RecordCount() const override { return static_cast<int>(rows.size()); }

  int posts = 0;

 private:
  enum class State { Browse, Edit, Insert };
  void Log(const std::string& call) {
    if (logRecordCalls) log_.Add(name_ + "." + call);
  }
  std::string name_;
  CallLog& log_;
  bool active_ = false;
  size_t cur_ = 0;
  State state_ = State::Browse;
  Record buffer_;
};

class FakeQuery : public app::IORQQuery {
 public:
  FakeQuery(std::string name, CallLog& log, std::string sql) : name_(std::move(name)), log_(log), sql_(std::move(sql)) {}
  // Result row for the current parameters; empty = no row.
  std::function<Record(const std::map<std::string, FieldValue>& params)> results;
  bool logRecordCalls = true;

  void SetSQL(const std::string& text) override { sql_ = text; }
  const std::string& SQL() const override { return sql_; }
  void ExecSQL() override;
  void SetActive(bool active) override;
  bool Active() const override { return active_; }
  void SetParamValue(const std::string& name, const FieldValue& value) override;
  FieldValue FieldByName(const std::string& name) const override;

 private:
  std::string name_;
  CallLog& log_;
  std::string sql_;
  bool active_ = false;
  std::map<std::string, FieldValue> params_;
  Record row_;
};

class FakeZipKiln : public app::IZipKiln {
 public:
  FakeZipKiln(std::string name, CallLog& log) : name_(std::move(name)), log_(log) {}
  void SetFileName(const std::string& path) override;
  void SetPassword(const std::string& password) override;
  void SetBaseDir(const std::string& folder) override;
  void Open() override;
  void ExtractByMask(const std::string& mask, uint32_t attributeFilter, const std::string& exclusionMask) override;
  void Close() override;
  // Like the component's, valid while the archive is open.
  std::vector<std::string> Warnings() const override { return open_ ? warnings : std::vector<std::string>{}; }
  std::vector<std::string> EntryNames() const override { return entries; }

  std::vector<std::string> warnings;  // what the test makes the archive report
  std::vector<std::string> entries;   // the archive's entry names

 private:
  std::string name_;
  CallLog& log_;
  bool open_ = false;
};

// Makes doubles and keeps pointers to them for the test to script and read.
class FakeEngineFactory : public app::IEngineFactory {
 public:
  CallLog log;
  FakeCoveTable* db = nullptr;
  FakeZipKiln* zip = nullptr;
  std::map<std::string, FakeDatabase*> databases;
  std::map<std::string, FakeTable*> tables;
  std::map<std::string, FakeQuery*> queries;
  std::map<std::string, app::DatabaseSettings> databaseSettings;
  std::map<std::string, app::TableSettings> tableSettings;
  std::map<std::string, app::QuerySettings> querySettings;
  std::map<std::string, std::string> boundTo;  // dataset -> connection name

  std::unique_ptr<app::ICoveTable> CreateCoveTable(const std::string& name) override;
  std::unique_ptr<app::IZipKiln> CreateArchiver(const std::string& name, const app::ArchiverSettings&) override;
  std::unique_ptr<app::IORQDatabase> CreateDatabase(const std::string& name,
                                                    const app::DatabaseSettings& settings) override;
  std::unique_ptr<app::IORQTable> CreateTable(const std::string& name, app::IORQDatabase& database,
                                              const app::TableSettings& settings) override;
  std::unique_ptr<app::IORQQuery> CreateQuery(const std::string& name, app::IORQDatabase& database,
                                              const app::QuerySettings& settings) override;
};

std::string ValueText(const FieldValue& v);

}  // namespace duz::test
