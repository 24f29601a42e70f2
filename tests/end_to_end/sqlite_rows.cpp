/*
 * Loads tables given as JSON objects (name, fields with a type each, rows as value arrays) into an
 * in-memory SQLite database and answers queries on them with every value as text. Load derives a
 * column type from each field, creates the table, then inserts all rows through one prepared
 * statement inside a single transaction. Query and Number read back, so a table must be loaded
 * before any query names it.
 */
#include "sqlite_rows.h"

#include <cstdio>
#include <stdexcept>

namespace duz::test {
namespace {

enum class Affinity { Integer, Real, Text };

// Any type not listed, including an unknown one, becomes text; "INTEGER" makes "TF" / 100 an
// integer division in SQLite, "FLOAT" a real one.
Affinity AffinityOf(const std::string& type) {
  if (type == "INTEGER" || type == "AUTOINC" || type == "LOGICAL" || type == "SMALLINT" || type == "LARGEINT")
    return Affinity::Integer;
  if (type == "FLOAT" || type == "CURRENCY" || type == "DOUBLE") return Affinity::Real;
  return Affinity::Text;
}

const char* SqlType(Affinity a) {
  return a == Affinity::Integer ? "INTEGER" : a == Affinity::Real ? "REAL" : "TEXT";
}

}  // namespace

SqliteRows::SqliteRows() {
  if (sqlite3_open(":memory:", &db_) != SQLITE_OK) throw std::runtime_error("sqlite3_open");
}

SqliteRows::~SqliteRows() { sqlite3_close(db_); }

void SqliteRows::Load(const Json& table) {
  const std::string name = Member(table, "name").text;
  std::vector<Affinity> types;
  std::string create = "CREATE TABLE \"" + name + "\" (", insert = "INSERT INTO \"" + name + "\" VALUES (";
  for (const Json& f : Member(table, "fields").items) {
    types.push_back(AffinityOf(Member(f, "type").text));
    create += (types.size() > 1 ? ", \"" : "\"") + Member(f, "name").text + "\" " + SqlType(types.back());
    insert += types.size() > 1 ? ", ?" : "?";
  }
  Query(create + ")");
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, (insert + ")").c_str(), -1, &st, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(db_));
  Query("BEGIN");
  for (const Json& row : Member(table, "rows").items) {
    // Reset lets the same statement run again for the next row; every column is rebound, so no
    // value from the previous row carries over.
    sqlite3_reset(st);
    for (size_t i = 0; i < types.size(); ++i) {
      // at() throws std::out_of_range when a row holds fewer values than the table has fields.
      const Json& v = row.items.at(i);
      const int at = static_cast<int>(i) + 1;
      if (v.kind == Json::Null)
        sqlite3_bind_null(st, at);
      else if (v.kind == Json::Bool)
        sqlite3_bind_int(st, at, v.boolean ? 1 : 0);
      else if (v.kind == Json::Number && types[i] == Affinity::Integer)
        sqlite3_bind_int64(st, at, v.AsInt());
      else if (v.kind == Json::Number)
        sqlite3_bind_double(st, at, v.AsDouble());
      else
        sqlite3_bind_text(st, at, v.text.c_str(), -1, SQLITE_TRANSIENT);
    }
    if (sqlite3_step(st) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
  }
  sqlite3_finalize(st);
  Query("COMMIT");
}

std::vector<std::vector<std::string>> SqliteRows::Query(const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in " + sql);
  std::vector<std::vector<std::string>> rows;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      switch (sqlite3_column_type(st, c)) {
        // The tests compare against this text "NULL" to tell an absent total.
        case SQLITE_NULL: row.push_back("NULL"); break;
        case SQLITE_FLOAT: {
          char buf[40];
          // 17 significant digits let the text convert back to the same double, e.g. 0.1 prints as
          // 0.10000000000000001.
          std::snprintf(buf, sizeof buf, "%.17g", sqlite3_column_double(st, c));
          row.push_back(buf);
          break;
        }
        default: row.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
      }
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
  return rows;
}

double SqliteRows::Number(const std::string& sql) {
  const auto rows = Query(sql);
  // COUNT(*) always yields one row, so a count query never throws here.
  if (rows.empty() || rows[0].empty() || rows[0][0] == "NULL") throw std::runtime_error("no number from " + sql);
  return std::stod(rows[0][0]);
}

}  // namespace duz::test
