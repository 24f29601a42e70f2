// The update's per-document totals query against SQLite (default settings)
// on the same rows with the same indexes, in the same run. For N documents
// with their lines, services, products, rates, clients and payments, the
// sales totals query (three members joined by UNION) runs for a sample of
// documents the way the update runs it (deactivate, set the key, activate,
// read the first row); SQLite runs the same text, prepared once and
// re-bound per document. Prints the CPU time per document and the ratio ours / SQLite, and
// how the time per document grows from the first N to the last.
// With --unindexed the document lines and services have no index on the
// document key (in both engines).
// The engines take turns for a few rounds and each keeps its best one.
//   totals_query_bench [--docs=2000,8000] [--queries=1000] [--rounds=3] [--unindexed]
#include <sqlite3.h>
#include <unistd.h>

#include <ctime>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "app/scripts/scripts.h"
#include "dataset/field.h"
#include "platform/text.h"
#include "sqlengine/api/orq_database.h"
#include "sqlengine/api/orq_query.h"
#include "sqlengine/storage/disk_database_data.h"
#include "sqlengine/table/disk_table.h"

namespace {

using namespace duz;
using Value = std::variant<std::monostate, int64_t, double, std::string>;

// One column as both engines need it: our engine's field type and size (a width for strings, 0
// otherwise) and the type text used in SQLite's CREATE TABLE.
struct Column {
  const char* Name;
  TAdvancedFieldType Type;
  int32_t Size;
  const char* SQLiteType;
};

// Rows hold their values in the order of Columns. IndexColumn names the one column that gets an
// index, in both engines.
struct Table {
  std::string Name;
  std::vector<Column> Columns;
  std::string IndexColumn;  // empty: no index
  std::vector<std::vector<Value>> Rows;
};

// Sales: 80 % invoices (a tenth of them exempt), the rest without invoice;
// 60 % paid in cash; one to four lines over 500 products at three rates;
// three sales in ten with one or two services.
std::vector<Table> Documents(int docs, bool unindexed) {
  // A fixed seed means the same docs count always yields the same rows, so both engines and every
  // run load identical data.
  std::mt19937 rng(2026);
  // Returns 0 to n - 1 from the shared generator, so the order of pick calls below decides every
  // value.
  auto pick = [&](int n) { return static_cast<int64_t>(rng() % static_cast<unsigned>(n)); };
  // These are converted with Utf8ToCp1252, the same conversion ForSQLite applies to the constant
  // it rewrites, so the bytes stored here and the bytes in the query text agree.
  const std::string cash = Utf8ToCp1252("Espèce"), cheque = Utf8ToCp1252("Chèque");
  Table rates{"Taux_Fisc", {{"ID_TF", aftInteger, 0, "INTEGER"}, {"TF", aftDouble, 0, "FLOAT"}}, "ID_TF", {}};
  // Three rates with IDs 1 to 3, which each product's ID_TF picks from.
  rates.Rows = {{int64_t{1}, 19.0}, {int64_t{2}, 9.0}, {int64_t{3}, 0.0}};
  Table products{"Produit",
                 {{"ID_Produit", aftInteger, 0, "INTEGER"}, {"ID_TF", aftInteger, 0, "INTEGER"}, {"Mesure", aftDouble, 0, "FLOAT"}},
                 "ID_Produit", {}};
  // Each product gets a rate ID of 1 to 3 and a Mesure in quarter steps from 0 to 9.75.
  for (int64_t p = 1; p <= 500; ++p) products.Rows.push_back({p, 1 + pick(3), static_cast<double>(pick(40)) / 4});
  Table clients{"Clients", {{"ID_Client", aftInteger, 0, "INTEGER"}, {"Nom", aftString, 30, "VARCHAR(30)"}}, "ID_Client", {}};
  // One client per ten documents, plus one so the count is never zero; 2000 documents give 201
  // clients.
  const int clientCount = docs / 10 + 1;
  for (int64_t c = 1; c <= clientCount; ++c) clients.Rows.push_back({c, "client " + std::to_string(c)});
  Table payments{"Reglement_Clients",
                 {{"ID_Reglement", aftInteger, 0, "INTEGER"}, {"Mode", aftString, 20, "VARCHAR(20)"}, {"Montant", aftDouble, 0, "FLOAT"}},
                 "ID_Reglement", {}};
  // Each sale's ID_Reglement is its own document number, so sale d joins to payment row d.
  Table sales{"Ventes",
              {{"ID_Vente", aftInteger, 0, "INTEGER"}, {"Vente_Type", aftString, 3, "VARCHAR(3)"}, {"Exo_TVA", aftBoolean, 0, "BOOLEAN"},
               {"ID_Client", aftInteger, 0, "INTEGER"}, {"ID_Reglement", aftInteger, 0, "INTEGER"}, {"Remise", aftDouble, 0, "FLOAT"}},
              "ID_Vente", {}};
  Table lines{"Ventes_Produit",
              {{"ID_Vente", aftInteger, 0, "INTEGER"}, {"ID_Produit", aftInteger, 0, "INTEGER"}, {"Quantite", aftInteger, 0, "INTEGER"},
               {"Prix_V", aftDouble, 0, "FLOAT"}},
              "ID_Vente", {}};
  Table services{"Ventes_Service", {{"ID_Vente", aftInteger, 0, "INTEGER"}, {"Cout", aftDouble, 0, "FLOAT"}}, "ID_Vente", {}};
  for (int64_t d = 1; d <= docs; ++d) {
    // Eight draws in ten make an invoice ("VF"). The exempt flag can only be set on an invoice, on
    // one further draw in ten.
    const bool invoice = pick(10) < 8;
    sales.Rows.push_back({d, std::string(invoice ? "VF" : "VV"), int64_t{invoice && pick(10) == 0}, 1 + pick(clientCount), d,
                          static_cast<double>(pick(5))});
    payments.Rows.push_back({d, pick(10) < 6 ? cash : cheque, static_cast<double>(pick(100000)) / 100});
    // One to four lines per sale, with product 1 to 500, quantity 1 to 10 and price 0 to 999.99.
    for (int64_t n = 1 + pick(4); n > 0; --n)
      lines.Rows.push_back({d, 1 + pick(500), 1 + pick(10), static_cast<double>(pick(100000)) / 100});
    // Three sales in ten get one or two services costing 0 to 49.99.
    if (pick(10) < 3)
      for (int64_t n = 1 + pick(2); n > 0; --n) services.Rows.push_back({d, static_cast<double>(pick(5000)) / 100});
  }
  // An empty IndexColumn makes both WriteOurs and WriteSQLite skip the index, so the two engines
  // stay alike.
  if (unindexed) lines.IndexColumn = services.IndexColumn = "";
  // Both writers create the tables in this order.
  return {rates, products, clients, payments, sales, lines, services};
}

// Integers become booleans for aftBoolean columns (nonzero is true) and are otherwise narrowed to
// 32 bits. A monostate value returns the default TORQVariant.
TORQVariant ToVariant(const Value& v, TAdvancedFieldType type) {
  TORQVariant out;
  if (const auto* i = std::get_if<int64_t>(&v)) {
    if (type == aftBoolean) out.SetAsBoolean(*i != 0);
    else out.SetAsInt32(static_cast<int32_t>(*i));
  } else if (const auto* d = std::get_if<double>(&v)) {
    out.SetAsDouble(*d);
  } else if (const auto* s = std::get_if<std::string>(&v)) {
    out.SetAsString(*s);
  }
  return out;
}

// Deletes any old file, then creates and opens the database with one session. Each table is
// created from its metadata and filled inside one transaction, committed before the next table.
void WriteOurs(const std::string& path, const std::vector<Table>& tables) {
  std::filesystem::remove(path);
  TORQDiskDatabaseData data;
  data.CreateDatabase(path, TORQDatabaseCreateParams{});
  data.OpenDatabase(path, {}, false, false, false);
  const int32_t session = data.ConnectSession(false);
  for (const Table& t : tables) {
    TORQTableMetadata m;
    for (const Column& c : t.Columns) m.Fields.Add(c.Name, c.Type, c.Size);
    if (!t.IndexColumn.empty()) m.Indexes.Add("Idx_" + t.IndexColumn, t.IndexColumn, TORQIndexOptions{}, m.Fields);
    TORQDiskTable::Create(data, t.Name, m);
    TORQDiskTable table(data, session, t.Name);
    // Set before the first Insert, so the whole table's rows go into the single Commit that
    // follows.
    table.InTransaction = true;
    for (const auto& row : t.Rows) {
      std::vector<uint8_t> rec = table.NewRecord();
      // Empty (monostate) values are not set, so the field keeps whatever NewRecord gave it.
      for (size_t i = 0; i < row.size(); ++i)
        if (!std::holds_alternative<std::monostate>(row[i]))
          table.Layout().SetValue(rec.data(), static_cast<int>(i), ToVariant(row[i], t.Columns[i].Type));
      table.Insert(rec.data());
    }
    table.Commit();
  }
  data.DisconnectSession(session);
  data.CloseDatabase();
}

// Any result other than OK, DONE or ROW prints SQLite's message and ends the process with status
// 1, so callers never test the result themselves.
void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
}

// All tables are written between one BEGIN and one COMMIT. The handle stays open for Measure,
// which closes it.
sqlite3* WriteSQLite(const std::string& path, const std::vector<Table>& tables) {
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.c_str(), &db), db);
  Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
  for (const Table& t : tables) {
    // Names are double-quoted, and the INSERT gets one ? for each column.
    std::string create = "CREATE TABLE \"" + t.Name + "\" (", insert = "INSERT INTO \"" + t.Name + "\" VALUES (";
    for (size_t i = 0; i < t.Columns.size(); ++i) {
      create += std::string(i ? ", " : "") + "\"" + t.Columns[i].Name + "\" " + t.Columns[i].SQLiteType;
      insert += i ? ", ?" : "?";
    }
    Check(sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr), db);
    // The SQLite index is named after the table, while ours is named after the column.
    const std::string index = "CREATE INDEX \"Idx_" + t.Name + "\" ON \"" + t.Name + "\" (\"" + t.IndexColumn + "\")";
    if (!t.IndexColumn.empty()) Check(sqlite3_exec(db, index.c_str(), nullptr, nullptr, nullptr), db);
    sqlite3_stmt* st = nullptr;
    // Prepared once per table; every row resets the statement and binds all of its columns again.
    Check(sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &st, nullptr), db);
    for (const auto& row : t.Rows) {
      sqlite3_reset(st);
      for (size_t i = 0; i < row.size(); ++i) {
        const int at = static_cast<int>(i) + 1;
        if (const auto* n = std::get_if<int64_t>(&row[i])) sqlite3_bind_int64(st, at, *n);
        else if (const auto* d = std::get_if<double>(&row[i])) sqlite3_bind_double(st, at, *d);
        else if (const auto* s = std::get_if<std::string>(&row[i])) sqlite3_bind_text(st, at, s->c_str(), -1, SQLITE_TRANSIENT);
        else sqlite3_bind_null(st, at);
      }
      Check(sqlite3_step(st), db);
    }
    sqlite3_finalize(st);
  }
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  return db;
}

// SQLite reads "..." as names; the texts' constants become '...'.
std::string ForSQLite(std::string text) {
  // Only these three constants are rewritten; any other double-quoted text stays an identifier.
  // For example, "VF" becomes 'VF'.
  for (const std::string& word : {std::string("VF"), std::string("VV"), Utf8ToCp1252("Espèce")}) {
    const std::string from = "\"" + word + "\"", to = "'" + word + "'";
    // Each replacement keeps the text's length, and the search resumes just past it.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  }
  return text;
}

// The thread's CPU time: the machines running this are shared, and wall
// time would charge one engine with the other processes' work.
double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Both sums are filled only in the first round, one addend per queried document that returns a
// row.
struct Timing {
  double Ours = 0, SQLite = 0;  // ms per document
  double Check = 0;             // sum of HT, to compare the engines' answers
  double SQLiteCheck = 0;
};

// Builds the data, writes both databases, then draws one list of document IDs that every round of
// both engines queries in the same order.
Timing Measure(int docs, int queries, int rounds, bool unindexed, const std::string& dir) {
  const std::vector<Table> tables = Documents(docs, unindexed);
  const std::string ours = dir + "/ours.fdb";
  WriteOurs(ours, tables);
  sqlite3* lite = WriteSQLite(dir + "/peer.sqlite", tables);
  std::mt19937 rng(11);
  std::vector<int64_t> ids(static_cast<size_t>(queries));
  // Seed 11 picks IDs from 1 to docs, and repeats are possible. For example, docs 2000 and queries
  // 1000 may ask for the same sale twice.
  for (int64_t& id : ids) id = 1 + static_cast<int64_t>(rng() % static_cast<unsigned>(docs));
  const std::vector<std::string> members = {app::scripts::SalesTotalsQuery()};
  Timing t;

  // The database must be connected under the name EXDB before the queries, which find it through
  // SetDatabaseName, are opened.
  TORQDatabase db("BENCH");
  db.SetDatabaseName("EXDB");
  db.SetDatabaseFileName(ours);
  db.SetConnected(true);
  std::vector<std::unique_ptr<TORQQuery>> q;
  for (const std::string& m : members) {
    q.push_back(std::make_unique<TORQQuery>());
    q.back()->SetDatabaseName("EXDB");
    q.back()->SetSQL(m);
  }
  std::vector<sqlite3_stmt*> st;
  for (const std::string& m : members) {
    st.push_back(nullptr);
    Check(sqlite3_prepare_v2(lite, ForSQLite(m).c_str(), -1, &st.back(), nullptr), lite);
  }
  // The engines take turns; each keeps its best round.
  for (int round = 0; round < rounds; ++round) {
    // Only the first round adds to the check sums, so each sum covers exactly one pass over the
    // IDs.
    const bool first = round == 0;
    double start = CpuSeconds();
    for (int64_t id : ids)
      for (auto& query : q) {
        // The query is closed before its parameter changes, and reopening it runs it for the new
        // ID. Only the current (first) row is read.
        query->SetActive(false);
        query->ParamByName("ID_Vente").SetValue(Variant(id));
        query->SetActive(true);
        if (first && !query->Eof()) t.Check += query->FieldByName("HT").AsFloat();
      }
    // Milliseconds of CPU per document: 0.5 s over 1000 queries gives 0.5.
    const double ourTime = (CpuSeconds() - start) * 1000 / queries;
    start = CpuSeconds();
    for (int64_t id : ids)
      for (sqlite3_stmt* s : st) {
        sqlite3_reset(s);
        // The parameter index is looked up by name on each query, so this lookup is counted in
        // SQLite's time.
        sqlite3_bind_int64(s, sqlite3_bind_parameter_index(s, ":ID_Vente"), id);
        // Sums the second result column against our HT field, so the comparison relies on HT being
        // that column.
        if (sqlite3_step(s) == SQLITE_ROW && first) t.SQLiteCheck += sqlite3_column_double(s, 1);
      }
    const double theirTime = (CpuSeconds() - start) * 1000 / queries;
    // Keeps each engine's fastest round; round 0 only sets the starting value.
    t.Ours = first ? ourTime : std::min(t.Ours, ourTime);
    t.SQLite = first ? theirTime : std::min(t.SQLite, theirTime);
  }
  // The queries are destroyed while the database is still connected.
  q.clear();
  db.SetConnected(false);
  for (sqlite3_stmt* s : st) sqlite3_finalize(s);
  sqlite3_close(lite);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes = {2000, 8000};
  int queries = 1000;
  int rounds = 3;
  bool unindexed = false;
  for (int i = 1; i < argc; ++i) {
    // A comma-separated list, read with atoi. The first and last sizes are the ones the growth
    // line compares.
    if (std::strncmp(argv[i], "--docs=", 7) == 0) {
      sizes.clear();
      for (const char* p = argv[i] + 7; *p;) {
        sizes.push_back(std::atoi(p));
        while (*p && *p != ',') ++p;
        if (*p == ',') ++p;
      }
    } else if (std::strncmp(argv[i], "--queries=", 10) == 0) {
      queries = std::atoi(argv[i] + 10);
    } else if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
      // At least one round, so the results always come from a measured round.
      rounds = std::max(1, std::atoi(argv[i] + 9));
    } else if (std::strcmp(argv[i], "--unindexed") == 0) {
      unindexed = true;
    }
  }
  char tmpl[] = "/tmp/totals_bench_XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (!dir) return 1;
  std::printf("Sales totals query, %d documents queried per size (ms of CPU per document)%s:\n", queries,
              unindexed ? ", lines and services without index" : "");
  std::vector<Timing> timings;
  for (int docs : sizes) {
    const Timing t = Measure(docs, queries, rounds, unindexed, dir);
    timings.push_back(t);
    std::printf("  N = %6d  ours %8.3f  SQLite %8.3f  ratio %6.2f  (sum of HT: ours %.2f, SQLite %.2f)\n", docs, t.Ours,
                t.SQLite, t.Ours / t.SQLite, t.Check, t.SQLiteCheck);
    // The tolerance is relative: a SQLite sum of 1000 lets the sums differ by up to 0.001001.
    if (std::abs(t.Check - t.SQLiteCheck) > 1e-6 * (1 + std::abs(t.SQLiteCheck))) {
      std::fprintf(stderr, "the engines' totals differ\n");
      return 1;
    }
  }
  // Growth of our time per document from the first size to the last; 1.0 would mean it did not
  // grow at all.
  if (timings.size() > 1)
    std::printf("  ours: time per document at N = %d is %.2f x the time at N = %d\n", sizes.back(),
                timings.back().Ours / timings.front().Ours, sizes.front());
  std::filesystem::remove_all(dir);
  return 0;
}
