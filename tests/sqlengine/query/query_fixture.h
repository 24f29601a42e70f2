// One small table "T" (Id, A, Name, V) with NULLs and repeated values, held
// twice: in a database file written by the storage's table writer and in an
// SQLite in-memory database, so that query results can be checked against
// SQLite on the same rows.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "../session/session_fixture.h"
#include "../statements/parse_helper.h"
#include "sqlengine/exec/query/query_result.h"
#include "sqlengine/exec/statements/sql_union.h"

namespace duz::test {

struct QueryRow {
  int Id;
  std::optional<int> A;
  std::optional<std::string> Name;
  std::optional<double> V;
};

inline std::vector<QueryRow> QueryRows() {
  return {{1, 3, "beta", 2.5},     {2, 1, "alpha", std::nullopt}, {3, 3, "gamma", 0.25},
          {4, std::nullopt, "beta", 7.75}, {5, 2, std::nullopt, 2.5},    {6, 1, "alpha", 1.5},
          {7, 3, "beta", 2.5},     {8, 2, "delta", -4.5},         {9, std::nullopt, std::nullopt, std::nullopt},
          {10, 5, "epsilon", 3.125}};
}

inline void CreateQueryFile(const std::string& path, const std::vector<QueryRow>& rows) {
  TORQDiskDatabaseData().CreateDatabase(path, {});
  TORQDiskDatabaseData db;
  db.OpenDatabase(path, {}, false, false, false);
  const int32_t s = db.ConnectSession(false);
  TORQTableMetadata m;
  m.Fields.Add("Id", aftInteger);
  m.Fields.Add("A", aftInteger);
  m.Fields.Add("Name", aftString, 20);
  m.Fields.Add("V", aftDouble);
  TORQDiskTable::Create(db, "T", m);
  {
    TORQDiskTable t(db, s, "T");
    t.InTransaction = true;
    for (const QueryRow& r : rows) {
      auto rec = t.NewRecord();
      t.Layout().SetValue(rec.data(), 0, IntValue(r.Id));
      if (r.A) t.Layout().SetValue(rec.data(), 1, IntValue(*r.A));
      if (r.Name) t.Layout().SetValue(rec.data(), 2, TextValue(*r.Name));
      if (r.V) {
        TORQVariant v(bftDouble);
        v.SetAsDouble(*r.V);
        t.Layout().SetValue(rec.data(), 3, v);
      }
      t.Insert(rec.data());
    }
    t.Commit();
  }
  db.DisconnectSession(s);
  db.CloseDatabase();
}

// Rows as text, one string per row, columns separated by '|', NULL as "NULL".
using TextRows = std::vector<std::string>;

class SQLiteCopy {
 public:
  explicit SQLiteCopy(const std::vector<QueryRow>& rows) {
    sqlite3_open(":memory:", &db_);
    Exec("CREATE TABLE T (Id INTEGER, A INTEGER, Name TEXT, V REAL)");
    for (const QueryRow& r : rows) {
      std::string sql = "INSERT INTO T VALUES (" + std::to_string(r.Id) + ", " +
                        (r.A ? std::to_string(*r.A) : "NULL") + ", " + (r.Name ? "'" + *r.Name + "'" : "NULL") +
                        ", " + (r.V ? Number(*r.V) : "NULL") + ")";
      Exec(sql);
    }
  }
  // Tables made by a script of statements separated by ";".
  explicit SQLiteCopy(const std::string& script) {
    sqlite3_open(":memory:", &db_);
    Exec(script);
  }
  ~SQLiteCopy() { sqlite3_close(db_); }

  TextRows Query(const std::string& sql) {
    TextRows out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sqlite3_errmsg(db_) << " in " << sql;
      return out;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        if (c) row += '|';
        switch (sqlite3_column_type(st, c)) {
          case SQLITE_NULL: row += "NULL"; break;
          case SQLITE_INTEGER: row += std::to_string(sqlite3_column_int64(st, c)); break;
          case SQLITE_FLOAT: row += Number(sqlite3_column_double(st, c)); break;
          default: row += reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        }
      }
      out.push_back(row);
    }
    sqlite3_finalize(st);
    return out;
  }

  // Shortest text that reads back as the same double ("2.5", "3").
  static std::string Number(double v) {
    char buf[64];
    for (int precision = 1; precision <= 17; ++precision) {
      std::snprintf(buf, sizeof buf, "%.*g", precision, v);
      if (std::strtod(buf, nullptr) == v) break;
    }
    return buf;
  }

 private:
  void Exec(const std::string& sql) { ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
  sqlite3* db_ = nullptr;
};

// Every row of an open cursor as text, in the cursor's order.
inline TextRows CursorRows(TORQLocalCursor& c) {
  std::vector<uint8_t> buf = c.NewRecordBuffer();
  TextRows out;
  c.SetToBegin();
  while (c.GetRecord(buf.data(), nmNext) == nrOk) {
    std::string row;
    for (int f = 0; f < c.FieldCount(); ++f) {
      if (f) row += '|';
      const TORQVariant v = c.GetFieldValue(buf.data(), f);
      if (v.IsNull()) row += "NULL";
      else if (v.Type() == bftDouble) row += SQLiteCopy::Number(v.AsDouble());
      else row += v.AsString();
    }
    out.push_back(row);
  }
  c.FreeRecordBuffer(buf.data());
  return out;
}

// Runs a query statement through the engine and reads its result back.
struct EngineQuery {
  explicit EngineQuery(TORQLocalSession& session, const std::string& sql) : parsed(ParseStatement(sql)) {
    result = ExecuteQuery(parsed.As<TORQSQLUnion>(), session);
  }
  std::vector<std::string> ColumnNames() {
    std::vector<std::string> names;
    for (int i = 0; i < result->Cursor().FieldCount(); ++i) names.push_back(result->Cursor().Column(i).Name);
    return names;
  }
  TextRows Rows() { return CursorRows(result->Cursor()); }
  ParsedStatement parsed;
  std::unique_ptr<TORQQueryResult> result;
};

inline TextRows Sorted(TextRows rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

struct CorpusCase {
  std::string Sql;
  std::string SQLiteSql;  // empty: the same text
  bool Ordered;           // ORDER BY gives a full key: compare in order
};

struct ErrorCase {
  std::string Sql;
  int Code;
  std::string Text;  // a part of the message
};

inline void ExpectMatchesSQLite(TORQLocalSession& session, SQLiteCopy& sqlite, const std::vector<CorpusCase>& cases) {
  for (const CorpusCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    EngineQuery q(session, c.Sql);
    const TextRows expected = sqlite.Query(c.SQLiteSql.empty() ? c.Sql : c.SQLiteSql);
    if (c.Ordered)
      EXPECT_EQ(q.Rows(), expected);
    else
      EXPECT_EQ(Sorted(q.Rows()), Sorted(expected));
  }
}

inline void ExpectErrors(TORQLocalSession& session, const std::vector<ErrorCase>& cases) {
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    const auto [code, text] = ErrorOf([&] { EngineQuery q(session, c.Sql); });
    EXPECT_EQ(code, c.Code);
    EXPECT_NE(text.find(c.Text), std::string::npos) << text;
  }
}

// The table "T" in a database file and in SQLite, with a session on the file.
class QueryFileTest : public ::testing::Test {
 protected:
  explicit QueryFileTest(std::vector<QueryRow> rows = QueryRows()) : rows_(std::move(rows)), sqlite(rows_) {}

  void SetUp() override {
    path = dir / "query.fdb";
    CreateQueryFile(path, rows_);
    session = std::make_unique<TORQLocalSession>(FileSettings(path));
    session->Connect();
  }
  void TearDown() override { session->Disconnect(); }

  void ExpectMatchesSQLite(const std::vector<CorpusCase>& cases) { test::ExpectMatchesSQLite(*session, sqlite, cases); }
  void ExpectErrors(const std::vector<ErrorCase>& cases) { test::ExpectErrors(*session, cases); }

  std::vector<QueryRow> rows_;
  TempDir dir;
  std::string path;
  std::unique_ptr<TORQLocalSession> session;
  SQLiteCopy sqlite;
};

}  // namespace duz::test
