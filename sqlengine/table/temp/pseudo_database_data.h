// The two pseudo-databases that hold tables outside database files: "TEMP"
// (temporary tables) and "MEMORY" (in-memory tables). Each owns its table
// objects, found by name without regard to case like the tables of a disk
// database. Nothing is written anywhere, so committing or rolling back a
// session has nothing to do.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sqlengine/orq_raise.h"
#include "sqlengine/storage/table_list_file.h"
#include "sqlengine/table/temp/memory_table_data.h"
#include "sqlengine/table/temp/temporary_table_data.h"

namespace duz {

template <typename Table>
class TORQPseudoDatabaseData {
 public:
  explicit TORQPseudoDatabaseData(std::string name) : name_(std::move(name)) {}
  virtual ~TORQPseudoDatabaseData() = default;
  TORQPseudoDatabaseData(const TORQPseudoDatabaseData&) = delete;
  TORQPseudoDatabaseData& operator=(const TORQPseudoDatabaseData&) = delete;

  const std::string& Name() const { return name_; }
  std::recursive_mutex& Lock() { return mutex_; }

  std::vector<std::string> TableNames() const {
    std::vector<std::string> names;
    for (const auto& t : tables_) names.push_back(t->Name());
    return names;
  }
  // nullptr when there is no such table.
  Table* FindTable(const std::string& name) {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    const auto it = Position(name);
    return it == tables_.end() ? nullptr : it->get();
  }
  // "Table '%s' not exists." (30405) when there is no such table.
  Table& OpenTable(const std::string& name) {
    Table* t = FindTable(name);
    if (!t) RaiseORQFmt(30405, "Table '%s' not exists.", name.c_str());
    return *t;
  }
  void DropTable(const std::string& name) {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    const auto it = Position(name);
    if (it == tables_.end()) RaiseORQFmt(30405, "Table '%s' not exists.", name.c_str());
    (*it)->DropStorage();
    tables_.erase(it);
  }
  // "Table '%s' not exists." (30405) for an unknown name, "Cannot create
  // table. Table '%s' already exists" (30395) for a taken one.
  void RenameTable(const std::string& oldName, const std::string& newName) {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    const auto it = Position(oldName);
    if (it == tables_.end()) RaiseORQFmt(30405, "Table '%s' not exists.", oldName.c_str());
    const auto taken = Position(newName);
    if (taken != tables_.end() && taken != it)
      RaiseORQFmt(30395, "Cannot create table. Table '%s' already exists", newName.c_str());
    (*it)->Rename(newName);
  }
  void CommitSession(int32_t) {}
  void RollbackSession(int32_t) {}

 protected:
  // "Cannot create table. Table '%s' already exists" (30395) for a taken name.
  template <typename... Args>
  Table& AddTable(const std::string& name, Args&&... args) {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    if (Position(name) != tables_.end())
      RaiseORQFmt(30395, "Cannot create table. Table '%s' already exists", name.c_str());
    tables_.push_back(std::make_unique<Table>(name, std::forward<Args>(args)...));
    return *tables_.back();
  }

 private:
  auto Position(const std::string& name) {
    const std::string wanted = UpperName(name);
    for (auto it = tables_.begin(); it != tables_.end(); ++it)
      if (UpperName((*it)->Name()) == wanted) return it;
    return tables_.end();
  }

  std::string name_;
  std::recursive_mutex mutex_;
  std::vector<std::unique_ptr<Table>> tables_;
};

class TORQTemporaryDatabaseData : public TORQPseudoDatabaseData<TORQTemporaryTableData> {
 public:
  // The budget of the tables created from now on.
  explicit TORQTemporaryDatabaseData(const TORQTemporaryBudget& budget = {})
      : TORQPseudoDatabaseData("TEMP"), budget_(budget) {}
  TORQTemporaryTableData& CreateTable(const std::string& name, const TORQTableMetadata& metadata) {
    return AddTable(name, metadata, budget_);
  }

 private:
  TORQTemporaryBudget budget_;
};

class TORQMemoryDatabaseData : public TORQPseudoDatabaseData<TORQMemoryTableData> {
 public:
  TORQMemoryDatabaseData() : TORQPseudoDatabaseData("MEMORY") {}
  TORQMemoryTableData& CreateTable(const std::string& name, const TORQTableMetadata& metadata) {
    return AddTable(name, metadata);
  }
};

}  // namespace duz
