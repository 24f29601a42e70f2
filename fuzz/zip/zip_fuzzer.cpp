// Fuzz target: the input is an archive file; it is opened and every entry
// extracted into a fresh folder as the update does. Besides crashes, hangs
// and sanitizer reports, it aborts when anything appears outside the
// destination folder.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dialogs.h"
#include "platform/error.h"
#include "ziparchive/zip_kiln.h"

namespace {

namespace fs = std::filesystem;

// Never blocks and never loops: a wrong password skips the entry, a failed
// entry is ignored.
class FuzzDialogs final : public duz::IDialogs {
 public:
  duz::MsgResult MessageBox(const std::string&, const std::string&, duz::MsgButtons buttons, duz::MsgIcon) override {
    return buttons == duz::MsgButtons::AbortRetryIgnore ? duz::MsgResult::Ignore : duz::MsgResult::Cancel;
  }
  bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
  bool PasswordDialog(const std::string&, const std::string&, std::string&) override { return false; }
  void ProgressBegin(const std::string&, const std::string&) override {}
  bool ProgressUpdate(int, const std::string&) override { return true; }
  void ProgressEnd() override {}
  void ProcessMessages() override {}
};

// root/archive.zip is the input; root/box/out is the destination. After a
// run, root holds only those two and box only out.
struct Workspace {
  fs::path root;
  Workspace() {
    std::string tmpl = (fs::temp_directory_path() / "duz-zip-fuzz-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    root = tmpl;
  }
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "zip_fuzzer: %s\n", what);
  std::abort();
}

void MakeWritable(const fs::path& dir) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Workspace ws;
  static FuzzDialogs dialogs;
  duz::SetDialogs(&dialogs);

  const fs::path archive = ws.root / "archive.zip";
  const fs::path box = ws.root / "box";
  const fs::path out = box / "out";
  MakeWritable(box);
  fs::remove_all(box);
  fs::create_directories(out);
  {
    std::ofstream f(archive, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

  {
    duz::TZipKiln kiln;
    kiln.Name = "Archiver";
    kiln.FileName = archive.string();
    kiln.Password = "pw";
    try {
      kiln.Open();
      kiln.BaseDir = out.string() + "\\";
      kiln.ExtractByMask("*.*", 10431, "");
    } catch (const duz::Exception&) {
      // Archive and file-system errors are expected outcomes.
    }
    kiln.Close();
  }

  size_t rootEntries = 0;
  for (const auto& e : fs::directory_iterator(ws.root)) {
    ++rootEntries;
    Check(e.path() == archive || e.path() == box, "a file appeared next to the archive");
  }
  Check(rootEntries == 2, "the archive or the destination vanished");
  for (const auto& e : fs::directory_iterator(box)) Check(e.path() == out, "a file appeared beside the destination");
  for (const auto& e : fs::recursive_directory_iterator(out))
    Check(!e.is_symlink(), "a symbolic link was created");
  return 0;
}
