// Extraction speed of ziptool against unzip on two archives: one made by
// zip -P (deflated, traditionally encrypted, compressible but varied
// content), and one of many small stored files in one folder (the cost per
// entry: names resolved and files created). Both tools extract the same
// archive into a fresh folder, alternately, several times; the program
// prints each one's median wall and CPU time, the largest resident memory
// seen, and the ratios ziptool / unzip (lower is better).
//   zip_bench [--size-mb N] [--files N] [--runs K] [--keep DIR]
// Exit status 1 when a tool fails or the two outputs differ.
#include <fcntl.h>
#include <sys/ptrace.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/child_timing.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPassword = "tulvasp";

using Timing = duz::bench::ChildTiming;

// A traced program's peak memory is its own, not this process's (which
// builds the archives). Leak checking cannot run in a traced process, and
// memory figures of a sanitized build mean little: such builds are not
// traced.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kTraceChildren = false;
#else
constexpr bool kTraceChildren = true;
#endif

// Runs args with its stdout sent to /dev/null; stderr is kept.
Timing RunChild(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(nullptr);  // the child must not write the parent's buffered output again
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return Timing{};
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    if (kTraceChildren) ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return duz::bench::WaitForTracedChild(pid, start);
}

// Deterministic text-like content: words from a random vocabulary, numbers,
// and some runs of random bytes, so deflate gets roughly 2:1.
class Generator {
 public:
  explicit Generator(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {
    for (int i = 0; i < 4096; ++i) {
      std::string w;
      const int len = 2 + static_cast<int>(Next() % 9);
      for (int j = 0; j < len; ++j) w += static_cast<char>('a' + Next() % 26);
      words_.push_back(w);
    }
  }
  std::string Block(size_t size) {
    std::string out;
    out.reserve(size + 64);
    while (out.size() < size) {
      const uint64_t r = Next();
      if (r % 64 == 0) {
        for (int i = 0; i < 16; ++i) out += static_cast<char>(Next());
      } else if (r % 5 == 0) {
        out += std::to_string(Next() % 1000000);
        out += ' ';
      } else {
        // Mostly common words, sometimes rare ones.
        out += words_[(r >> 8) % (r % 4 == 0 ? words_.size() : 200)];
        out += (r >> 20) % 12 == 0 ? '\n' : ' ';
      }
    }
    out.resize(size);
    return out;
  }

 private:
  uint64_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  uint64_t state_;
  std::vector<std::string> words_;
};

// Writes about twice the target archive size of content: a few large files
// (several 1 MiB chunks each) and many small ones in sub-folders.
void MakeSource(const fs::path& root, uint64_t archiveBytes) {
  Generator gen(42);
  const uint64_t total = archiveBytes * 2;
  uint64_t written = 0;
  fs::create_directories(root / "bin");
  fs::create_directories(root / "docs/help");
  int index = 0;
  // Small files: a tenth of the content.
  while (written < total / 10) {
    const size_t size = 1000 + static_cast<size_t>(index * 7919 % 60000);
    std::ofstream(root / "docs/help" / ("page" + std::to_string(index++) + ".txt"), std::ios::binary)
        << gen.Block(size);
    written += size;
  }
  // Large files, written in blocks.
  const uint64_t large = std::max<uint64_t>(total / 8, 1);
  for (int f = 0; written < total; ++f) {
    std::ofstream out(root / "bin" / ("module" + std::to_string(f) + ".dll"), std::ios::binary);
    for (uint64_t done = 0; done < large && written < total;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(4u << 20, large - done));
      out << gen.Block(n);
      done += n;
      written += n;
    }
  }
}

void Put(std::string& s, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// An archive of count small stored files in one folder, written directly:
// making it with zip would first need count files on disk. Zip64 end
// records when the count does not fit 16 bits, as zip writes them.
void MakeManyFilesArchive(const fs::path& archive, int count) {
  std::string out, directory;
  for (int i = 0; i < count; ++i) {
    const std::string name = "files/File" + std::to_string(i) + ".txt";
    const std::string data = "content of file " + std::to_string(i) + "\n";
    const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
    const uint64_t offset = out.size();
    auto header = [&](std::string& s, bool central) {
      Put(s, central ? 0x02014b50 : 0x04034b50, 4);
      if (central) Put(s, 20, 2);  // made by
      Put(s, 10, 2);                // needed
      Put(s, 0, 2);                 // flags
      Put(s, 0, 2);                 // stored
      Put(s, 0x6000, 2);
      Put(s, 0x5A21, 2);
      Put(s, crc, 4);
      Put(s, data.size(), 4);
      Put(s, data.size(), 4);
      Put(s, name.size(), 2);
      Put(s, 0, 2);  // extra
      if (central) {
        Put(s, 0, 2);  // comment
        Put(s, 0, 2);  // disk
        Put(s, 0, 2);  // internal attributes
        Put(s, 0x20, 4);
        Put(s, offset, 4);
      }
      s += name;
    };
    header(out, false);
    out += data;
    header(directory, true);
  }
  const uint64_t directoryOffset = out.size();
  out += directory;
  const bool zip64 = count > 0xFFFF;
  if (zip64) {
    const uint64_t z64 = out.size();
    Put(out, 0x06064b50, 4);
    Put(out, 44, 8);
    Put(out, 45, 2);
    Put(out, 45, 2);
    Put(out, 0, 8);  // disk numbers
    Put(out, count, 8);
    Put(out, count, 8);
    Put(out, directory.size(), 8);
    Put(out, directoryOffset, 8);
    Put(out, 0x07064b50, 4);
    Put(out, 0, 4);
    Put(out, z64, 8);
    Put(out, 1, 4);
  }
  Put(out, 0x06054b50, 4);
  Put(out, 0, 4);
  Put(out, zip64 ? 0xFFFF : count, 2);
  Put(out, zip64 ? 0xFFFF : count, 2);
  Put(out, directory.size(), 4);
  Put(out, directoryOffset, 4);
  Put(out, 0, 2);
  std::ofstream(archive, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool SameTree(const fs::path& a, const fs::path& b) {
  return RunChild({"diff", "-r", "-q", a.string(), b.string()}).status == 0;
}

// Extracts archive with both tools runs times each and prints the medians
// and ratios under title; returns 1 when a tool fails or the trees differ.
int Compare(const char* title, const fs::path& archive, const fs::path& work, int runs, const std::string& password) {
  std::printf("%s: archive %.1f MB, %d runs each\n", title,
              static_cast<double>(fs::file_size(archive)) / (1024 * 1024), runs);
  const std::string ziptool = std::string(DUZ_BIN_DIR) + "/ziptool";
  const fs::path outTool = work / "out-ziptool", outUnzip = work / "out-unzip";
  std::vector<std::string> toolArgs = {ziptool, "extract"}, unzipArgs = {"unzip", "-q"};
  if (!password.empty()) {
    toolArgs.insert(toolArgs.end(), {"--password", password});
    unzipArgs.insert(unzipArgs.end(), {"-P", password});
  }
  toolArgs.insert(toolArgs.end(), {archive.string(), outTool.string()});
  unzipArgs.insert(unzipArgs.end(), {archive.string(), "-d", outUnzip.string()});
  std::vector<double> toolTimes, unzipTimes, toolCpu, unzipCpu;
  long toolRss = 0, unzipRss = 0;
  int rc = 0;
  for (int r = 0; r < runs; ++r) {
    fs::remove_all(outTool);
    fs::remove_all(outUnzip);
    // Alternate which tool goes first so neither always meets a warm cache.
    for (int k = 0; k < 2; ++k) {
      const bool toolTurn = (k == 0) == (r % 2 == 0);
      // Written-back pages of the previous run must not slow the next one.
      sync();
      const Timing t = RunChild(toolTurn ? toolArgs : unzipArgs);
      if (t.status != 0) {
        std::fprintf(stderr, "%s failed (status %d)\n", toolTurn ? "ziptool" : "unzip", t.status);
        rc = 1;
      }
      (toolTurn ? toolTimes : unzipTimes).push_back(t.seconds);
      (toolTurn ? toolCpu : unzipCpu).push_back(t.cpuSeconds);
      long& rss = toolTurn ? toolRss : unzipRss;
      rss = std::max(rss, t.maxRssKb);
    }
    if (r == 0 && !SameTree(outTool, outUnzip)) {
      std::fprintf(stderr, "ziptool and unzip extracted different trees\n");
      rc = 1;
    }
  }
  fs::remove_all(outTool);
  fs::remove_all(outUnzip);
  const double tool = Median(toolTimes), unzip = Median(unzipTimes);
  const double toolC = Median(toolCpu), unzipC = Median(unzipCpu);
  std::printf("  ziptool extract: median %.3f s wall, %.3f s CPU, max RSS %ld KiB\n", tool, toolC, toolRss);
  std::printf("  unzip:           median %.3f s wall, %.3f s CPU, max RSS %ld KiB\n", unzip, unzipC, unzipRss);
  std::printf("  ratio ziptool/unzip: %.3f (CPU %.3f)\n", unzip > 0 ? tool / unzip : 0.0,
              unzipC > 0 ? toolC / unzipC : 0.0);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  double sizeMb = 200;
  int files = 70000;
  int runs = 5;
  std::string keep;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--size-mb" && i + 1 < argc) sizeMb = std::atof(argv[++i]);
    else if (a == "--files" && i + 1 < argc) files = std::max(1, std::atoi(argv[++i]));
    else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--keep" && i + 1 < argc) keep = argv[++i];
    else {
      std::fprintf(stderr, "usage: zip_bench [--size-mb N] [--files N] [--runs K] [--keep DIR]\n");
      return 2;
    }
  }
  const fs::path work = keep.empty() ? fs::temp_directory_path() / ("duz-zip-bench-" + std::to_string(getpid()))
                                     : fs::path(keep);
  fs::create_directories(work);
  const fs::path src = work / "src", archive = work / "package.zip", many = work / "many-files.zip";
  if (!fs::exists(archive)) {
    MakeSource(src, static_cast<uint64_t>(sizeMb * 1024 * 1024));
    const std::string make = "cd '" + src.string() + "' && zip -q -r -P " + kPassword + " '" + archive.string() + "' .";
    if (std::system(make.c_str()) != 0) {
      std::fprintf(stderr, "zip failed\n");
      return 1;
    }
    fs::remove_all(src);
  }
  if (!fs::exists(many)) MakeManyFilesArchive(many, files);

  int rc = Compare("large encrypted package", archive, work, runs, kPassword);
  rc |= Compare(("many small files (" + std::to_string(files) + " in one folder)").c_str(), many, work, runs, "");
  if (keep.empty()) fs::remove_all(work);
  return rc;
}
