// The whole update (duzired-batch) on demo installations of N and 4N
// documents per sales and purchases table (make-demo-install, not timed):
// prints each size's median wall time, the share of the totals loops (as
// duzired-batch reports it), and the ratio 4N / N against the linear goal of
// at most 4.4.
//   update_bench [--docs N] [--runs K] [--keep DIR]
// Exit status 1 when a tool fails.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs a tool of the build in workDir with its output in outFile; the exit
// status (-1 when it could not run).
int Run(const std::string& tool, const std::vector<std::string>& args, const fs::path& workDir,
        const fs::path& outFile) {
  std::vector<std::string> all = {std::string(DUZ_BIN_DIR) + "/" + tool};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  pid_t pid = 0;
  int status = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Measure {
  double seconds = 0;        // the whole update, wall time
  double totalsSeconds = 0;  // the totals loops, as the tool reports them
};

// "... (N documents recomputed in X s; Y s in all)"
double TotalsSeconds(const fs::path& out) {
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.find(" documents recomputed in ");
    if (at != std::string::npos) return std::atof(line.c_str() + at + std::strlen(" documents recomputed in "));
  }
  return -1;
}

bool Once(const fs::path& root, int documents, Measure& m) {
  fs::remove_all(root);
  fs::create_directories(root);
  const fs::path demo = root / "demo";
  if (Run("make-demo-install", {demo.string(), "--docs", std::to_string(documents)}, root, root / "make.out") != 0) {
    std::fprintf(stderr, "make-demo-install failed (%d documents)\n", documents);
    return false;
  }
  const auto start = std::chrono::steady_clock::now();
  const int status = Run("duzired-batch", {"install"}, demo, root / "batch.out");
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.totalsSeconds = TotalsSeconds(root / "batch.out");
  if (status != 0 || m.totalsSeconds < 0) {
    std::fprintf(stderr, "duzired-batch failed (%d documents, status %d); see %s\n", documents, status,
                 (root / "batch.out").c_str());
    return false;
  }
  return true;
}

Measure Median(std::vector<Measure> v) {
  std::sort(v.begin(), v.end(), [](const Measure& a, const Measure& b) { return a.seconds < b.seconds; });
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int documents = 1000, runs = 1;
  std::string keep;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--docs") == 0) documents = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--keep") == 0) keep = argv[i + 1];
  }
  if (documents < 1 || runs < 1) {
    std::fprintf(stderr, "usage: update_bench [--docs N] [--runs K] [--keep DIR]\n");
    return 2;
  }
  const fs::path root = keep.empty() ? fs::temp_directory_path() / ("update_bench." + std::to_string(getpid())) : fs::path(keep);
  std::vector<Measure> medians;
  for (int n : {documents, 4 * documents}) {
    std::vector<Measure> all;
    for (int r = 0; r < runs; ++r) {
      Measure m;
      if (!Once(root / std::to_string(n), n, m)) return 1;
      all.push_back(m);
    }
    const Measure med = Median(all);
    std::printf("%6d documents per table: update %.2f s, totals loops %.2f s (%.0f %%)\n", n, med.seconds,
                med.totalsSeconds, 100 * med.totalsSeconds / med.seconds);
    medians.push_back(med);
  }
  const double ratio = medians[1].seconds / medians[0].seconds;
  std::printf("ratio 4N / N: %.2f (linear goal: at most 4.40)%s\n", ratio, ratio <= 4.4 ? "" : "  ABOVE GOAL");
  if (keep.empty()) fs::remove_all(root);
  return 0;
}
