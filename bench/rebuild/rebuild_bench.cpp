// Rebuild of a whole database file against SQLite's VACUUM INTO on a SQLite
// database holding the same rows and indexes, in the same run. Three tables
// (documents with a memo, their lines, images as BLOBs), each with a unique
// index on ID and a second index; about --size-mb megabytes of data. Ours is
// rebuilt into page size 16224, 64 pages per extent, 128 connections
// (ChangeDatabaseSettings, as the update does); SQLite runs VACUUM INTO a new
// file. Each run happens in a child process on a fresh copy of the source,
// so the wall time and the child's peak resident memory are its own. Prints
// the medians (wall and CPU), the peaks and the ratios ours / SQLite (lower
// is better).
//   rebuild_bench [--size-mb N] [--runs K] [--dir DIR]
// Exit status 1 when a rebuild fails or loses rows.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/common/child_timing.h"
#include "sqlengine/table/disk_table.h"
#include "sqlengine/api/orq_database.h"
#include "sqlengine/api/orq_file_info.h"
#include "sqlengine/api/orq_table.h"
#include "sqlengine/storage/blob/blob_record_hooks.h"
#include "sqlengine/storage/disk_database_data.h"
#include "sqlengine/storage/records/field_type_catalogue.h"

namespace {

namespace fs = std::filesystem;
using namespace duz;

// Rows are generated on the fly from fixed seeds, so that both engines get
// the same data and the parent process stays small before it forks.
struct Doc {
  // One document row; id runs from 1 to docs and is the unique key in both engines, and body
  // becomes the memo column in ours and a TEXT column in SQLite.
  int32_t id;
  std::string title, note, body;
  double amount;
  int32_t day;
};
struct Line {
  int32_t id, docId, qty;
  double price;
  std::string label;
};
struct Image {
  int32_t id, docId;
  std::string data;
};

constexpr int kLinesPerDoc = 4;
// One image per four documents, rounded down: 13273 documents give 3318 images, and image i is
// attached to document 4 * i.
constexpr int kDocsPerImage = 4;

// Builds exactly n characters, each drawn at random from kWords with the terminating NUL left out
// by the - 1, so the text is a mix of letters and spaces rather than whole words and never holds a
// zero byte.
std::string Text(std::mt19937& rng, size_t n) {
  static const char kWords[] = "lorem ipsum dolor sit amet facture client produit avoir commande reglement ";
  std::string s;
  s.reserve(n);
  while (s.size() < n) s += kWords[rng() % (sizeof kWords - 1)];
  return s;
}

void ForEachDoc(int docs, const std::function<void(const Doc&)>& fn) {
  // Each generator has its own fixed seed, so calling it once per engine replays the same rows;
  // the braced initializer evaluates its parts left to right, which fixes the order of the rng()
  // draws and with it the data.
  std::mt19937 rng(1);
  for (int i = 1; i <= docs; ++i) {
    // The note is always 60 characters; the body is 200 to 1999.
    Doc d{i, "Document " + std::to_string(rng() % 1000000), Text(rng, 60), Text(rng, 200 + rng() % 1800),
          double(rng() % 10000000) / 100.0, 730000 + int32_t(rng() % 3650)};
    fn(d);
  }
}

void ForEachLine(int docs, const std::function<void(const Line&)>& fn) {
  std::mt19937 rng(2);
  for (int i = 1; i <= docs * kLinesPerDoc; ++i)
    fn(Line{i, 1 + (i - 1) / kLinesPerDoc, int32_t(rng() % 100), double(rng() % 100000) / 100.0,
            "Article " + std::to_string(rng() % 50000)});
}

void ForEachImage(int docs, const std::function<void(const Image&)>& fn) {
  std::mt19937 rng(3);
  for (int i = 1; i <= docs / kDocsPerImage; ++i) {
    // Each image is 8192 to 40959 random bytes, zero bytes included.
    std::string data(8192 + rng() % 32768, '\0');
    for (auto& c : data) c = static_cast<char>(rng());
    fn(Image{i, i * kDocsPerImage, std::move(data)});
  }
}

// ---- our source file, written by the storage layer ----

void InsertAll(TORQDiskDatabaseData& data, int32_t session, const std::string& name,
               const std::function<void(TORQDiskTable&, const std::function<void(uint8_t*)>&)>& rows) {
  // Inserts go in batches of 1000: every thousandth insert commits, and the final Commit covers
  // the rest, so 13273 rows commit 13 times in the loop and once more at the end.
  TORQDiskTable t(data, session, name);
  t.InTransaction = true;
  int n = 0;
  rows(t, [&](uint8_t* record) {
    t.Insert(record);
    if (++n % 1000 == 0) t.Commit();
  });
  t.Commit();
}

// Field numbers follow the order of Fields.Add in WriteOurs, counted from 0.
void Set(TORQDiskTable& t, uint8_t* rec, int field, const TORQVariant& v) { t.Layout().SetValue(rec, field, v); }
TORQVariant Int(int32_t v) {
  TORQVariant x;
  x.SetAsInt32(v);
  return x;
}
TORQVariant Dbl(double v) {
  TORQVariant x;
  x.SetAsDouble(v);
  return x;
}
TORQVariant Str(const std::string& v) {
  TORQVariant x;
  x.SetAsString(v);
  return x;
}

// Creates the file, opens it with one session, then creates and fills Docs, Lines and Images in
// turn from the same generators that WriteSqlite uses.
void WriteOurs(const std::string& path, int docs) {
  TORQDatabaseCreateParams p;
  TORQDiskDatabaseData data;
  data.CreateDatabase(path, p);
  data.OpenDatabase(path, p.Password, false, true, false);
  const int32_t session = data.ConnectSession(false);
  auto type = [](const char* sql) { return SQLNameToAdvancedType(sql); };
  TORQIndexOptions unique;
  unique.Unique = true;

  TORQTableMetadata docsMeta;
  docsMeta.Fields.Add("ID", type("INTEGER"));
  docsMeta.Fields.Add("Title", type("VARCHAR"), 60);
  docsMeta.Fields.Add("Note", type("VARCHAR"), 80);
  docsMeta.Fields.Add("Amount", type("FLOAT"));
  docsMeta.Fields.Add("Day", type("INTEGER"));
  docsMeta.Fields.Add("Body", type("MEMO"));
  // A unique index on ID and a plain one on Title, matching Docs_ID and Docs_Title on the SQLite
  // side; the other two tables follow the same pattern.
  docsMeta.Indexes.Add("Docs_ID", "ID", unique, docsMeta.Fields);
  docsMeta.Indexes.Add("Docs_Title", "Title", {}, docsMeta.Fields);
  TORQDiskTable::Create(data, "Docs", docsMeta);
  InsertAll(data, session, "Docs", [&](TORQDiskTable& t, const std::function<void(uint8_t*)>& insert) {
    ForEachDoc(docs, [&](const Doc& d) {
      auto rec = t.NewRecord();
      Set(t, rec.data(), 0, Int(d.id));
      Set(t, rec.data(), 1, Str(d.title));
      Set(t, rec.data(), 2, Str(d.note));
      Set(t, rec.data(), 3, Dbl(d.amount));
      Set(t, rec.data(), 4, Int(d.day));
      // The memo (field 5) does not go through Set: it is written through the table's blob store
      // as an uncompressed value.
      TORQBlobRecordHooks::SetValue(*t.Blobs(), t.Layout(), rec.data(), 5, TORQBlobValue::Uncompressed(d.body));
      insert(rec.data());
    });
  });

  TORQTableMetadata linesMeta;
  linesMeta.Fields.Add("ID", type("INTEGER"));
  linesMeta.Fields.Add("DocID", type("INTEGER"));
  linesMeta.Fields.Add("Qty", type("INTEGER"));
  linesMeta.Fields.Add("Price", type("FLOAT"));
  linesMeta.Fields.Add("Label", type("VARCHAR"), 40);
  linesMeta.Indexes.Add("Lines_ID", "ID", unique, linesMeta.Fields);
  linesMeta.Indexes.Add("Lines_Doc", "DocID", {}, linesMeta.Fields);
  TORQDiskTable::Create(data, "Lines", linesMeta);
  InsertAll(data, session, "Lines", [&](TORQDiskTable& t, const std::function<void(uint8_t*)>& insert) {
    ForEachLine(docs, [&](const Line& l) {
      auto rec = t.NewRecord();
      Set(t, rec.data(), 0, Int(l.id));
      Set(t, rec.data(), 1, Int(l.docId));
      Set(t, rec.data(), 2, Int(l.qty));
      Set(t, rec.data(), 3, Dbl(l.price));
      Set(t, rec.data(), 4, Str(l.label));
      insert(rec.data());
    });
  });

  TORQTableMetadata imagesMeta;
  imagesMeta.Fields.Add("ID", type("INTEGER"));
  imagesMeta.Fields.Add("DocID", type("INTEGER"));
  imagesMeta.Fields.Add("Data", type("BLOB"));
  imagesMeta.Indexes.Add("Images_ID", "ID", unique, imagesMeta.Fields);
  imagesMeta.Indexes.Add("Images_Doc", "DocID", {}, imagesMeta.Fields);
  TORQDiskTable::Create(data, "Images", imagesMeta);
  InsertAll(data, session, "Images", [&](TORQDiskTable& t, const std::function<void(uint8_t*)>& insert) {
    ForEachImage(docs, [&](const Image& im) {
      auto rec = t.NewRecord();
      Set(t, rec.data(), 0, Int(im.id));
      Set(t, rec.data(), 1, Int(im.docId));
      TORQBlobRecordHooks::SetValue(*t.Blobs(), t.Layout(), rec.data(), 2, TORQBlobValue::Uncompressed(im.data));
      insert(rec.data());
    });
  });
  // The session is disconnected before the database is closed, the reverse of the open and connect
  // order above.
  data.DisconnectSession(session);
  data.CloseDatabase();
}

// ---- the SQLite peer ----

void Exec(sqlite3* db, const char* sql) {
  // Any SQL error ends the process with status 1; inside a child this becomes its exit status, and
  // main treats that as a failed run.
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", err ? err : "?");
    std::exit(1);
  }
}

void WriteSqlite(const std::string& path, int docs) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  // The schema script ends with BEGIN, so every insert below runs in one transaction, closed by
  // the COMMIT at the end.
  Exec(db,
       "CREATE TABLE Docs(ID INTEGER NOT NULL, Title VARCHAR(60), Note VARCHAR(80), Amount REAL, Day INTEGER, Body TEXT);"
       "CREATE UNIQUE INDEX Docs_ID ON Docs(ID); CREATE INDEX Docs_Title ON Docs(Title);"
       "CREATE TABLE Lines(ID INTEGER NOT NULL, DocID INTEGER, Qty INTEGER, Price REAL, Label VARCHAR(40));"
       "CREATE UNIQUE INDEX Lines_ID ON Lines(ID); CREATE INDEX Lines_Doc ON Lines(DocID);"
       "CREATE TABLE Images(ID INTEGER NOT NULL, DocID INTEGER, Data BLOB);"
       "CREATE UNIQUE INDEX Images_ID ON Images(ID); CREATE INDEX Images_Doc ON Images(DocID);"
       "BEGIN");
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO Docs VALUES(?,?,?,?,?,?)", -1, &st, nullptr);
  ForEachDoc(docs, [&](const Doc& d) {
    sqlite3_bind_int(st, 1, d.id);
    // SQLITE_TRANSIENT makes SQLite copy the text because the row's strings go away when the
    // callback returns; a length of -1 works because Text never produces a zero byte.
    sqlite3_bind_text(st, 2, d.title.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, d.note.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(st, 4, d.amount);
    sqlite3_bind_int(st, 5, d.day);
    sqlite3_bind_text(st, 6, d.body.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_reset(st);
  });
  sqlite3_finalize(st);
  sqlite3_prepare_v2(db, "INSERT INTO Lines VALUES(?,?,?,?,?)", -1, &st, nullptr);
  ForEachLine(docs, [&](const Line& l) {
    sqlite3_bind_int(st, 1, l.id);
    sqlite3_bind_int(st, 2, l.docId);
    sqlite3_bind_int(st, 3, l.qty);
    sqlite3_bind_double(st, 4, l.price);
    sqlite3_bind_text(st, 5, l.label.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_reset(st);
  });
  sqlite3_finalize(st);
  sqlite3_prepare_v2(db, "INSERT INTO Images VALUES(?,?,?)", -1, &st, nullptr);
  ForEachImage(docs, [&](const Image& im) {
    sqlite3_bind_int(st, 1, im.id);
    sqlite3_bind_int(st, 2, im.docId);
    // Image data contains zero bytes, so the blob is bound with its explicit size.
    sqlite3_bind_blob(st, 3, im.data.data(), static_cast<int>(im.data.size()), SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_reset(st);
  });
  sqlite3_finalize(st);
  Exec(db, "COMMIT");
  sqlite3_close(db);
}

// ---- the runs ----

using Timing = duz::bench::ChildTiming;

// Runs fn in a child process: wall time, peak resident memory, exit status.
Timing InChild(const std::function<bool()>& fn) {
  std::fflush(nullptr);  // the child must not print the parent's buffered output again
  // The start time is taken before fork, so the measured wall time includes creating the child.
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    bool ok = false;
    // An exception is reported and becomes exit status 1, instead of unwinding into the parent's
    // code that the child also carries.
    try {
      ok = fn();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child: %s\n", e.what());
    }
    std::fflush(nullptr);
    // _exit skips atexit handlers and static destructors on the copied state, and it does not
    // flush stdio, which is why the fflush above is needed.
    _exit(ok ? 0 : 1);
  }
  return duz::bench::WaitForChild(pid, start);
}

bool RebuildOurs(const std::string& path) {
  TORQDatabase db;
  db.SetDatabaseName("BenchRebuild");
  db.SetDatabaseFileName(path);
  db.SetSilentMode(true);
  std::string log;
  // Rebuilds the file in place to page size 16224, 64 pages per extent and 128 connections; any
  // text left in log is printed, but success depends on ok alone.
  const bool ok = db.ChangeDatabaseSettings(log, false, "", 0, 16224, 64, 128);
  if (!log.empty()) std::fprintf(stderr, "log: %s\n", log.c_str());
  return ok;
}

bool VacuumInto(const std::string& path, const std::string& target) {
  sqlite3* db = nullptr;
  // A failed open returns false, which the child turns into exit status 1.
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
  // The target path goes between single quotes as an SQL string literal.
  const std::string sql = "VACUUM INTO '" + target + "'";
  const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

int64_t OurRowCount(const std::string& path, const std::string& table) {
  // Runs in the parent on the last run's rebuilt file; t reaches db through the shared name
  // BenchCount, and because it is declared after db it is destroyed first.
  TORQDatabase db;
  db.SetDatabaseName("BenchCount");
  db.SetDatabaseFileName(path);
  db.SetSilentMode(true);
  TORQTable t;
  t.SetDatabaseName("BenchCount");
  t.SetTableName(table);
  t.Open();
  return t.RecordCount();
}

// Takes v by value, so sorting leaves the caller's vector alone; with three runs it returns the
// second smallest, and with an even count the upper of the two middle values.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int sizeMb = 100, runs = 3;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // atoi gives 0 for text that is not a number, and max turns that, or any value below 1, into
    // 1.
    if (a == "--size-mb" && i + 1 < argc) sizeMb = std::max(1, std::atoi(argv[++i]));
    else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
    else {
      // Any other argument, or an option with no value after it, prints usage and exits with
      // status 2.
      std::fprintf(stderr, "usage: rebuild_bench [--size-mb N] [--runs K] [--dir DIR]\n");
      return 2;
    }
  }
  // A directory made here is removed at the end; one given with --dir keeps its files.
  const bool ownDir = dir.empty();
  if (ownDir) dir = fs::temp_directory_path() / ("rebuild_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  // About 7.7 KB of data per document with its lines and share of an image.
  const int docs = std::max(8, static_cast<int>(int64_t(sizeMb) * 1024 * 1024 / 7900));
  const std::string oursSource = dir + "/source.fdb", sqliteSource = dir + "/source.sqlite";
  const std::string ours = dir + "/ours.fdb", sqliteOut = dir + "/vacuum.sqlite";

  std::printf("generating %d documents, %d lines, %d images\n", docs, docs * kLinesPerDoc, docs / kDocsPerImage);
  std::fflush(stdout);
  // Both sources are written in a child, so the parent stays small and the children forked later
  // measure only their own memory; if the write fails, main returns 1.
  if (!InChild([&] {
        WriteOurs(oursSource, docs);
        WriteSqlite(sqliteSource, docs);
        return true;
      }).status == 0)
    return 1;
  std::printf("source sizes: ours %.1f MB, SQLite %.1f MB\n", double(fs::file_size(oursSource)) / 1048576.0,
              double(fs::file_size(sqliteSource)) / 1048576.0);

  std::vector<double> ourTimes, sqliteTimes, ourCpu, sqliteCpu;
  long ourRss = 0, sqliteRss = 0;
  for (int r = 0; r < runs; ++r) {
    // Each run rebuilds a fresh copy of our source, because the rebuild changes the file it is
    // given.
    fs::copy_file(oursSource, ours, fs::copy_options::overwrite_existing);
    // VACUUM INTO fails when its target exists and is not empty, so the previous run's output is
    // removed first.
    fs::remove(sqliteOut);
    // The two children run one after the other, never at the same time; if either one fails, the
    // benchmark stops with status 1.
    const Timing a = InChild([&] { return RebuildOurs(ours); });
    const Timing b = InChild([&] { return VacuumInto(sqliteSource, sqliteOut); });
    if (a.status != 0 || b.status != 0) {
      std::fprintf(stderr, "a rebuild failed (ours status %d, SQLite status %d)\n", a.status, b.status);
      return 1;
    }
    ourTimes.push_back(a.seconds);
    sqliteTimes.push_back(b.seconds);
    ourCpu.push_back(a.cpuSeconds);
    sqliteCpu.push_back(b.cpuSeconds);
    // Memory is the highest peak over all runs, while the times below are medians.
    ourRss = std::max(ourRss, a.maxRssKb);
    sqliteRss = std::max(sqliteRss, b.maxRssKb);
  }

  // These checks read only the last run's output.
  const TORQDatabaseFileInfo info = ReadDatabaseFileInfo(ours, "");
  // Row counts must match the generators exactly: docs, docs * 4 and docs / 4.
  const bool rowsKept = OurRowCount(ours, "Docs") == docs && OurRowCount(ours, "Lines") == docs * kLinesPerDoc &&
                        OurRowCount(ours, "Images") == docs / kDocsPerImage;
  std::printf("rebuilt sizes: ours %.1f MB (page size %d), SQLite %.1f MB\n", double(fs::file_size(ours)) / 1048576.0,
              info.PageSize, double(fs::file_size(sqliteOut)) / 1048576.0);
  const double a = Median(ourTimes), b = Median(sqliteTimes);
  std::printf("rebuild (median of %d): ours %.3f s, SQLite VACUUM INTO %.3f s\n", runs, a, b);
  std::printf("CPU (median): ours %.3f s, SQLite %.3f s\n", Median(ourCpu), Median(sqliteCpu));
  std::printf("peak resident memory: ours %.1f MB, SQLite %.1f MB\n", double(ourRss) / 1024.0,
              double(sqliteRss) / 1024.0);
  // Above 1 means ours is slower: 1.2 s against 0.8 s gives 1.50.
  std::printf("ratio ours / SQLite: %.2f (CPU %.2f)\n", a / b, Median(ourCpu) / Median(sqliteCpu));
  // The directory is removed before the verdict, so a failed check still leaves no files behind
  // when the directory was made here.
  if (ownDir) fs::remove_all(dir);
  if (!rowsKept || info.PageSize != 16224) {
    std::fprintf(stderr, "the rebuilt file lost rows or settings\n");
    return 1;
  }
  return 0;
}
