/*
 * A command server for the concurrency tests, run in a child process. When DUZ_SQL_CHILD is set, a
 * static initializer hands a Server to ServeEngineCommands before the test framework's main runs,
 * and exits with its result. Run reads one command word and its arguments. "open" creates the
 * database component and query that exec, rows, repeat, work and watch use, so it must come first.
 * Lock, hold and holdrecord work instead through a separate engine session with one cached cursor
 * per table. "work" runs random writes for a set time and reports what it counted as done, "watch"
 * reads repeatedly and counts inconsistent views, and both answer "ok" followed by key=value
 * words.
 */
#include "sql_child.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "dataset/field.h"
#include "support/engine_command_child.h"
#include "sqlengine/api/orq_database.h"
#include "sqlengine/api/orq_query.h"
#include "sqlengine/exec/statements/statement_locks.h"
#include "sqlengine/orq_exception.h"
#include "sqlengine/session/local_cursor.h"
#include "sqlengine/session/local_session.h"
#include "sqlengine/session/orq_engine_error.h"

namespace duz::test {
namespace {

using Clock = std::chrono::steady_clock;

// Refusals a statement may meet while others hold the tables: the
// statements' "Table is locked", a commit that cannot lock its tables, and
// the record operations' locked record or table.
bool IsLockRefusal(const EORQException& e) {
  // Engine errors are judged by their code. Any other exception is judged by its native error
  // number against a fixed set.
  if (auto* engine = dynamic_cast<const EORQEngineError*>(&e))
    return engine->Code() == rcRecordLocked || engine->Code() == rcTableLocked;
  switch (e.NativeError()) {
    case 20223: case 20224: case 20225: case 20233:
      return true;
    default:
      return false;
  }
}

std::string RefusalKey(const EORQException& e) {
  // The "e" prefix keeps engine codes apart from native numbers in the same refusal map.
  if (auto* engine = dynamic_cast<const EORQEngineError*>(&e)) return "e" + std::to_string(engine->Code());
  return std::to_string(e.NativeError());
}

std::string Joined(const std::map<std::string, int>& counts) {
  std::string out;
  // Pairs come out in the map's key order as "key:n", joined by commas. For example, {"b":2,
  // "a":1} gives "a:1,b:2".
  for (const auto& [key, n] : counts) out += (out.empty() ? "" : ",") + key + ":" + std::to_string(n);
  return out;
}

std::string OneWord(std::string text) {
  // The parent splits answers on whitespace, so a message must not contain spaces or line breaks.
  for (char& c : text)
    if (c == ' ' || c == '\n' || c == '\r') c = '_';
  return text;
}

class Server {
 public:
  ~Server() {
    // Lock cursors are dropped before the session they belong to, and the query is closed before
    // the database.
    for (auto& [name, table] : lockTables_) table.reset();
    lockSession_.reset();
    if (query_) query_->Close();
    query_.reset();
    if (db_) db_->Close();
  }

  std::string Run(std::istringstream& in) {
    std::string cmd;
    in >> cmd;
    if (cmd == "open") {
      in >> path_;
      db_ = std::make_unique<TORQDatabase>();
      db_->SetDatabaseName("SHARED");
      db_->SetDatabaseFileName(path_);
      db_->SetMultiUser(true);
      db_->SetSilentMode(true);
      db_->Open();
      query_ = std::make_unique<TORQQuery>();
      query_->SetDatabaseName("SHARED");
      query_->SetParamCheck(false);
      return "ok";
    }
    if (cmd == "shortwaits") {
      // These are static so the pointers handed to the setters below stay valid for the life of
      // the process.
      static const TORQStatementLockWaits statementWaits{5, 10, 3, 10, 5, 2, 20, 10};
      static const TORQCursorLockWaits cursorWaits{3, 10, 3, 10, 3, 10};
      TORQStatementLockWaits::SetForTesting(&statementWaits);
      TORQLocalCursor::SetLockWaitsForTesting(&cursorWaits);
      return "ok";
    }
    if (cmd == "exec") return "ok " + std::to_string(Exec(Rest(in)));
    if (cmd == "rows") {
      std::string out;
      // Rows are joined by ';' and their fields by '|'.
      for (const std::string& row : Rows(Rest(in))) out += (out.empty() ? "" : ";") + row;
      return "ok " + out;
    }
    if (cmd == "repeat") {
      int n = 0;
      in >> n;
      const std::string sql = Rest(in);
      int64_t sum = 0;
      // Returns the sum of the affected rows over all n runs.
      for (int i = 0; i < n; ++i) sum += Exec(sql);
      return "ok " + std::to_string(sum);
    }
    if (cmd == "lock" || cmd == "unlock") {
      std::string table;
      int kind = 0;
      in >> table >> kind;
      TORQLocalCursor& c = LockTable(table);
      if (cmd == "unlock") {
        c.UnlockTable(kind);
        return "ok";
      }
      // Answers "fail" when the lock is refused.
      return c.LockTable(kind, 1, 0) ? "ok" : "fail";
    }
    if (cmd == "hold") {
      std::string table, file;
      int kind = 0, ms = 0;
      in >> table >> kind >> ms >> file;
      TORQLocalCursor& c = LockTable(table);
      if (!c.LockTable(kind, 1, 0)) return "fail";
      // The file is created only once the lock is held, which tells the waiting parent the lock is
      // in place. The lock is released after ms milliseconds.
      std::ofstream(file).put('x');
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      c.UnlockTable(kind);
      return "ok";
    }
    if (cmd == "holdrecord") {
      std::string table, file;
      int id = 0, ms = 0;
      in >> table >> id >> ms >> file;
      TORQLocalCursor& c = LockTable(table);
      std::vector<uint8_t> buffer(static_cast<size_t>(c.RecordBufferSize()));
      c.SetToBegin();
      bool found = false;
      while (!found && c.GetRecord(buffer.data(), nmNext) == nrOk) found = c.GetFieldValue(buffer.data(), 0).AsInt64() == id;
      if (!found) return "missing";
      c.PrepareEdit(buffer.data());
      // The record stays in edit from the file's creation until Cancel.
      std::ofstream(file).put('x');
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      c.Cancel();
      c.FreeRecordBuffer(buffer.data());
      return "ok";
    }
    if (cmd == "work") {
      unsigned seed = 0;
      double seconds = 0;
      int w = 0;
      in >> seed >> seconds >> w;
      return Work(seed, seconds, w);
    }
    if (cmd == "watch") {
      double seconds = 0;
      in >> seconds;
      return Watch(seconds);
    }
    return "error unknown command";
  }

 private:
  static std::string Rest(std::istringstream& in) {
    std::string rest;
    // Skips leading whitespace and returns the rest of the line.
    std::getline(in >> std::ws, rest);
    return rest;
  }

  int64_t Exec(const std::string& sql) {
    query_->SetSQL(sql);
    query_->ExecSQL();
    return query_->RowsAffected();
  }

  std::vector<std::string> Rows(const std::string& sql) {
    query_->SetSQL(sql);
    query_->Open();
    std::vector<std::string> rows;
    for (query_->First(); !query_->Eof(); query_->Next()) {
      std::string row;
      for (int i = 0; i < query_->FieldCount(); ++i) {
        TField& f = query_->Fields()[i];
        row += (i ? "|" : "") + (f.IsNull() ? std::string("NULL") : f.AsString());
      }
      rows.push_back(row);
    }
    query_->Close();
    return rows;
  }

  // A cursor on the table through an engine session of its own (another
  // connection slot than the database component's).
  TORQLocalCursor& LockTable(const std::string& table) {
    // The session is created on the first lock command, from the path given to "open".
    if (!lockSession_) {
      TORQSessionSettings s;
      s.DatabaseName = "LOCKS";
      s.FileName = path_;
      s.MultiUser = true;
      s.SessionName = "Locks";
      lockSession_ = std::make_unique<TORQLocalSession>(s);
      lockSession_->Connect();
    }
    // One cursor per table name is opened once and then reused.
    auto& cursor = lockTables_[table];
    if (!cursor) {
      TORQCursorSettings cs;
      cs.TableName = table;
      cursor = std::make_unique<TORQLocalCursor>(*lockSession_, cs);
      cursor->OpenTable();
    }
    return *cursor;
  }

  // A failed script leaves no transaction open behind it.
  void RollbackIfOpen() {
    try {
      // Rollback may itself fail, and any error here is swallowed so that the loop goes on.
      if (db_->InTransaction()) db_->Rollback();
    } catch (...) {
    }
  }

  std::string Work(unsigned seed, double seconds, int w) {
    // The same seed gives the same sequence of picks, though how many run depends on the time.
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // One extra slot lets rows 1 to kCounterRows index the vectors directly. Slot 0 is never used.
    std::vector<int64_t> pairs(kCounterRows + 1), singles(kCounterRows + 1);
    std::set<int> kept;
    int nextSeq = 1;
    std::map<std::string, int> refused;
    std::vector<std::string> unexpected;
    auto expectRows = [&](const std::string& sql, int64_t rows, int64_t expected) {
      if (rows != expected)
        unexpected.push_back(OneWord(sql + " changed " + std::to_string(rows) + " rows, not " + std::to_string(expected)));
    };
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      // The choices fall in these ranges: 0–29 is a paired A/B update, 30–49 a single C update,
      // 50–59 a range update of C, 60–77 an insert into L, 78–85 a copy of a kept L row, 86–95 a
      // delete of one kept row, and 96–99 a bulk delete.
      const int op = pick(100);
      const std::string W = std::to_string(w);
      try {
        if (op < 30) {
          const int r = 1 + pick(kCounterRows);
          const std::string id = std::to_string(r);
          Exec("START TRANSACTION; UPDATE A SET n = n + 1 WHERE id = " + id + "; UPDATE B SET n = n + 1 WHERE id = " +
               id + "; COMMIT");
          // The count is raised only after Exec returns. A refusal throws first, so a transaction
          // that did not finish is never counted.
          ++pairs[static_cast<size_t>(r)];
        } else if (op < 50) {
          const int r = 1 + pick(kCounterRows);
          const std::string sql = "UPDATE C SET n = n + 1 WHERE id = " + std::to_string(r);
          expectRows(sql, Exec(sql), 1);
          ++singles[static_cast<size_t>(r)];
        } else if (op < 60) {
          // hi falls between lo and kCounterRows. With kCounterRows 10 and lo 7, pick(4) gives 0
          // to 3, so hi is 7 to 10 and hi−lo+1 rows must change.
          const int lo = 1 + pick(kCounterRows), hi = lo + pick(kCounterRows - lo + 1);
          const std::string sql =
              "UPDATE C SET n = n + 1 WHERE id >= " + std::to_string(lo) + " AND id <= " + std::to_string(hi);
          expectRows(sql, Exec(sql), hi - lo + 1);
          for (int r = lo; r <= hi; ++r) ++singles[static_cast<size_t>(r)];
        } else if (op < 78) {
          const int seq = nextSeq++;
          Exec("INSERT INTO L VALUES (" + W + ", " + std::to_string(seq) + ", 'row " + W + "-" + std::to_string(seq) + "')");
          kept.insert(seq);
        } else if (op < 86) {
          // With nothing kept there is no row to copy, so this round does nothing.
          if (kept.empty()) continue;
          // Picks a random seq among this writer's kept rows.
          const int from = *std::next(kept.begin(), pick(static_cast<int>(kept.size())));
          const int seq = nextSeq++;
          const std::string sql = "INSERT INTO L SELECT w, " + std::to_string(seq) + ", note FROM L WHERE w = " + W +
                                  " AND seq = " + std::to_string(from);
          expectRows(sql, Exec(sql), 1);
          kept.insert(seq);
        } else if (op < 96) {
          if (kept.empty()) continue;
          const int seq = *std::next(kept.begin(), pick(static_cast<int>(kept.size())));
          const std::string sql = "DELETE FROM L WHERE w = " + W + " AND seq = " + std::to_string(seq);
          expectRows(sql, Exec(sql), 1);
          kept.erase(seq);
        } else {
          // below falls between nextSeq−7 and nextSeq.
          const int below = nextSeq - pick(8);
          const std::string sql = "DELETE FROM L WHERE w = " + W + " AND seq < " + std::to_string(below);
          const auto firstKept = kept.lower_bound(below);
          // The expected count is the number of kept seqs below below. With kept {2, 5, 9} and
          // below 6, lower_bound finds 9 at distance 2, and seqs 2 and 5 are erased.
          expectRows(sql, Exec(sql), std::distance(kept.begin(), firstKept));
          kept.erase(kept.begin(), firstKept);
        }
      } catch (const EORQException& e) {
        // A lock refusal is counted by its key, and any other error is recorded as unexpected.
        // Either way, an open transaction is rolled back.
        if (IsLockRefusal(e)) ++refused[RefusalKey(e)];
        else unexpected.push_back(OneWord(e.what()));
        RollbackIfOpen();
      } catch (const std::exception& e) {
        unexpected.push_back(OneWord(e.what()));
        RollbackIfOpen();
      }
    }
    std::ostringstream out;
    out << "ok pairs=";
    // Counts are written for rows 1 to kCounterRows only.
    for (int r = 1; r <= kCounterRows; ++r) out << (r > 1 ? "," : "") << pairs[static_cast<size_t>(r)];
    out << " singles=";
    for (int r = 1; r <= kCounterRows; ++r) out << (r > 1 ? "," : "") << singles[static_cast<size_t>(r)];
    out << " kept=";
    bool first = true;
    for (int seq : kept) {
      out << (first ? "" : ",") << seq;
      first = false;
    }
    out << " refused=" << Joined(refused) << " unexpected=";
    for (size_t i = 0; i < unexpected.size(); ++i) out << (i ? "|" : "") << unexpected[i];
    return out.str();
  }

  std::string Watch(double seconds) {
    int reads = 0, torn = 0, backwards = 0;
    int64_t lastSum = -1;
    std::map<std::string, int> refused;
    std::vector<std::string> unexpected;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      try {
        const std::vector<std::string> pairs = Rows("SELECT A.id, A.n, B.n FROM A, B WHERE A.id = B.id");
        // A view is whole only with exactly kCounterRows rows, each with A.n equal to B.n. For the
        // row "3|7|7", bar1 and bar2 frame the middle "7", and it matches the "7" after bar2.
        bool whole = pairs.size() == static_cast<size_t>(kCounterRows);
        for (const std::string& row : pairs) {
          const size_t bar1 = row.find('|'), bar2 = row.rfind('|');
          whole = whole && row.substr(bar1 + 1, bar2 - bar1 - 1) == row.substr(bar2 + 1);
        }
        if (!whole) ++torn;
        const std::vector<std::string> sum = Rows("SELECT SUM(n) FROM C");
        // Writers only ever raise C, so its sum must never drop between reads. A result that is
        // not a single row counts as −1, and lastSum starts at −1.
        const int64_t value = sum.size() == 1 ? std::stoll(sum[0]) : -1;
        if (value < lastSum) ++backwards;
        lastSum = value;
        ++reads;
      } catch (const EORQException& e) {
        if (IsLockRefusal(e)) ++refused[RefusalKey(e)];
        else unexpected.push_back(OneWord(e.what()));
      } catch (const std::exception& e) {
        unexpected.push_back(OneWord(e.what()));
      }
    }
    std::ostringstream out;
    out << "ok reads=" << reads << " torn=" << torn << " backwards=" << backwards << " refused=" << Joined(refused)
        << " unexpected=";
    for (size_t i = 0; i < unexpected.size(); ++i) out << (i ? "|" : "") << unexpected[i];
    return out.str();
  }

  std::string path_;
  std::unique_ptr<TORQDatabase> db_;
  std::unique_ptr<TORQQuery> query_;
  std::unique_ptr<TORQLocalSession> lockSession_;
  std::map<std::string, std::unique_ptr<TORQLocalCursor>> lockTables_;
};

int Serve() {
  Server server;
  return ServeEngineCommands(server);
}

// Runs before the test framework's main when this binary is the child.
const int kChildMode = [] {
  // _Exit ends the process with Serve's result as its status, without running static destructors
  // or the test framework.
  if (std::getenv("DUZ_SQL_CHILD")) std::_Exit(Serve());
  return 0;
}();

}  // namespace
}  // namespace duz::test
