// Any text run as a script through a query component on a small database
// (tables with NULLs, repeated values, indexes, a BLOB column and a counter)
// must run or stop with an engine error; the last result set is read back.
// Each input starts from a fresh copy of the database, and afterwards no
// temporary table of a query and no MEMORY table may be left behind.
// Crashes, hangs, leaks and leftovers are the findings.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/error.h"
#include "sqlengine/api/orq_database.h"
#include "sqlengine/api/orq_query.h"
#include "sqlengine/exec/statements/statement_locks.h"
#include "sqlengine/session/local_cursor.h"
#include "sqlengine/session/local_session.h"
#include "sqlengine/sql/lexer/lexer.h"

namespace {

using namespace duz;
namespace fs = std::filesystem;

const char* const kDatabaseName = "FUZZDB";

const char* const kSchema =
    "CREATE TABLE T (Id INTEGER, A INTEGER, Name VARCHAR(20), V FLOAT, PRIMARY KEY (Id));"
    "CREATE INDEX ByA ON T (A);"
    "CREATE TABLE U (K INTEGER, A INTEGER, S VARCHAR(10));"
    "CREATE TABLE B (N AUTOINC, Note MEMO, Data BLOB, D DATE, L BOOLEAN);"
    "INSERT INTO T VALUES (1, 3, 'beta', 2.5), (2, 1, 'alpha', NULL), (3, 3, 'gamma', 0.25),"
    " (4, NULL, 'beta', 7.75), (5, 2, NULL, 2.5), (6, 1, 'alpha', 1.5), (7, 3, 'beta', 2.5),"
    " (8, 2, 'delta', -4.5), (9, NULL, NULL, NULL), (10, 5, 'epsilon', 3.125);"
    "INSERT INTO U VALUES (0, 0, 'y'), (2, 1, 'x'), (4, 2, 'y'), (6, 0, 'x'), (8, NULL, 'y'), (10, 2, NULL);"
    "INSERT INTO B (Note, Data, D, L) VALUES ('first note', 'bytes', '01/02/2024', True), (NULL, NULL, NULL, False)";

// The work of one input stays small: a few statements, and few table
// references in all (a cross join or an INSERT ... SELECT of a table into
// itself multiplies rows with every reference).
constexpr int kMaxStatements = 12;
constexpr int kMaxTableReferences = 4;
constexpr size_t kMaxLength = 4096;

// Counts FROM, JOIN and the commas of FROM lists, over the whole script.
bool WithinBounds(const std::string& text) {
  try {
    TORQLexer lexer(text, true, nullptr);
    if (lexer.CommandCount() > kMaxStatements) return false;
    int references = 0;
    for (int c = 0; c < lexer.CommandCount(); ++c) {
      int depth = 0, fromDepth = -1;
      for (const TToken& t : lexer.Command(c).Tokens) {
        if (t.TokenType == tktLeftParenthesis) ++depth;
        if (t.TokenType == tktRightParenthesis) {
          if (depth == fromDepth) fromDepth = -1;
          --depth;
        }
        if (IsReservedWord(t, rwFROM)) {
          ++references;
          fromDepth = depth;
        } else if (IsReservedWord(t, rwJOIN)) {
          ++references;
        } else if (t.TokenType == tktComma && depth == fromDepth) {
          ++references;
        } else if (IsReservedWord(t, rwWHERE) || IsReservedWord(t, rwGROUP) || IsReservedWord(t, rwHAVING) ||
                   IsReservedWord(t, rwORDER) || IsReservedWord(t, rwUNION) || IsReservedWord(t, rwEXCEPT) ||
                   IsReservedWord(t, rwMINUS) || IsReservedWord(t, rwINTERSECT)) {
          if (depth == fromDepth) fromDepth = -1;
        }
      }
    }
    return references <= kMaxTableReferences;
  } catch (const Exception&) {
    return true;  // the processor reports the lexical error itself
  }
}

void RunScript(TORQDatabase& db, const std::string& script) {
  TORQQuery q;
  q.SetDatabaseName(kDatabaseName);
  q.SetParamCheck(false);
  q.SetSQL(script);
  q.Run();
  if (!q.Active()) return;
  const TORQFieldDefs& defs = q.EngineFieldDefs();
  for (q.First(); !q.Eof(); q.Next())
    for (int i = 0; i < defs.Count(); ++i) q.EngineFieldValue(defs[i].Name).AsString();
  q.Close();
  (void)db;
}

std::vector<std::string> PseudoTables(const char* name) {
  TORQSessionSettings s;
  s.DatabaseName = name;
  TORQLocalSession session(s);
  session.Connect();
  std::vector<std::string> names = session.TableNames();
  session.Disconnect();
  return names;
}

void DropMemoryTables() {
  TORQSessionSettings s;
  s.DatabaseName = "MEMORY";
  TORQLocalSession session(s);
  session.Connect();
  for (const std::string& name : session.TableNames()) {
    TORQCursorSettings cs;
    cs.TableName = name;
    cs.InMemory = true;
    TORQLocalCursor c(session, cs);
    c.DeleteTable();
  }
  session.Disconnect();
}

// A scratch folder per process: the template database, the copy each input
// works on, and any database file a script names (relative names land here).
struct Workspace {
  Workspace() {
    dir = fs::path("/dev/shm") / ("duz_sql_script_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
    templ = (dir / "template.fdb").string();
    work = (dir / "work.fdb").string();
    // A failing UPDATE is retried once, without a pause.
    static const TORQStatementLockWaits waits{1125, 80, 2, 0, 900, 2, 20, 100};
    TORQStatementLockWaits::SetForTesting(&waits);
    TORQDatabase db;
    db.SetDatabaseName(kDatabaseName);
    db.SetSilentMode(true);
    db.SetDatabaseFileName(templ);
    db.CreateDatabase();
    db.SetConnected(true);
    RunScript(db, kSchema);
    db.SetConnected(false);
  }
  ~Workspace() {
    std::error_code ec;
    fs::current_path("/", ec);
    fs::remove_all(dir, ec);
  }
  // Everything but the template goes before the next input.
  void Reset() {
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename() != "template.fdb") fs::remove_all(e.path());
    fs::copy_file(templ, work, fs::copy_options::overwrite_existing);
  }
  fs::path dir;
  std::string templ, work;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Workspace workspace;
  if (size > kMaxLength) return 0;
  const std::string script(reinterpret_cast<const char*>(data), size);
  if (!WithinBounds(script)) return 0;
  workspace.Reset();
  {
    TORQDatabase db;
    db.SetDatabaseName(kDatabaseName);
    db.SetSilentMode(true);
    db.SetDatabaseFileName(workspace.work);
    try {
      db.Open();
      RunScript(db, script);
    } catch (const Exception&) {
    }
    try {
      if (db.InTransaction()) db.Rollback();
      db.Close();
    } catch (const Exception&) {
    }
  }
  // A query's temporary tables go with the query, also when it failed.
  if (!PseudoTables("TEMP").empty()) std::abort();
  DropMemoryTables();
  return 0;
}
