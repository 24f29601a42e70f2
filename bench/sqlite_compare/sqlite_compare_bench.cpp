// A disk table against SQLite (default settings) on the same data in the
// same run: N rows of six columns with a primary index inserted and
// committed in one transaction, N point lookups by primary key in random
// order, and a full scan reading every column. Prints each time and the
// ratio ours / SQLite.
//   sqlite_compare_bench [--rows=N] [google benchmark flags]
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "sqlengine/table/disk_table.h"
#include "sqlengine/storage/disk_database_data.h"

namespace {

using namespace duz;

// Set from --rows= in main before Rows() and LookupIds() are first called; both size their data
// from it only once.
int g_rows = 200000;
// Filled from mkdtemp in main; OurDb and Lite build their file paths from it when they are
// constructed, so it must be set before either exists.
std::string g_dir;

struct Row {
  int32_t id;
  std::string name;
  int32_t qty;
  double price;
  int32_t day;
  std::string note;
};

// The same rows for both engines, ids in a shuffled order.
const std::vector<Row>& Rows() {
  // Built once, on the first call: the ids 1 to g_rows are shuffled, so keys arrive in random
  // order for both engines, and a later change to g_rows has no effect.
  static std::vector<Row> rows = [] {
    std::vector<Row> out(static_cast<size_t>(g_rows));
    std::mt19937 rng(42);
    std::vector<int32_t> ids(out.size());
    std::iota(ids.begin(), ids.end(), 1);
    std::shuffle(ids.begin(), ids.end(), rng);
    for (size_t i = 0; i < out.size(); ++i) {
      Row& r = out[i];
      r.id = ids[i];
      r.name = "name " + std::to_string(rng() % 100000);
      r.qty = static_cast<int32_t>(rng() % 1000);
      r.price = static_cast<double>(rng() % 100000) / 100.0;
      r.day = 730000 + static_cast<int32_t>(rng() % 3650);
      r.note = "note " + std::to_string(rng());
    }
    return out;
  }();
  return rows;
}

const std::vector<int32_t>& LookupIds() {
  // g_rows ids drawn with replacement from 1 to g_rows, so some repeat and some are never drawn,
  // but every one exists in the table.
  static std::vector<int32_t> ids = [] {
    std::vector<int32_t> out(static_cast<size_t>(g_rows));
    std::mt19937 rng(7);
    for (auto& id : out) id = 1 + static_cast<int32_t>(rng() % static_cast<unsigned>(g_rows));
    return out;
  }();
  return ids;
}

// ---- the disk table ----

struct OurDb {
  std::string path = g_dir + "/ours.fdb";
  TORQDiskDatabaseData data;
  int32_t session = -1;
  std::unique_ptr<TORQDiskTable> table;

  OurDb() {
    // A file left by an earlier construction is removed before CreateDatabase.
    std::filesystem::remove(path);
    data.CreateDatabase(path, TORQDatabaseCreateParams{});
    data.OpenDatabase(path, {}, false, false, false);
    session = data.ConnectSession(false);
    TORQTableMetadata m;
    // The order of Fields.Add gives the numbers SetValue and GetValue use: 0 ID, 1 NAME, 2 QTY, 3
    // PRICE, 4 DAY, 5 NOTE.
    m.Fields.Add("ID", aftInteger);
    m.Fields.Add("NAME", aftString, 20);
    m.Fields.Add("QTY", aftInteger);
    m.Fields.Add("PRICE", aftDouble);
    m.Fields.Add("DAY", aftDate);
    m.Fields.Add("NOTE", aftString, 30);
    TORQIndexOptions primary;
    primary.Primary = true;
    m.Indexes.Add("PK", "ID", primary, m.Fields);
    TORQDiskTable::Create(data, "T", m);
    table = std::make_unique<TORQDiskTable>(data, session, "T");
  }
  ~OurDb() {
    // The table was built on data and session, so it is destroyed first, then the session, then
    // the database and its file.
    table.reset();
    data.DisconnectSession(session);
    data.CloseDatabase();
    std::filesystem::remove(path);
  }

  void Insert() {
    TORQDiskTable& t = *table;
    const TORQRecordLayout& l = t.Layout();
    // All rows go in one transaction with a single Commit, the same shape as the BEGIN and COMMIT
    // on the SQLite side.
    t.InTransaction = true;
    std::vector<uint8_t> rec;
    for (const Row& r : Rows()) {
      rec = t.NewRecord();
      TORQVariant id, name, qty, price, day, note;
      id.SetAsInt32(r.id);
      name.SetAsString(r.name);
      qty.SetAsInt32(r.qty);
      price.SetAsDouble(r.price);
      // DAY is a date field here but a plain INTEGER in SQLite; both get the same number.
      day.SetAsDate(r.day);
      note.SetAsString(r.note);
      l.SetValue(rec.data(), 0, id);
      l.SetValue(rec.data(), 1, name);
      l.SetValue(rec.data(), 2, qty);
      l.SetValue(rec.data(), 3, price);
      l.SetValue(rec.data(), 4, day);
      l.SetValue(rec.data(), 5, note);
      t.Insert(rec.data());
    }
    t.Commit();
    t.InTransaction = false;
  }

  int64_t Lookups() {
    TORQDiskTable& t = *table;
    TORQBTreeRecordIndex& pk = *t.Indexes().Find("PK");
    std::vector<uint8_t> rec;
    std::vector<TORQVariant> key(1);
    TORQKeyPath path;
    int64_t sum = 0;
    for (int32_t id : LookupIds()) {
      key[0].SetAsInt32(id);
      // Every looked-up id was inserted, so a miss or a failed read aborts the run.
      if (!pk.Find(session, key, false, path)) std::abort();
      if (!t.Read(pk.RecordId(session, path), rec)) std::abort();
      // Adds QTY (field 2) and the size of NAME (field 1), the same two values Lite::Lookups adds,
      // so both engines do the same work per row and the loop's result is used.
      sum += t.Layout().GetValue(rec.data(), 2).AsInt32() + t.Layout().GetValue(rec.data(), 1).Size();
    }
    return sum;
  }

  int64_t Scan() {
    TORQDiskTable& t = *table;
    const TORQRecordLayout& l = t.Layout();
    std::vector<uint8_t> rec(static_cast<size_t>(l.MemorySize()));
    TORQNavigationRequest req;
    // Each GetRecord with nmNext copies the next record into rec, which is sized by MemorySize,
    // until it returns anything but nrOk.
    req.Mode = nmNext;
    req.Record = rec.data();
    int64_t sum = 0, n = 0;
    while (t.Records().GetRecord(session, req) == nrOk) {
      for (int f = 0; f < l.FieldCount(); ++f) sum += l.GetValue(rec.data(), f).Size();
      ++n;
    }
    // A row count other than g_rows aborts the run, so a scan cannot look fast by missing rows.
    if (n != g_rows) std::abort();
    return sum;
  }
};

// ---- SQLite ----

void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", error ? error : "?");
    std::abort();
  }
}

struct Lite {
  std::string path = g_dir + "/lite.db";
  sqlite3* db = nullptr;

  Lite() {
    std::filesystem::remove(path);
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
    // ID INTEGER PRIMARY KEY makes ID the rowid, so SQLite finds rows in the table's own B-tree
    // with no separate index.
    Exec(db,
         "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(20), QTY INTEGER, PRICE DOUBLE, DAY INTEGER, "
         "NOTE VARCHAR(30))");
  }
  ~Lite() {
    sqlite3_close(db);
    std::filesystem::remove(path);
  }

  void Insert() {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO T VALUES (?, ?, ?, ?, ?, ?)", -1, &st, nullptr);
    Exec(db, "BEGIN");
    for (const Row& r : Rows()) {
      sqlite3_bind_int(st, 1, r.id);
      // SQLITE_STATIC is enough here, because the strings live in Rows() for the whole program,
      // well past each step.
      sqlite3_bind_text(st, 2, r.name.c_str(), static_cast<int>(r.name.size()), SQLITE_STATIC);
      sqlite3_bind_int(st, 3, r.qty);
      sqlite3_bind_double(st, 4, r.price);
      sqlite3_bind_int(st, 5, r.day);
      sqlite3_bind_text(st, 6, r.note.c_str(), static_cast<int>(r.note.size()), SQLITE_STATIC);
      if (sqlite3_step(st) != SQLITE_DONE) std::abort();
      sqlite3_reset(st);
    }
    Exec(db, "COMMIT");
    sqlite3_finalize(st);
  }

  int64_t Lookups() {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM T WHERE ID = ?", -1, &st, nullptr);
    // All lookups share one explicit read transaction instead of one per statement; the Scan below
    // does the same.
    Exec(db, "BEGIN");
    int64_t sum = 0;
    for (int32_t id : LookupIds()) {
      sqlite3_bind_int(st, 1, id);
      if (sqlite3_step(st) != SQLITE_ROW) std::abort();
      // Columns count from 0: column 2 is QTY and column 1 is NAME, matching OurDb::Lookups.
      sum += sqlite3_column_int(st, 2) + sqlite3_column_bytes(st, 1);
      sqlite3_reset(st);
    }
    Exec(db, "COMMIT");
    sqlite3_finalize(st);
    return sum;
  }

  int64_t Scan() {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM T", -1, &st, nullptr);
    Exec(db, "BEGIN");
    int64_t sum = 0, n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < 6; ++c) sum += sqlite3_column_bytes(st, c);
      ++n;
    }
    Exec(db, "COMMIT");
    sqlite3_finalize(st);
    if (n != g_rows) std::abort();
    return sum;
  }
};

// Filled databases for the lookups and the scan, made once.
template <typename Db>
Db& Filled() {
  // Created and filled on first use, once per engine type, then shared by Lookup and Scan; the
  // fill happens before their timed loops.
  static std::unique_ptr<Db> db = [] {
    auto d = std::make_unique<Db>();
    d->Insert();
    return d;
  }();
  return *db;
}

template <typename Db>
void Insert(benchmark::State& state) {
  for (auto _ : state) {
    // Building the empty database and tearing it down are paused, so each timed iteration covers
    // only Insert into a fresh, empty table.
    state.PauseTiming();
    auto db = std::make_unique<Db>();
    state.ResumeTiming();
    db->Insert();
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
}

template <typename Db>
void Lookup(benchmark::State& state) {
  Db& db = Filled<Db>();
  for (auto _ : state) benchmark::DoNotOptimize(db.Lookups());
}

template <typename Db>
void Scan(benchmark::State& state) {
  Db& db = Filled<Db>();
  for (auto _ : state) benchmark::DoNotOptimize(db.Scan());
}

class BestTimes : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // Aggregate rows and runs with no iterations are skipped; of the rest, only the fastest real
      // time per benchmark name is kept, in milliseconds as registered.
      if (r.iterations <= 0 || r.run_type != Run::RT_Iteration) continue;
      const double t = r.GetAdjustedRealTime();
      auto [it, fresh] = best.try_emplace(r.run_name.function_name, t);
      if (!fresh) it->second = std::min(it->second, t);
    }
  }
  std::map<std::string, double> best;  // ms per iteration
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    // --rows= is taken out here and never reaches benchmark::Initialize; values below 10 become
    // 10.
    if (std::strncmp(argv[i], "--rows=", 7) == 0) g_rows = std::max(10, std::atoi(argv[i] + 7));
    else args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  char tmpl[] = "/tmp/duz_sqlite_compare_XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  g_dir = tmpl;
  // Both data sets are built now, after g_rows is final and outside any timing.
  Rows();
  LookupIds();
  const char* ops[] = {"Insert", "Lookup", "Scan"};
  // With Iterations(1), each run is a single pass over all g_rows rows, reported in real
  // milliseconds.
  benchmark::RegisterBenchmark("Insert/ours", Insert<OurDb>)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
  benchmark::RegisterBenchmark("Insert/sqlite", Insert<Lite>)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
  benchmark::RegisterBenchmark("Lookup/ours", Lookup<OurDb>)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
  benchmark::RegisterBenchmark("Lookup/sqlite", Lookup<Lite>)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
  benchmark::RegisterBenchmark("Scan/ours", Scan<OurDb>)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
  benchmark::RegisterBenchmark("Scan/sqlite", Scan<Lite>)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
  BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%d rows of 6 columns, primary key on an integer column (ms, ratio ours / SQLite):\n", g_rows);
  for (const char* op : ops) {
    auto ours = reporter.best.find(std::string(op) + "/ours");
    auto lite = reporter.best.find(std::string(op) + "/sqlite");
    // A pair is skipped when either side did not run, for example when a benchmark filter flag
    // left it out, or when SQLite's time is zero.
    if (ours == reporter.best.end() || lite == reporter.best.end() || lite->second <= 0) continue;
    std::printf("  %-7s ours %9.1f  SQLite %9.1f  ratio %6.2f\n", op, ours->second, lite->second,
                ours->second / lite->second);
  }
  std::filesystem::remove_all(g_dir);
  return 0;
}
