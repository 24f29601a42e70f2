// Rows of a query in both engines as comparable text: fields joined by "|",
// NULL as "NULL", numbers in one form (so that 2 and 2.0 agree).
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "dataset/field.h"
#include "sqlengine/api/orq_query.h"

namespace duz::test {

inline std::string NormalCell(const std::string& text) {
  if (text == "NULL" || text.empty()) return text;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0') return text;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// `sql` run by SQLite after `bind` has set its parameters.
inline std::vector<std::string> SQLiteRows(sqlite3* db, const std::string& sql,
                                           const std::function<void(sqlite3_stmt*)>& bind) {
  std::vector<std::string> rows;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(db);
    return rows;
  }
  bind(st);
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::string row;
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      const unsigned char* t = sqlite3_column_text(st, c);
      row += (c ? "|" : "") + NormalCell(t ? reinterpret_cast<const char*>(t) : "NULL");
    }
    rows.push_back(row);
  }
  sqlite3_finalize(st);
  return rows;
}

// The rows of an open query component, from the first.
inline std::vector<std::string> QueryRows(TORQQuery& q) {
  std::vector<std::string> rows;
  for (q.First(); !q.Eof(); q.Next()) {
    std::string row;
    for (int i = 0; i < q.FieldCount(); ++i)
      row += (i ? "|" : "") + NormalCell(q.Fields()[i].IsNull() ? "NULL" : q.Fields()[i].AsString());
    rows.push_back(row);
  }
  return rows;
}

}  // namespace duz::test
