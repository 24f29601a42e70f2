/*
 * Implements the engine doubles. Every operation appends a "Name.Operation args" line to the
 * shared CallLog, and Add also runs the test's onCall hook and can throw on a scripted call.
 * Tables keep their rows in memory, with a browse, edit or insert state and an edit buffer that
 * Post copies back. Queries build their single row from the test's results function when opened.
 * The factory records each double, its settings and its connection, so a test can script and
 * inspect them after the code under test owns them.
 */
#include "engine_doubles.h"

#include "platform/error.h"

namespace duz::test {

void CallLog::Add(const std::string& call) {
  calls.push_back(call);
  // The call is logged and the hook runs before the scripted failure, so a failing call still
  // appears in calls and still has the hook's effects.
  if (onCall) onCall(call);
  // failOn is never cleared, so every later call with the same text throws as well.
  if (!failOn.empty() && call == failOn) throw Exception("scripted failure of " + call);
}

std::string CallLog::Path(const std::string& p) const {
  // rfind from position 0 matches only at the start; e.g. prefix "/tmp/x" turns "/tmp/x/a.db" into
  // "<D>/a.db" and leaves "/other/a.db" as it is.
  if (!pathPrefix.empty() && p.rfind(pathPrefix, 0) == 0) return "<D>" + p.substr(pathPrefix.size());
  return p;
}

std::string ValueText(const FieldValue& v) {
  if (v.IsClear()) return "null";
  if (v.IsText()) return "'" + v.AsString() + "'";
  // Values that are neither null nor text are prefixed with their type's name and a space.
  return std::string(VarTypeName(v.Type())) + " " + v.AsString();
}

// --- configuration store

void FakeCoveTable::SetDatabaseName(const std::string& path) {
  // Retargeting an open store throws, so a missing Close before the change shows up as an engine
  // error.
  if (active_) throw Exception("Cannot perform this operation on an open dataset");
  log_.Add(name_ + ".DatabaseName=" + log_.Path(path));
}
void FakeCoveTable::SetPassword(const std::string& password) { log_.Add(name_ + ".Password=" + password); }
void FakeCoveTable::SetTableName(const std::string& name) {
  if (active_) throw Exception("Cannot perform this operation on an open dataset");
  log_.Add(name_ + ".TableName=" + name);
}
void FakeCoveTable::SetActive(bool active) {
  log_.Add(name_ + (active ? ".Open" : ".Close"));
  active_ = active;
}
std::string FakeCoveTable::FieldAsText(const std::string& field) const {
  // Reading a closed store throws before anything is logged; an unknown field throws after its
  // read has been logged.
  if (!active_) throw Exception(name_ + ": Cannot perform this operation on a closed dataset");
  log_.Add(name_ + ".Read " + field);
  auto it = record.find(field);
  if (it == record.end()) throw Exception(name_ + ": Field '" + field + "' not found");
  return VarToStr(it->second);
}
void FakeCoveTable::Edit() { log_.Add(name_ + ".Edit"); }
void FakeCoveTable::SetFieldText(const std::string& field, const std::string& text) {
  log_.Add(name_ + ".Write " + field + "=" + text);
  record[field] = text;
}
void FakeCoveTable::Post() { log_.Add(name_ + ".Post"); }

// --- connections

void FakeDatabase::SetDatabaseFileName(const std::string& path) {
  // Changing the file of a connected database first disconnects, which logs Disconnect before the
  // new file name.
  if (connected_) SetConnected(false);
  log_.Add(name_ + ".DatabaseFileName=" + log_.Path(path));
  file_ = path;
}
void FakeDatabase::SetConnected(bool connected) {
  log_.Add(name_ + (connected ? ".Connect" : ".Disconnect"));
  connected_ = connected;
}
void FakeDatabase::SetExclusive(bool exclusive) {
  log_.Add(name_ + (exclusive ? ".Exclusive" : ".Shared"));
}
bool FakeDatabase::ChangeDatabaseSettings(std::string& log, const app::DatabaseRebuildSettings& s) {
  log_.Add(name_ + ".ChangeDatabaseSettings repair=" + (s.RepairTables ? "on" : "off") + " password=" + s.Password +
           " cipher=" + std::to_string(s.CipherId) + " page=" + std::to_string(s.PageSize) +
           " extent=" + std::to_string(s.PagesPerExtent) + " connections=" + std::to_string(s.MaxConnections) +
           (connected_ ? " CONNECTED" : ""));
  // The double always reports success and hands back this fixed log text.
  log = "rebuilt";
  return true;
}

// --- tables

void FakeTable::Open() {
  log_.Add(name_ + ".Open");
  // Open is always logged, but on an open table it leaves the cursor and state unchanged.
  if (active_) return;
  active_ = true;
  cur_ = 0;
  state_ = State::Browse;
}
void FakeTable::Refresh() { log_.Add(name_ + ".Refresh"); }
void FakeTable::Close() {
  log_.Add(name_ + ".Close");
  active_ = false;
  // Rows and the cursor position survive Close; only the state is reset.
  state_ = State::Browse;  // an unposted insertion is discarded
}
void FakeTable::First() {
  // A move during an edit first posts it, with its own Post line; a pending insertion is not
  // posted by a move.
  if (state_ == State::Edit) Post();
  Log("First");
  cur_ = 0;
}
void FakeTable::Next() {
  if (state_ == State::Edit) Post();
  Log("Next");
  // Next stops at the last row; on an empty table cur_ stays 0.
  if (cur_ + 1 < rows.size()) ++cur_;
}
void FakeTable::Edit() {
  log_.Add(name_ + ".Edit");
  // With no rows, Edit starts an insertion from an empty buffer, so the first Post adds the first
  // row.
  if (rows.empty()) {
    state_ = State::Insert;
    buffer_.clear();
  } else {
    state_ = State::Edit;
    buffer_ = rows[cur_];
  }
}
FieldValue FakeTable::FieldByName(const std::string& name) const {
  // While editing or inserting, reads come from the buffer and so see unposted writes; in browse
  // state rows.at throws on an empty table.
  const Record& r = state_ != State::Browse ? buffer_ : rows.at(cur_);
  auto it = r.find(name);
  if (it == r.end()) throw Exception(name_ + ": Field '" + name + "' not found");
  return it->second;
}
void FakeTable::SetFieldValue(const std::string& name, const FieldValue& value) {
  // Writes need Edit first.
  if (state_ == State::Browse) throw Exception(name_ + ": Dataset not in edit or insert mode");
  Log("Set " + name + "=" + ValueText(value));
  buffer_[name] = value;
}
void FakeTable::SetFieldText(const std::string& name, const std::string& text) {
  if (state_ == State::Browse) throw Exception(name_ + ": Dataset not in edit or insert mode");
  log_.Add(name_ + ".Write " + name + "=" + text);
  buffer_[name] = text;
}
void FakeTable::Post() {
  log_.Add(name_ + ".Post");
  // Post in browse state changes no row but is still logged and counted.
  if (state_ == State::Insert)
    rows.push_back(buffer_);
  else if (state_ == State::Edit)
    rows[cur_] = buffer_;
  state_ = State::Browse;
  ++posts;
}

// --- queries

void FakeQuery::ExecSQL() { log_.Add(name_ + ".ExecSQL"); }
void FakeQuery::SetActive(bool active) {
  if (logRecordCalls) log_.Add(name_ + (active ? ".Open" : ".Close"));
  active_ = active;
  row_.clear();
  // Both opening and closing clear the row. Opening asks results for the row of the current
  // parameters, so set parameters before SetActive(true).
  if (active && results) row_ = results(params_);
}
void FakeQuery::SetParamValue(const std::string& name, const FieldValue& value) {
  if (logRecordCalls) log_.Add(name_ + ".Param " + name + "=" + ValueText(value));
  params_[name] = value;
}
FieldValue FakeQuery::FieldByName(const std::string& name) const {
  if (!active_) throw Exception(name_ + ": Cannot perform this operation on a closed dataset");
  auto it = row_.find(name);
  // An unknown field on an open query reads as Null instead of throwing, which is how an empty
  // result row looks.
  return it == row_.end() ? FieldValue::Null() : it->second;
}

// --- archive

void FakeZipKiln::SetFileName(const std::string& path) { log_.Add(name_ + ".FileName=" + path); }
void FakeZipKiln::SetPassword(const std::string& password) { log_.Add(name_ + ".Password=" + password); }
void FakeZipKiln::SetBaseDir(const std::string& folder) { log_.Add(name_ + ".BaseDir=" + log_.Path(folder)); }
void FakeZipKiln::Open() {
  log_.Add(name_ + ".Open");
  open_ = true;
}
void FakeZipKiln::ExtractByMask(const std::string& mask, uint32_t attributeFilter, const std::string& exclusionMask) {
  // Extraction only logs; an onCall hook is what places files.
  log_.Add(name_ + ".ExtractByMask " + mask + " " + std::to_string(attributeFilter) + " '" + exclusionMask + "'");
}
void FakeZipKiln::Close() {
  log_.Add(name_ + ".Close");
  open_ = false;
}

// --- factory

std::unique_ptr<app::ICoveTable> FakeEngineFactory::CreateCoveTable(const std::string& name) {
  auto p = std::make_unique<FakeCoveTable>(name, log);
  // Only the most recent store is kept; the same holds for zip.
  db = p.get();
  return p;
}
std::unique_ptr<app::IZipKiln> FakeEngineFactory::CreateArchiver(const std::string& name,
                                                                  const app::ArchiverSettings&) {
  auto p = std::make_unique<FakeZipKiln>(name, log);
  zip = p.get();
  return p;
}
std::unique_ptr<app::IORQDatabase> FakeEngineFactory::CreateDatabase(const std::string& name,
                                                                     const app::DatabaseSettings& settings) {
  auto p = std::make_unique<FakeDatabase>(name, log);
  // Doubles are keyed by name, so a later one with the same name replaces the earlier pointer and
  // settings.
  databases[name] = p.get();
  databaseSettings[name] = settings;
  return p;
}
namespace {
// Finds the name of the given database by comparing addresses; "?" marks a connection the factory
// did not make.
std::string NameOf(const std::map<std::string, FakeDatabase*>& dbs, const app::IORQDatabase& d) {
  for (const auto& [n, p] : dbs)
    if (p == &d) return n;
  return "?";
}
}  // namespace
std::unique_ptr<app::IORQTable> FakeEngineFactory::CreateTable(const std::string& name, app::IORQDatabase& database,
                                                               const app::TableSettings& settings) {
  auto p = std::make_unique<FakeTable>(name, log);
  tables[name] = p.get();
  tableSettings[name] = settings;
  boundTo[name] = NameOf(databases, database);
  return p;
}
std::unique_ptr<app::IORQQuery> FakeEngineFactory::CreateQuery(const std::string& name, app::IORQDatabase& database,
                                                               const app::QuerySettings& settings) {
  auto p = std::make_unique<FakeQuery>(name, log, settings.SQL);
  queries[name] = p.get();
  querySettings[name] = settings;
  boundTo[name] = NameOf(databases, database);
  return p;
}

}  // namespace duz::test
