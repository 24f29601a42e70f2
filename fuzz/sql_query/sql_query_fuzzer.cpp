// Any text parsed as a query and run over a small database (two tables with
// NULLs and repeated values) must give a result or raise an engine error;
// every result row is read back. Crashes, hangs and leaks are the findings.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/error.h"
#include "sqlengine/exec/query/query_result.h"
#include "sqlengine/exec/statements/sql_dispatch.h"
#include "sqlengine/exec/statements/sql_union.h"
#include "sqlengine/session/local_session.h"
#include "sqlengine/storage/disk_database_data.h"
#include "sqlengine/table/disk_table.h"

namespace {

using namespace duz;

// Text takes precedence over n. A bftDouble stores n / 4, so n = 10 - 3 * 3 = 1 stores 0.25. Any
// other type stores n as an int64.
TORQVariant Value(uint8_t type, int64_t n, const char* text = nullptr) {
  TORQVariant v(type);
  if (text) v.SetAsString(text);
  else if (type == bftDouble) v.SetAsDouble(static_cast<double>(n) / 4);
  else v.SetAsInt64(n);
  return v;
}

// Column values by row; -1 (or a null text) stands for NULL.
void AddTables(TORQDiskDatabaseData& db, int32_t session) {
  // T receives 12 rows, with Id running 1 to 12 and A = i % 4, left NULL for i = 3 and 8. Name
  // cycles through names and is NULL when i % 6 is 2 or 5. V = (10 - 3i) / 4, left NULL for i = 2
  // and 9. For example, i = 4 gives Id 5, A 0, Name "gamma" and V -0.5.
  TORQTableMetadata t;
  t.Fields.Add("Id", aftInteger);
  t.Fields.Add("A", aftInteger);
  t.Fields.Add("Name", aftString, 20);
  t.Fields.Add("V", aftDouble);
  TORQDiskTable::Create(db, "T", t);
  TORQTableMetadata u;
  u.Fields.Add("K", aftInteger);
  u.Fields.Add("A", aftInteger);
  u.Fields.Add("S", aftString, 10);
  TORQDiskTable::Create(db, "U", u);
  const char* names[] = {"beta", "alpha", nullptr, "beta", "gamma", nullptr};
  {
    // The inner scope destroys the T table object after its Commit and before U is opened under
    // the same name.
    TORQDiskTable table(db, session, "T");
    table.InTransaction = true;
    for (int i = 0; i < 12; ++i) {
      auto rec = table.NewRecord();
      table.Layout().SetValue(rec.data(), 0, Value(bftSignedInt32, i + 1));
      if (i % 5 != 3) table.Layout().SetValue(rec.data(), 1, Value(bftSignedInt32, i % 4));
      if (names[i % 6]) table.Layout().SetValue(rec.data(), 2, Value(bftVarchar, 0, names[i % 6]));
      if (i % 7 != 2) table.Layout().SetValue(rec.data(), 3, Value(bftDouble, 10 - i * 3));
      table.Insert(rec.data());
    }
    table.Commit();
  }
  TORQDiskTable table(db, session, "U");
  table.InTransaction = true;
  // U receives K = 0, 2, ..., 10 and A = i % 3, with A NULL at i = 4. S is "y" for even i and "x"
  // for odd i.
  for (int i = 0; i < 6; ++i) {
    auto rec = table.NewRecord();
    table.Layout().SetValue(rec.data(), 0, Value(bftSignedInt32, i * 2));
    if (i != 4) table.Layout().SetValue(rec.data(), 1, Value(bftSignedInt32, i % 3));
    table.Layout().SetValue(rec.data(), 2, Value(bftVarchar, 0, i % 2 ? "x" : "y"));
    table.Insert(rec.data());
  }
  table.Commit();
}

// The path includes the process id, and any stale file there is removed before CreateDatabase.
std::string MakeDatabase() {
  const std::string path = "/dev/shm/duz_sql_query_" + std::to_string(::getpid()) + ".fdb";
  ::unlink(path.c_str());
  // The database is created through a temporary and then reopened on its own to add the tables. It
  // is closed again before the session in Database connects to it.
  TORQDiskDatabaseData().CreateDatabase(path, {});
  TORQDiskDatabaseData db;
  db.OpenDatabase(path, {}, false, false, false);
  const int32_t session = db.ConnectSession(false);
  AddTables(db, session);
  db.DisconnectSession(session);
  db.CloseDatabase();
  return path;
}

// One database per process, removed at exit; one session on it.
struct Database {
  // path is declared before session, so MakeDatabase has run by the time the constructor body
  // builds the session on it.
  Database() : path(MakeDatabase()) {
    TORQSessionSettings s;
    s.DatabaseName = "EXDB";
    s.FileName = path;
    session = std::make_unique<TORQLocalSession>(s);
    session->Connect();
  }
  // The session is disconnected before the file it uses is deleted.
  ~Database() {
    session->Disconnect();
    ::unlink(path.c_str());
  }
  std::string path;
  std::unique_ptr<TORQLocalSession> session;
};

// Reads the result from its first row, converting every field of each row to text until GetRecord
// stops returning nrOk. The buffer from NewRecordBuffer is handed back through FreeRecordBuffer.
void ReadAll(TORQQueryResult& result) {
  TORQLocalCursor& c = result.Cursor();
  std::vector<uint8_t> buffer = c.NewRecordBuffer();
  c.SetToBegin();
  while (c.GetRecord(buffer.data(), nmNext) == nrOk)
    for (int f = 0; f < c.FieldCount(); ++f) c.GetFieldValue(buffer.data(), f).AsString();
  c.FreeRecordBuffer(buffer.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A function-local static builds the database on the first input only and reuses it for every
  // later input. Its destructor runs at process exit.
  static Database db;
  try {
    TORQLexer lexer(std::string(reinterpret_cast<const char*>(data), size), false, nullptr);
    // Text without a command returns before parsing.
    if (!lexer.GetNextCommand()) return 0;
    std::unique_ptr<TORQSQLCommand> command = ParseSQLCommand(lexer);
    // Only TORQSQLUnion commands are executed; any other statement is parsed and then discarded.
    if (auto* query = dynamic_cast<TORQSQLUnion*>(command.get())) {
      std::unique_ptr<TORQQueryResult> result = ExecuteQuery(*query, *db.session);
      ReadAll(*result);
    }
  } catch (const Exception&) {
  }
  return 0;
}
