// Page throughput of a database file, plain and encrypted with AES-128
// (cipher id 0): allocate, write and commit N pages; read N pages from the
// page cache; read N pages that miss the cache (a sequential scan of more
// pages than the cache holds, so every page is read from the file and, when
// encrypted, decrypted and its checksum checked). After the runs it prints
// the cost of encryption as the ratio of encrypted to plain time per page.
//   storage_bench [--pages=N] [google benchmark flags]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sqlengine/storage/disk_database_data.h"
#include "sqlengine/storage/page_types.h"

namespace {

using namespace duz;

int g_pages = 1500;  // more than the cache's 1000 pages: scans always miss
std::string g_dir;

TORQPassword PasswordFor(bool encrypted) {
  TORQPassword p;
  if (encrypted) p.Password = "benchmark password";
  return p;
}

// A fresh database with `count` committed record pages, open single-user.
struct Database {
  std::string path;
  std::unique_ptr<TORQDiskDatabaseData> db;
  std::vector<int32_t> pages;

  Database(bool encrypted, int count) {
    path = g_dir + (encrypted ? "/aes.fdb" : "/plain.fdb");
    TORQDatabaseCreateParams p;
    p.Password = PasswordFor(encrypted);
    TORQDiskDatabaseData().CreateDatabase(path, p);
    db = std::make_unique<TORQDiskDatabaseData>();
    db->OpenDatabase(path, p.Password, false, false, false);
    auto& pm = db->Pages();
    for (int i = 0; i < count; ++i) {
      TORQPage* page = pm.AddPage(0, ptTableRecord);
      std::memset(page->Data(), i & 0xFF, page->DataSize());
      pages.push_back(page->PageNo);
      pm.ReleasePage(page);
    }
    pm.CommitSession(0);
  }
  ~Database() {
    db.reset();
    std::remove(path.c_str());
  }
};

void AllocateWriteCommit(benchmark::State& state, bool encrypted) {
  Database d(encrypted, 0);
  auto& pm = d.db->Pages();
  for (auto _ : state) {
    std::vector<int32_t> made;
    for (int i = 0; i < g_pages; ++i) {
      TORQPage* page = pm.AddPage(0, ptTableRecord);
      std::memset(page->Data(), i & 0xFF, page->DataSize());
      made.push_back(page->PageNo);
      pm.ReleasePage(page);
    }
    pm.CommitSession(0);
    state.PauseTiming();  // give the pages back so every round allocates alike
    for (int32_t n : made) pm.FreePage(0, n);
    pm.CommitSession(0);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * g_pages * pm.PageSize());
}

void Read(benchmark::State& state, bool encrypted, bool cached) {
  Database d(encrypted, g_pages);
  auto& pm = d.db->Pages();
  pm.SetCacheCapacity(cached ? static_cast<size_t>(g_pages) : static_cast<size_t>(g_pages / 2));
  uint64_t sum = 0;
  for (auto _ : state) {
    for (int32_t n : d.pages) {
      TORQPage* page = pm.GetPage(0, n, true, ptTableRecord);
      sum += page->Data()[7];
      pm.ReleasePage(page);
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetBytesProcessed(state.iterations() * g_pages * pm.PageSize());
}

// Keeps the fastest real and CPU time per iteration of each benchmark (over
// repetitions) while printing as usual. On a busy machine the CPU time is
// the steadier of the two.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.iterations <= 0 || r.run_type != Run::RT_Iteration) continue;
      auto [it, fresh] = best.try_emplace(r.run_name.function_name, r.GetAdjustedRealTime(), r.GetAdjustedCPUTime());
      if (!fresh) {
        it->second.first = std::min(it->second.first, r.GetAdjustedRealTime());
        it->second.second = std::min(it->second.second, r.GetAdjustedCPUTime());
      }
    }
  }
  std::map<std::string, std::pair<double, double>> best;  // real, cpu
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--pages=", 8) == 0) g_pages = std::max(2, std::atoi(argv[i] + 8));
    else args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  char tmpl[] = "/tmp/duz_storage_bench_XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  g_dir = tmpl;
  const char* ops[] = {"AllocateWriteCommit", "CachedRead", "UncachedRead"};
  for (bool encrypted : {false, true}) {
    const std::string suffix = encrypted ? "/aes128" : "/plain";
    benchmark::RegisterBenchmark((std::string(ops[0]) + suffix).c_str(), AllocateWriteCommit, encrypted)
        ->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark((std::string(ops[1]) + suffix).c_str(), Read, encrypted, true)
        ->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark((std::string(ops[2]) + suffix).c_str(), Read, encrypted, false)
        ->Unit(benchmark::kMicrosecond)->UseRealTime();
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Per page of 4096 bytes, from the fastest run: MB/s = pages * 4096 / time.
  const double bytes = static_cast<double>(g_pages) * 4096.0;
  std::printf("\nEncryption cost (AES-128 time / plain time, %d pages of 4096 bytes, fastest run of each):\n",
              g_pages);
  std::printf("  %-20s %12s %12s %12s %12s %8s %8s\n", "", "plain MB/s", "AES MB/s", "plain CPU", "AES CPU",
              "real", "CPU");
  for (const char* op : ops) {
    auto plain = reporter.best.find(std::string(op) + "/plain");
    auto aes = reporter.best.find(std::string(op) + "/aes128");
    if (plain == reporter.best.end() || aes == reporter.best.end() || plain->second.first <= 0 ||
        plain->second.second <= 0)
      continue;
    // The reporter's times are in the benchmarks' unit, microseconds.
    auto mbps = [&](double us) { return us > 0 ? bytes / us : 0.0; };  // bytes per microsecond = MB/s
    std::printf("  %-20s %12.0f %12.0f %12.0f %12.0f %7.2fx %7.2fx\n", op, mbps(plain->second.first),
                mbps(aes->second.first), mbps(plain->second.second), mbps(aes->second.second),
                aes->second.first / plain->second.first, aes->second.second / plain->second.second);
  }
  std::printf("  (MB/s from real time, then from CPU time; the last two columns are the cost ratios)\n");
  std::filesystem::remove_all(g_dir);
  return 0;
}
