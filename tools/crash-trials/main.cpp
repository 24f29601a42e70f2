// crash-trials: kills writers of an encrypted database with SIGKILL at random
// moments and reports what the next open finds.
//
//   crash-trials [--kills N] [--seed S] [--dir DIR] [--writers load,sql,rebuild,batch]
//                [--rows N] [--transactions N] [--docs N] [--keep]
//
// Every trial starts from the same prepared file, runs one writer through
// orqtool (found beside this program), kills it after a random delay drawn
// from the writer's measured run time, then opens the file as the program
// does (orqtool sql) and checks it (orqtool info, orqtool check):
//   load     orqtool load of a new table in one transaction: its rows must be
//            all there or none;
//   sql      orqtool sql running transactions that each add 1 to every row of
//            T, delete row k of D and insert row k into L: after any kill the
//            three tables must agree on the number of whole transactions;
//   rebuild  orqtool rebuild with other page settings: the file must hold the
//            prepared content, with the old settings or the new ones;
//   batch    duzired-batch updating a demo installation (--docs documents a
//            year), then duzired-batch --restore-only: the installation must
//            be as before the run or wholly updated (batch_trials.h).
// In every trial the rows committed before the writer started must be intact.
// Exit 0 when no trial found a fault, 1 otherwise, 2 on bad usage.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "batch_trials.h"
#include "child_run.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using crash::Collect;
using crash::ReadFile;
using crash::Run;
using crash::WriteFile;

// Password for every orqtool call; the pristine file is created with it, so every trial copy opens
// with it too.
constexpr const char* kPassword = "trial-pw";
constexpr int kBaseRows = 5000;
// Row counts of the prepared T and D tables; VerifySql and VerifyRebuild measure intact content
// against them.
constexpr int kTRows = 200;
constexpr int kDRows = 400;

// Defaults for the flags; main replaces seed and dir before parsing the command line.
struct Options {
  int kills = 30;
  unsigned seed = 0;
  fs::path dir;
  // Writers are taken in turn by trial index; main removes "batch" before Trials sees the list.
  std::vector<std::string> writers{"load", "sql", "rebuild", "batch"};
  int rows = 20000;
  int docs = 5;
  int transactions = 60;
  bool keep = false;
};

// Set by main before any Trials is built; every child started through Start runs this program.
fs::path g_orqtool;

pid_t Start(const std::vector<std::string>& args, const fs::path& dir) { return crash::Start(g_orqtool, args, dir); }

// Starts orqtool in dir and blocks until it ends, so the trials' tool calls never overlap.
Run Tool(const std::vector<std::string>& args, const fs::path& dir) { return Collect(Start(args, dir), dir); }

// Runs a script through orqtool sql with the trial password, the same way the program opens the
// file.
Run Sql(const fs::path& db, const std::string& script, const fs::path& dir) {
  return Tool({"sql", db.string(), "--password", kPassword, "-c", script}, dir);
}

// The data lines of a result; nullopt when the query failed.
std::optional<std::vector<std::string>> Rows(const Run& r) {
  if (r.exit != 0) return std::nullopt;
  std::vector<std::string> rows;
  std::istringstream in(r.out);
  std::string line;
  // The first output line is dropped unread, so an output of "ID\n1\n2\n" yields {"1","2"}.
  std::getline(in, line);
  while (std::getline(in, line)) rows.push_back(line);
  return rows;
}

// Splits a row at tabs; an empty row yields no cells at all.
std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> out;
  std::string cell;
  std::istringstream in(row);
  while (std::getline(in, cell, '\t')) out.push_back(cell);
  return out;
}

// "NULL" and an empty cell both map to -1; other text goes through strtol in base 10, so "42"
// gives 42.
long Num(const std::string& s) { return s == "NULL" || s.empty() ? -1 : std::strtol(s.c_str(), nullptr, 10); }

// Builds count JSON rows for the ids from..from+count-1; with the pad the row 2 is [2,"row 2
// ...",5831], since 2*7919 = 15838 and 15838 % 10007 = 5831.
std::string RowsJson(int from, int count, bool withPad) {
  std::string rows;
  for (int i = 0; i < count; ++i) {
    const int id = from + i;
    if (!rows.empty()) rows += ",";
    rows += "[" + std::to_string(id) + ",";
    rows += withPad ? "\"row " + std::to_string(id) + " of the trial, with some text to fill pages\"," : "";
    rows += std::to_string((id * 7919) % 10007) + "]";
  }
  return rows;
}

// Holds BASE with kBaseRows padded rows and a primary key, T with kTRows rows all at V 0, D with
// ids 1..kDRows, and an empty L: the state that the sql checks count from.
std::string BaseSpec() {
  std::string s = "{\"tables\":[";
  s += "{\"name\":\"BASE\",\"fields\":[{\"name\":\"ID\",\"type\":\"INTEGER\"},{\"name\":\"NAME\",\"type\":\"VARCHAR\","
       "\"size\":80},{\"name\":\"AMOUNT\",\"type\":\"INTEGER\"}],\"indexes\":[{\"name\":\"PK\",\"fields\":[\"ID\"],"
       "\"primary\":true}],\"rows\":[" + RowsJson(1, kBaseRows, true) + "]},";
  std::string t, d;
  // With three rows this would give "[1,0],[2,0],[3,0]".
  for (int i = 1; i <= kTRows; ++i) t += std::string(i > 1 ? "," : "") + "[" + std::to_string(i) + ",0]";
  for (int i = 1; i <= kDRows; ++i) d += std::string(i > 1 ? "," : "") + "[" + std::to_string(i) + "]";
  s += "{\"name\":\"T\",\"fields\":[{\"name\":\"ID\",\"type\":\"INTEGER\"},{\"name\":\"V\",\"type\":\"INTEGER\"}],"
       "\"rows\":[" + t + "]},";
  s += "{\"name\":\"D\",\"fields\":[{\"name\":\"ID\",\"type\":\"INTEGER\"}],\"rows\":[" + d + "]},";
  s += "{\"name\":\"L\",\"fields\":[{\"name\":\"ID\",\"type\":\"INTEGER\"},{\"name\":\"PAD\",\"type\":\"VARCHAR\","
       "\"size\":200}],\"rows\":[]}]}";
  return s;
}

// One table LOADED with ids 1..rows, loaded by the load writer in one transaction; VerifyLoad
// accepts all of them or none.
std::string LoadSpec(int rows) {
  return "{\"tables\":[{\"name\":\"LOADED\",\"fields\":[{\"name\":\"ID\",\"type\":\"INTEGER\"},{\"name\":\"NAME\","
         "\"type\":\"VARCHAR\",\"size\":80},{\"name\":\"AMOUNT\",\"type\":\"INTEGER\"}],\"indexes\":[{\"name\":\"PK\","
         "\"fields\":[\"ID\"],\"primary\":true}],\"rows\":[" +
         RowsJson(1, rows, true) + "]}]}";
}

// Transaction k adds 1 to every V, deletes row k of D and inserts row k into L, so after c commits
// V is c everywhere, L holds 1..c and D holds c+1..kDRows.
std::string SqlScript(int transactions) {
  const std::string pad(150, 'p');
  std::string s;
  for (int k = 1; k <= transactions; ++k)
    s += "START TRANSACTION; UPDATE T SET V = V + 1; DELETE FROM D WHERE ID = " + std::to_string(k) +
         "; INSERT INTO L (ID, PAD) VALUES (" + std::to_string(k) + ", '" + pad + "'); COMMIT;\n";
  return s;
}

// Per-writer sums kept by RunAll; each fault counter counts trials, not occurrences.
struct Tally {
  int trials = 0, killed = 0, finished = 0;
  int openFailed = 0, needRepair = 0, committedLost = 0, torn = 0, checkFailed = 0, leftovers = 0;
  // Maps each outcome value to the number of trials that ended with it; -1 means no value was
  // found.
  std::map<long, int> outcomes;  // load: rows seen; sql: transactions seen; rebuild: page size
};

// The result of one writer run and its checks; notes are printed only when there are any.
struct Trial {
  std::string writer;
  bool killed = false;
  bool opened = false, needsRepair = false, committedLost = false, torn = false, checkFailed = false;
  int leftovers = 0;
  long outcome = -1;
  std::vector<std::string> notes;
};

class Trials {
 public:
  // rng_ is seeded from o_ after the move, which holds because o_ is declared before rng_.
  explicit Trials(Options o) : o_(std::move(o)), rng_(o_.seed) {}

  // Must run before RunAll: it builds the pristine file, keeps BASE's content as the reference and
  // measures each writer's run time, which One uses for its delays.
  bool Prepare() {
    fs::create_directories(o_.dir);
    pristine_ = o_.dir / "pristine.fdb";
    // Removed first so that create starts from no file.
    fs::remove(pristine_);
    WriteFile(o_.dir / "base.json", BaseSpec());
    WriteFile(o_.dir / "load.json", LoadSpec(o_.rows));
    WriteFile(o_.dir / "script.sql", SqlScript(o_.transactions));
    Run c = Tool({"create", pristine_.string(), "--password", kPassword, "--cipher", "1"}, o_.dir);
    // The load runs only when create succeeded; otherwise c's failure is the one reported.
    Run l = c.exit == 0 ? Tool({"load", pristine_.string(), "--spec", (o_.dir / "base.json").string(), "--password",
                                kPassword}, o_.dir)
                        : c;
    if (l.exit != 0) {
      std::cerr << "crash-trials: cannot prepare the database: " << l.err << "\n";
      return false;
    }
    base_ = BaseContent(pristine_);
    if (base_.empty()) {
      std::cerr << "crash-trials: the prepared database does not answer\n";
      return false;
    }
    // Each writer run once to its end gives the range of kill delays.
    for (const std::string& w : o_.writers) {
      fs::path db = Fresh();
      auto t0 = Clock::now();
      Run r = Collect(StartWriter(w, db), o_.dir);
      // The time includes starting and waiting for the child, since that is the span KillAfter
      // counts.
      duration_[w] = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      if (r.exit != 0) {
        std::cerr << "crash-trials: writer " << w << " fails on its own: " << r.err << "\n";
        return false;
      }
      Trial t;
      t.writer = w;
      Verify(t, db);
      // A writer that fails these checks with no kill would make every later fault meaningless, so
      // preparation stops.
      if (t.torn || t.committedLost || t.checkFailed || t.needsRepair || !t.opened) {
        std::cerr << "crash-trials: writer " << w << " leaves a faulty file without a kill:";
        for (auto& n : t.notes) std::cerr << " " << n;
        std::cerr << "\n";
        return false;
      }
      std::cout << "writer " << w << ": " << static_cast<long>(duration_[w]) << " ms to its end\n";
    }
    return true;
  }

  // With the writers load,sql and 5 kills the trials run load, sql, load, sql, load.
  int RunAll() {
    for (int i = 0; i < o_.kills; ++i) {
      const std::string& w = o_.writers[static_cast<size_t>(i) % o_.writers.size()];
      Trial t = One(w);
      Tally& s = tally_[w];
      s.trials++;
      (t.killed ? s.killed : s.finished)++;
      s.openFailed += !t.opened;
      s.needRepair += t.needsRepair;
      s.committedLost += t.committedLost;
      s.torn += t.torn;
      s.checkFailed += t.checkFailed;
      // Counts the trials that left any file, not the files themselves.
      s.leftovers += t.leftovers > 0;
      s.outcomes[t.outcome]++;
      if (!t.notes.empty()) {
        std::cout << "trial " << i + 1 << " (" << w << (t.killed ? ", killed" : ", ran to its end") << "):";
        for (auto& n : t.notes) std::cout << " " << n << ";";
        std::cout << "\n";
      }
    }
    return Report();
  }

 private:
  // Every entry whose name starts with "trial.fdb" is removed, the file and anything a killed
  // writer left beside it, before the pristine copy is made.
  fs::path Fresh() {
    fs::path db = o_.dir / "trial.fdb";
    for (auto& e : fs::directory_iterator(o_.dir))
      if (e.path().filename().string().rfind("trial.fdb", 0) == 0) fs::remove_all(e.path());
    fs::copy_file(pristine_, db);
    return db;
  }

  // Any name other than load or sql starts a rebuild.
  pid_t StartWriter(const std::string& w, const fs::path& db) {
    if (w == "load")
      return Start({"load", db.string(), "--spec", (o_.dir / "load.json").string(), "--password", kPassword}, o_.dir);
    if (w == "sql") return Start({"sql", db.string(), "--password", kPassword, "-c", ReadFile(o_.dir / "script.sql")},
                                 o_.dir);
    // Alternate the page settings so that a rebuild always changes the file.
    return Start({"rebuild", db.string(), "--password", kPassword, "--page-size", "8192", "--pages-per-extent", "16"},
                 o_.dir);
  }

  // The delay is uniform in [0, 1.05 × the measured run time); for 400 ms that is 0..420 ms, and
  // delays past the run time mostly let the writer end on its own.
  Trial One(const std::string& w) {
    Trial t;
    t.writer = w;
    fs::path db = Fresh();
    std::uniform_real_distribution<double> delay(0.0, duration_[w] * 1.05);
    const double ms = delay(rng_);
    t.killed = crash::KillAfter(StartWriter(w, db), ms);
    Verify(t, db);
    return t;
  }

  // The whole content of BASE, as orqtool prints it ("" when it fails).
  std::string BaseContent(const fs::path& db) {
    Run r = Sql(db, "SELECT ID, NAME, AMOUNT FROM BASE", o_.dir);
    // Any nonzero exit gives "", which Verify reads as a file that does not open.
    return r.exit == 0 ? r.out : "";
  }

  // The numbers of the first column of every row, sorted.
  std::optional<std::vector<long>> Numbers(const fs::path& db, const std::string& query) {
    auto rows = Rows(Sql(db, query, o_.dir));
    if (!rows) return std::nullopt;
    std::vector<long> out;
    // A NULL first cell counts as -1; sorting makes IsRun independent of row order.
    for (auto& r : *rows) out.push_back(Num(Cells(r).at(0)));
    std::sort(out.begin(), out.end());
    return out;
  }

  // True only when v is exactly from, from+1, ..., to: {3,4,5} passes for 3..5, {3,5} fails. When
  // to is from-1 only an empty v passes, so an empty L passes IsRun(l, 1, 0).
  static bool IsRun(const std::vector<long>& v, long from, long to) {
    if (static_cast<long>(v.size()) != to - from + 1) return false;
    for (size_t i = 0; i < v.size(); ++i)
      if (v[i] != from + static_cast<long>(i)) return false;
    return true;
  }

  // Order: open through BASE, compare BASE, info, the writer's own checks, check, then leftovers.
  // A file that does not open is also counted as committed rows lost, and no further check runs.
  void Verify(Trial& t, const fs::path& db) {
    const std::string base = BaseContent(db);
    t.opened = !base.empty();
    if (!t.opened) {
      // The reason is the first error line of a second, simpler query.
      t.notes.push_back("the file does not open: " + FirstLine(Sql(db, "SELECT ID FROM BASE", o_.dir).err));
      t.committedLost = true;
      return;
    }
    if (base != base_) {
      t.committedLost = true;
      t.notes.push_back("committed rows of BASE changed");
    }
    Run info = Tool({"info", db.string(), "--password", kPassword}, o_.dir);
    // Found by a text search in info's output, not by parsing it.
    t.needsRepair = info.out.find("\"needsRepair\":true") != std::string::npos;
    if (t.needsRepair) t.notes.push_back("needs repair");
    if (t.writer == "load") VerifyLoad(t, db, info.out);
    if (t.writer == "sql") VerifySql(t, db);
    if (t.writer == "rebuild") VerifyRebuild(t, db, info.out);
    Run check = Tool({"check", db.string(), "--password", kPassword}, o_.dir);
    t.checkFailed = check.exit != 0;
    if (t.checkFailed) t.notes.push_back("check: " + Summary(check.out + check.err));
    for (auto& e : fs::directory_iterator(o_.dir)) {
      std::string name = e.path().filename().string();
      // The trial file itself is skipped; any other name with its prefix is a leftover.
      if (name.rfind("trial.fdb", 0) == 0 && name != "trial.fdb") {
        t.leftovers++;
        t.notes.push_back("left beside the file: " + name);
      }
    }
  }

  // LOADED is queried only when info names it; when it is missing, the outcome is 0 rows. When it
  // is there, it must be empty or hold exactly 1..o_.rows, and a failed query gives -1 and marks
  // the trial torn.
  void VerifyLoad(Trial& t, const fs::path& db, const std::string& info) {
    long rows = 0;
    if (info.find("\"LOADED\"") != std::string::npos) {
      auto ids = Numbers(db, "SELECT ID FROM LOADED");
      rows = ids ? static_cast<long>(ids->size()) : -1;
      if (!ids || !(ids->empty() || IsRun(*ids, 1, o_.rows))) t.torn = true;
    }
    t.outcome = rows;
    if (t.torn) t.notes.push_back("LOADED holds " + std::to_string(rows) + " of " + std::to_string(o_.rows) + " rows");
  }

  // c whole transactions: every V of T is c, L holds 1..c, D holds c+1..end.
  void VerifySql(Trial& t, const fs::path& db) {
    auto v = Numbers(db, "SELECT V FROM T");
    auto l = Numbers(db, "SELECT ID FROM L");
    auto d = Numbers(db, "SELECT ID FROM D");
    if (!v || !l || !d) {
      t.torn = true;
      t.notes.push_back("the tables do not answer");
      return;
    }
    // c is read from L, and T and D must agree with it: for c = 3 every V is 3, L is {1,2,3} and D
    // is 4..kDRows.
    const long c = static_cast<long>(l->size());
    t.outcome = c;
    // The size test comes first, so front and back are read only on a full T.
    const bool whole = static_cast<long>(v->size()) == kTRows && v->front() == c && v->back() == c &&
                       IsRun(*l, 1, c) && IsRun(*d, c + 1, kDRows);
    if (!whole) {
      t.torn = true;
      t.notes.push_back("torn transactions: T " + std::to_string(v->front()) + ".." + std::to_string(v->back()) +
                        " (" + std::to_string(v->size()) + " rows), L " + std::to_string(c) + " rows, D " +
                        std::to_string(d->size()) + " rows");
    }
    // Rows were lost when T is short or when D and L together hold more than kDRows ids.
    if (static_cast<long>(v->size()) != kTRows || static_cast<long>(d->size()) + c > kDRows) t.committedLost = true;
  }

  void VerifyRebuild(Trial& t, const fs::path& db, const std::string& info) {
    auto at = info.find("\"pageSize\":");
    // 11 is the length of "pageSize": with its quotes and colon, so strtol starts at the number.
    t.outcome = at == std::string::npos ? -1 : std::strtol(info.c_str() + at + 11, nullptr, 10);
    auto v = Numbers(db, "SELECT V FROM T");
    auto l = Numbers(db, "SELECT ID FROM L");
    auto d = Numbers(db, "SELECT ID FROM D");
    // The rebuilt file must hold the pristine tables: a full T whose largest V is 0, an empty L
    // and D exactly 1..kDRows.
    if (!v || !l || !d || static_cast<long>(v->size()) != kTRows || v->back() != 0 || !l->empty() ||
        !IsRun(*d, 1, kDRows)) {
      t.committedLost = true;
      t.notes.push_back("the rebuilt content differs");
    }
  }

  // With no newline, find returns npos and the whole string is kept.
  static std::string FirstLine(const std::string& s) { return s.substr(0, s.find('\n')); }
  // Each newline counts as one finding: "a\nb\n" gives "2 finding(s), first: a".
  static std::string Summary(const std::string& s) {
    size_t lines = 0;
    for (char c : s) lines += c == '\n';
    return std::to_string(lines) + " finding(s), first: " + FirstLine(s);
  }

  // Rows come out in writer-name order; leftovers are reported but do not make the exit code 1.
  int Report() {
    bool faults = false;
    std::cout << "\nwriter   trials killed  opens  need-repair  committed-lost  torn  check-failed  leftovers\n";
    for (auto& [w, s] : tally_) {
      char line[160];
      std::snprintf(line, sizeof line, "%-8s %6d %6d %6d %12d %15d %5d %13d %10d\n", w.c_str(), s.trials, s.killed,
                    s.trials - s.openFailed, s.needRepair, s.committedLost, s.torn, s.checkFailed, s.leftovers);
      std::cout << line;
      faults = faults || s.openFailed || s.needRepair || s.committedLost || s.torn || s.checkFailed;
    }
    for (auto& [w, s] : tally_) {
      std::cout << w << " outcomes:";
      // Each outcome is printed as value x count, e.g. "0x12 20000x15" for load.
      for (auto& [v, n] : s.outcomes) std::cout << " " << v << "x" << n;
      std::cout << "\n";
    }
    return faults ? 1 : 0;
  }

  Options o_;
  std::mt19937 rng_;
  fs::path pristine_;
  std::string base_;
  std::map<std::string, double> duration_;
  std::map<std::string, Tally> tally_;
};

// Its 2 is the exit code main returns.
int Usage(const std::string& why) {
  std::cerr << "crash-trials: " << why
            << "\nusage: crash-trials [--kills N] [--seed S] [--dir DIR] [--writers load,sql,rebuild,batch]"
               " [--rows N] [--transactions N] [--docs N] [--keep]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  // Random unless --seed is given; it is printed before the trials so that a run can be repeated.
  o.seed = static_cast<unsigned>(std::random_device{}());
  o.dir = fs::temp_directory_path() / ("crash-trials-" + std::to_string(getpid()));
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Consumes the next argument; at the end it gives "", which atoi reads as 0, so "--rows" with
    // no value fails the check below.
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--kills") o.kills = std::atoi(value().c_str());
    else if (a == "--seed") o.seed = static_cast<unsigned>(std::strtoul(value().c_str(), nullptr, 10));
    else if (a == "--dir") o.dir = value();
    else if (a == "--rows") o.rows = std::atoi(value().c_str());
    else if (a == "--transactions") o.transactions = std::atoi(value().c_str());
    else if (a == "--docs") o.docs = std::atoi(value().c_str());
    else if (a == "--keep") o.keep = true;
    else if (a == "--writers") {
      // --writers replaces the defaults; a name given twice gets twice the share of trials.
      o.writers.clear();
      std::istringstream in(value());
      // An empty value leaves no writers, which the check below rejects.
      for (std::string w; std::getline(in, w, ',');) {
        if (w != "load" && w != "sql" && w != "rebuild" && w != "batch") return Usage("unknown writer " + w);
        o.writers.push_back(w);
      }
    } else return Usage("unknown argument " + a);
  }
  if (o.kills < 0 || o.rows <= 0 || o.transactions <= 0 || o.docs <= 0 || o.writers.empty())
    return Usage("bad numbers");
  // /proc/self/exe is Linux-specific; orqtool is looked for in the same folder as this program.
  const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
  g_orqtool = bin / "orqtool";
  if (!fs::exists(g_orqtool)) {
    std::cerr << "crash-trials: no orqtool beside this program\n";
    return 1;
  }
  std::cout << "seed " << o.seed << ", files in " << o.dir << "\n";
  // The batch writer works on whole installations and has trials of its
  // own; its share of the kills is the share of its name in the list.
  const auto batch = std::count(o.writers.begin(), o.writers.end(), "batch");
  // Rounded down: 30 kills with one batch among 4 names gives 30 × 1 / 4 = 7 batch trials, and the
  // other 23 go to the database writers.
  const int batchKills = static_cast<int>(o.kills * batch / static_cast<long>(o.writers.size()));
  // Removed so that Trials sees only the writers it knows how to start and check.
  o.writers.erase(std::remove(o.writers.begin(), o.writers.end(), "batch"), o.writers.end());
  int code = 0;
  if (!o.writers.empty()) {
    Options dbOptions = o;
    dbOptions.kills = o.kills - batchKills;
    Trials trials(dbOptions);
    // A failed preparation gives 1 without running any trial.
    code = trials.Prepare() ? trials.RunAll() : 1;
  }
  // The batch trials run even when the database trials failed; a failure of theirs also sets 1.
  if (batch > 0 && !crash::RunBatchTrials({batchKills, o.seed, o.dir, bin, o.docs})) code = 1;
  // With --keep the folder stays for inspection.
  if (!o.keep) fs::remove_all(o.dir);
  return code;
}
