// ziptool: lists an archive's entries or extracts all of them the way the
// update does, for tests and support scripts.
//   ziptool list ARCHIVE
//   ziptool extract [--password PW] ARCHIVE DESTDIR
// Exit status: 0 success, 1 failure (or any entry skipped or failed),
// 2 bad usage. Errors go to stderr.
#include <cinttypes>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/text.h"
#include "tools/ziptool/policy_dialogs.h"
#include "ziparchive/zip_kiln.h"
#include "ziparchive/zk_messages.h"

namespace duz::ziptool {
namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

int Usage() {
  std::fputs(
      "usage: ziptool list ARCHIVE\n"
      "       ziptool extract [--password PW] ARCHIVE DESTDIR\n",
      stderr);
  return kUsage;
}

// The component as the update's main window sets it up.
void Configure(TZipKiln& kiln, const std::string& archive) {
  kiln.Name = "Archiver";
  kiln.FileName = archive;
  kiln.InMemory = false;
  kiln.SpanningMode = TZKSpanningMode::smNone;
  kiln.Zip64Mode = TZKZip64Mode::zmDisabled;
  kiln.ExtractCorruptedFiles = false;
  kiln.Options.FlushBuffers = true;
  kiln.Options.OEMFileNames = true;
}

// Opening a name that does not exist would create a new empty archive: a
// tool that reads must refuse it instead. What the reader had to read past
// is reported; it alone does not fail the run.
void OpenExisting(TZipKiln& kiln) {
  if (!os::FileExists(kiln.FileName)) throw MakeZKException(kiln.Name, zk::kFileNotFound, kiln.FileName);
  kiln.Open();
  for (const std::string& w : kiln.Warnings()) std::fprintf(stderr, "ziptool: archive damaged: %s\n", w.c_str());
}

std::string DosDateTimeText(uint16_t date, uint16_t time) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980u + (date >> 9), (date >> 5) & 0x0Fu,
                date & 0x1Fu, (time >> 11) & 0x1Fu, (time >> 5) & 0x3Fu, (time & 0x1Fu) * 2);
  return text;
}

// One tab-separated line per entry: name, size, compressed size (as stored,
// encryption header included), method, CRC-32, encrypted (1/0), DOS
// date-time.
int List(const std::string& archive) {
  TZipKiln kiln;
  Configure(kiln, archive);
  OpenExisting(kiln);
  for (size_t i = 0; i < kiln.Count(); ++i) {
    const TZKDirItem& item = kiln.Item(i);
    std::printf("%s\t%" PRIu64 "\t%" PRIu64 "\t%u\t%08" PRIx32 "\t%d\t%s\n", Cp1252ToUtf8(item.Name).c_str(),
                item.UncompressedSize64, item.CompressedSize64, static_cast<unsigned>(item.Method), item.Crc32,
                item.IsEncrypted() ? 1 : 0, DosDateTimeText(item.ModDate, item.ModTime).c_str());
  }
  kiln.Close();
  return kOk;
}

int Extract(const std::string& archive, const std::string& destDir, const std::string& password) {
  PolicyDialogs dialogs(password, stderr);
  IDialogs* previous = SetDialogs(&dialogs);
  struct Restore {
    IDialogs* previous;
    ~Restore() { SetDialogs(previous); }
  } restore{previous};

  TZipKiln kiln;
  Configure(kiln, archive);
  kiln.Password = password;
  OpenExisting(kiln);
  kiln.BaseDir = os::IncludeTrailingPathDelimiter(destDir);
  kiln.ExtractByMask("*.*", kZKDefaultSearchAttr, "");
  kiln.Close();
  const int notExtracted = dialogs.Skipped() + dialogs.Failed();
  if (notExtracted) std::fprintf(stderr, "ziptool: %d entries not extracted\n", notExtracted);
  return notExtracted ? kFailed : kOk;
}

int Run(const std::vector<std::string>& args) {
  if (args.empty()) return Usage();
  if (args[0] == "list") {
    if (args.size() != 2) return Usage();
    return List(args[1]);
  }
  if (args[0] == "extract") {
    std::string password;
    std::vector<std::string> positional;
    for (size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "--password") {
        if (++i >= args.size()) return Usage();
        password = args[i];
      } else if (args[i].rfind("--", 0) == 0) {
        return Usage();
      } else {
        positional.push_back(args[i]);
      }
    }
    if (positional.size() != 2) return Usage();
    // The password's bytes are used as given, as zip -P uses them.
    return Extract(positional[0], positional[1], password);
  }
  return Usage();
}

}  // namespace
}  // namespace duz::ziptool

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    return duz::ziptool::Run(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ziptool: %s\n", duz::Cp1252ToUtf8(e.what()).c_str());
    return 1;
  }
}
