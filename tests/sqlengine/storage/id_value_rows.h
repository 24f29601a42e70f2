// The rows of table T (ID -> V) of an open database, read through a query
// as the program reads them.
#pragma once

#include <map>
#include <string>

#include "sqlengine/api/orq_query.h"

namespace duz::test {

using RowMap = std::map<long, long>;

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
