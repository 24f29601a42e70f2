// A script run on an open database, and the rows of its table T (ID -> V),
// both through a query as the program runs and reads them.
#pragma once

#include <map>
#include <string>

#include "sqlengine/api/orq_query.h"

namespace duz::test {

using RowMap = std::map<long, long>;

inline void ExecScript(const std::string& databaseName, const std::string& script) {
  TORQQuery q;
  q.SetDatabaseName(databaseName);
  q.SetParamCheck(false);
  q.SetSQL(script);
  q.ExecSQL();
}

inline RowMap ReadIdValues(const std::string& databaseName) {
  TORQQuery q;
  q.SetDatabaseName(databaseName);
  q.SetSQL("SELECT ID, V FROM T");
  q.Run();
  RowMap rows;
  for (q.First(); !q.Eof(); q.Next()) rows[q.EngineFieldValue("ID").AsInt64()] = q.EngineFieldValue("V").AsInt64();
  q.Close();
  return rows;
}

}  // namespace duz::test
