// Extraction by mask: archives of the real tools against what unzip
// extracts, and the crafted cases of failure handling, passwords, masks,
// overwriting, hostile names and oversized output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/file.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "zip_fixture.h"
#include "ziparchive/dos_time.h"
#include "ziparchive/zk_messages.h"

namespace duz {
namespace {

namespace fs = std::filesystem;
using test::BuildZip;
using test::CraftEntry;
using test::Kiln;
using test::ListTree;
using test::ReadBytes;
using test::Shell;
using test::WriteBytes;

// Each test gets a fresh TempDir in dir. failures collects what IgnoreFailures records, so a test
// that reuses the fixture across loop cases must clear it itself, as
// ToolArchivesExtractAsUnzipDoes does after each case.
class ZipExtract : public ::testing::Test {
 protected:
  // Out is only a path. Extraction creates the folder when needed, and tests remove it with
  // remove_all between runs so each run starts from an empty target.
  std::string Out() const { return dir / "out"; }
  // Extracts like the update: mask "*.*", filter 10431, base folder with "\".
  void Extract(TZipKiln& k, const std::string& mask = "*.*") {
    // The base folder ends in a Windows-style backslash, so the component must accept that
    // separator in BaseDir. ListTree on Out() then shows whether entries landed below it.
    k.BaseDir = Out() + "\\";
    k.ExtractByMask(mask, 10431, "");
  }
  // Records every entry failure's code and goes on with the next entry.
  void IgnoreFailures(TZipKiln& k) {
    // Without this handler a failure goes to the message dialog. Here the entry name and the
    // exception's code are kept in order, and fxaIgnore lets the loop continue with the next
    // entry.
    k.OnProcessFileFailure = [this](const std::string& name, const EZKException& e, TZKAction& a) {
      failures.push_back({name, e.Code()});
      a = TZKAction::fxaIgnore;
    };
  }
  // Every call overwrites the same a.zip, so a second archive built in one test replaces the first
  // one on disk.
  std::string Archive(const std::vector<CraftEntry>& entries) {
    WriteBytes(dir / "a.zip", BuildZip(entries));
    return dir / "a.zip";
  }
  // A source tree: files in folders, an empty folder, a file larger than
  // one chunk, incompressible bytes, an empty file.
  std::string MakeTree() {
    const std::string src = dir / "src";
    fs::create_directories(src + "/bin");
    fs::create_directories(src + "/docs");
    fs::create_directories(src + "/deep/er/est");
    WriteBytes(src + "/bin/a.dll", "MZ fake dll");
    std::string big;
    // Lines are appended until the text passes 3,500,000 bytes, more than one chunk as the comment
    // above requires, so extracting big.txt crosses chunk boundaries.
    for (int i = 0; big.size() < 3'500'000; ++i) big += "line " + std::to_string(i) + " of a long text file\n";
    WriteBytes(src + "/big.txt", big);
    // A fixed seed gives the same 200,000 bytes in every run, and random bytes barely compress.
    std::mt19937 rng(7);
    std::string noise(200'000, '\0');
    for (char& c : noise) c = static_cast<char>(rng());
    WriteBytes(src + "/deep/er/est/noise.bin", noise);
    WriteBytes(src + "/empty.dat", "");
    return src;
  }

  struct Failure {
    std::string name;
    int code;
    // Defaulted equality lets whole vectors of failures be compared with EXPECT_EQ, name and code
    // together.
    bool operator==(const Failure&) const = default;
  };
  std::vector<Failure> failures;
  test::TempDir dir;
};

TEST_F(ZipExtract, ToolArchivesExtractAsUnzipDoes) {
  const std::string src = MakeTree();
  struct Case {
    const char* tool;
    std::string make;  // run in src, writes ARCHIVE
    std::string password;
  };
  // Each case builds an archive with a real tool and has unzip extract it as the reference. The
  // kiln's output must then match that reference file for file.
  const std::vector<Case> cases = {
      {"zip", "zip -q -r -P tulvasp ARCHIVE .", "tulvasp"},
      {"zip", "zip -q -r ARCHIVE .", ""},
      {"zip", "zip -q -r -0 ARCHIVE .", ""},
      // Written to a pipe: CRC and sizes in data descriptors, so the password
      // check uses the DOS time byte.
      {"zip", "zip -q -r -P tulvasp - . > ARCHIVE", "tulvasp"},
      {"7z", "7z a -bd -tzip -mem=ZipCrypto -ptulvasp ARCHIVE .", "tulvasp"},
      {"python3",
       "python3 -c \"import zipfile,os\n"
       "with zipfile.ZipFile('ARCHIVE','w',zipfile.ZIP_DEFLATED) as z:\n"
       "  [z.write(os.path.join(r,n), os.path.relpath(os.path.join(r,n))) for r,ds,fs in os.walk('.') for n in ds+fs]\"",
       ""},
  };
  for (const Case& c : cases) {
    test::RequireTools({c.tool});
    SCOPED_TRACE(c.make);
    const std::string archive = dir / "t.zip";
    std::string make = c.make;
    // Only the first "ARCHIVE" is replaced; 7 is its length.
    make.replace(make.find("ARCHIVE"), 7, archive);
    ASSERT_EQ(Shell("cd " + src + " && " + make), 0);
    const std::string ref = dir / "ref";
    // -o overwrites without asking, and -P is added only for encrypted cases. A non-zero exit
    // means the tool's archive is unusable, so the case stops here.
    ASSERT_EQ(Shell("unzip -q -o " + (c.password.empty() ? "" : "-P " + c.password + " ") + archive + " -d " + ref), 0);

    Kiln k(archive, c.password);
    k.Open();
    IgnoreFailures(k);
    Extract(k);
    // The streamed front() is evaluated only when the expectation fails, that is, only when
    // failures is non-empty.
    EXPECT_TRUE(failures.empty()) << failures.front().name << " " << failures.front().code;
    EXPECT_EQ(ListTree(Out()), ListTree(ref));
    // Last-write times are the entries' DOS times, as unzip sets them.
    for (size_t i = 0; i < k.Count(); ++i) {
      // Folders are skipped, so only the files' last-write times are compared.
      const TZKDirItem& item = k.Item(i);
      if (item.IsDirectory()) continue;
      const auto t = os::GetFileLastWriteTime(Out() + "/" + item.Name);
      ASSERT_TRUE(t) << item.Name;
      EXPECT_EQ(*t, DosDateTimeToUnix(item.ModDate, item.ModTime)) << item.Name;
      // unzip prefers the exact Unix time of an extra field when there is one.
      EXPECT_LE(std::abs(*t - *os::GetFileLastWriteTime(ref + "/" + item.Name)), 1) << item.Name;
    }
    k.Close();
    // Out, the reference and the archive are removed and failures is cleared, so the next case
    // sees none of this case's files or failures.
    Shell("rm -rf " + Out() + " " + ref + " " + archive);
    failures.clear();
  }
}

TEST_F(ZipExtract, FileAndDirectoryEntriesCreateTheirFolders) {
  // The directory entry is stored (method 0) with empty data and its own external attribute. bin/
  // has no entry, so that folder must be created from the file's path.
  Kiln k(Archive({{.name = "bin/a.dll", .data = "dll"}, {.name = "docs/", .data = "", .method = 0, .externalAttr = 0x10}}));
  k.Open();
  Extract(k);
  EXPECT_EQ(ListTree(Out()), (std::vector<test::TreeItem>{{"bin/", ""}, {"bin/a.dll", "dll"}, {"docs/", ""}}));
}

TEST_F(ZipExtract, UnsupportedMethodsFailTheirEntryOnlyAndNameTheCause) {
  struct Case {
    const char* tool;
    std::string make;
    int code;
    std::string cause;
  };
  const std::string src = MakeTree();
  // The shared prefix opens a Python zipfile with the compression constant each case appends, then
  // writes big.txt.
  const std::string python = "python3 -c \"import zipfile\nwith zipfile.ZipFile('ARCHIVE','w',zipfile.";
  const std::vector<Case> cases = {
      {"7z", "7z a -bd -tzip -mm=Deflate64 ARCHIVE big.txt bin", zk::kDeflate64Unsupported,
       "compression method 9 (Deflate64) is not supported"},
      {"python3", python + "ZIP_BZIP2) as z: z.write('big.txt')\"", zk::kInvalidCheckSum,
       "compression method 12 (bzip2) is not supported"},
      {"python3", python + "ZIP_LZMA) as z: z.write('big.txt')\"", zk::kInvalidCheckSum,
       "compression method 14 (LZMA) is not supported"},
      {"7z", "7z a -bd -tzip -mm=PPMd ARCHIVE big.txt bin", zk::kInvalidCheckSum,
       "compression method 98 (PPMd) is not supported"},
      {"7z", "7z a -bd -tzip -mem=AES256 -ptulvasp ARCHIVE big.txt", zk::kInvalidCheckSum,
       "AES encryption is not supported"},
  };
  for (const Case& c : cases) {
    test::RequireTools({c.tool});
    const std::string archive = dir / "m.zip";
    std::string make = c.make;
    make.replace(make.find("ARCHIVE"), 7, archive);
    ASSERT_EQ(Shell("cd " + src + " && " + make), 0);
    test::ScriptedDialogs dialogs;
    dialogs.AnswerMessage(MsgResult::Ignore);
    Kiln k(archive);
    k.Open();
    Extract(k);
    // big.txt is in every case's archive and must not appear, whatever happens to the other
    // entries.
    EXPECT_FALSE(fs::exists(Out() + "/big.txt"));
    ASSERT_FALSE(dialogs.Prompts().empty());
    // The prompt joins the component name, the message text for the code, a five-digit native
    // error and the cause for the failing entry. The native error is "00055" when the case's code
    // is 55 and "00008" otherwise.
    EXPECT_EQ(dialogs.Prompts()[0].text, "Archiver: " + std::string(ZKMessageText(c.code)) + " - Native error: " +
                                             (c.code == 55 ? "00055" : "00008") + ". File processing error: " +
                                             c.cause);
    EXPECT_EQ(dialogs.Prompts()[0].buttons, MsgButtons::AbortRetryIgnore);
    // AllAnswersUsed requires the scripted Ignore to have been consumed by a prompt.
    EXPECT_TRUE(dialogs.AllAnswersUsed());
    k.Close();
    Shell("rm -rf " + Out() + " " + archive);
  }
}

TEST_F(ZipExtract, WrongCrcIgnoreRetryAbort) {
  // The declared CRC 0x12345678 differs from the real CRC of "corrupted", so only bad.txt fails
  // its check. good.txt follows it to show whether the loop went on.
  const std::vector<CraftEntry> entries = {{.name = "bad.txt", .data = "corrupted", .crc = 0x12345678},
                                           {.name = "good.txt", .data = "fine"}};
  {
    test::ScriptedDialogs dialogs;
    dialogs.AnswerMessage(MsgResult::Ignore);
    Kiln k(Archive(entries));
    k.Open();
    // Ignore drops the failed entry and lets the loop reach good.txt.
    Extract(k);  // returns normally
    EXPECT_FALSE(fs::exists(Out() + "/bad.txt"));
    EXPECT_EQ(ReadBytes(Out() + "/good.txt"), "fine");
    ASSERT_EQ(dialogs.Prompts().size(), 1u);
    // The expected text gives the computed CRC in eight upper-case hex digits, then the declared
    // one.
    EXPECT_EQ(dialogs.Prompts()[0].text,
              "Archiver: Invalid size or check sum of file or unsupported compression format - Native error: 00008. "
              "File processing error: CRC-32 " +
                  Format("%08X", test::Crc("corrupted")) + " where 12345678 was declared");
  }
  fs::remove_all(Out());
  {
    test::ScriptedDialogs dialogs;
    // Retry extracts the same entry again; it fails again and uses the second answer. Abort then
    // ends the whole extraction before good.txt.
    dialogs.AnswerMessage(MsgResult::Retry);
    dialogs.AnswerMessage(MsgResult::Abort);
    Kiln k(Archive(entries));
    k.Open();
    Extract(k);
    EXPECT_EQ(dialogs.Prompts().size(), 2u);  // the same entry twice
    EXPECT_FALSE(fs::exists(Out() + "/bad.txt"));
    EXPECT_FALSE(fs::exists(Out() + "/good.txt"));  // the loop ended
  }
}

TEST_F(ZipExtract, MasksSelectEntries) {
  // hidden.sys has externalAttr 0x22 instead of the default 0x20. The last mask case shows that an
  // attribute filter without its bit leaves it out.
  const std::vector<CraftEntry> entries = {
      {.name = "readme", .data = "r"}, {.name = "a.txt", .data = "a"}, {.name = "ab.txt", .data = "ab"},
      {.name = "sub/x.TXT", .data = "x"}, {.name = "bin/lib.dll", .data = "l"},
      {.name = "hidden.sys", .data = "h", .externalAttr = 0x22}};
  struct Case {
    std::string mask;
    uint32_t attr;
    std::vector<std::string> want;
  };
  // "?.txt" matches a.txt and sub/x.TXT because only the name after the last folder is matched and
  // case is ignored. ab.txt has two characters before the dot. "*." matches only readme, the one
  // name without an extension.
  const std::vector<Case> cases = {
      {"*.", 10431, {"readme"}},
      {"?.txt", 10431, {"a.txt", "sub/x.TXT"}},  // the file-name part alone matches
      {"??.txt", 10431, {"ab.txt"}},
      {"*.txt", 10431, {"a.txt", "ab.txt", "sub/x.TXT"}},
      {"bin\\*", 10431, {"bin/lib.dll"}},
      {"*.*", 0x21, {"readme", "a.txt", "ab.txt", "sub/x.TXT", "bin/lib.dll"}},  // hidden needs its bit
  };
  for (const Case& c : cases) {
    Kiln k(Archive(entries));
    k.Open();
    k.BaseDir = Out();
    // Selected is set on the entries the mask and attribute filter chose. The loop below reads
    // that choice back from the items and checks that each chosen file exists.
    k.ExtractByMask(c.mask, c.attr, "");
    std::vector<std::string> got;
    for (size_t i = 0; i < k.Count(); ++i)
      if (k.Item(i).Selected) {
        got.push_back(k.Item(i).Name);
        EXPECT_TRUE(fs::exists(Out() + "/" + k.Item(i).Name));
      }
    EXPECT_EQ(got, c.want) << c.mask;
    fs::remove_all(Out());
  }
  Kiln k(Archive(entries));
  k.Open();
  k.BaseDir = Out();
  // The third argument excludes matches: "*.txt" drops a.txt, while readme, matched by "*.*", is
  // still written.
  k.ExtractByMask("*.*", 10431, "*.txt");
  EXPECT_FALSE(fs::exists(Out() + "/a.txt"));
  EXPECT_TRUE(fs::exists(Out() + "/readme"));
}

TEST_F(ZipExtract, WrongPasswordPromptsUntilRightOrCancelled) {
  // Both encrypted entries share one password. Once the right one is entered for one.txt, it
  // should open two.txt without another prompt.
  const std::vector<CraftEntry> entries = {{.name = "one.txt", .data = "first secret", .password = "tulvasp"},
                                           {.name = "two.txt", .data = "second secret", .password = "tulvasp"},
                                           {.name = "plain.txt", .data = "open"}};
  {
    test::ScriptedDialogs dialogs;
    dialogs.AnswerInput("nope");
    dialogs.AnswerInput("tulvasp");
    // The kiln starts with the wrong password, so one.txt needs a prompt. "nope" fails too and
    // asks again, then "tulvasp" succeeds: two prompts in all.
    Kiln k(Archive(entries), "wrong");
    k.Open();
    Extract(k);
    EXPECT_EQ(k.Password, "tulvasp");  // kept for the next entry
    EXPECT_EQ(ReadBytes(Out() + "/one.txt"), "first secret");
    EXPECT_EQ(ReadBytes(Out() + "/two.txt"), "second secret");
    ASSERT_EQ(dialogs.Prompts().size(), 2u);
    EXPECT_EQ(dialogs.Prompts()[0].kind, "input");
    EXPECT_EQ(dialogs.Prompts()[0].caption, "Password for \"one.txt\"");
    EXPECT_EQ(dialogs.Prompts()[0].text, "Enter password: ");
  }
  fs::remove_all(Out());
  {
    test::ScriptedDialogs dialogs;
    // Each false answer cancels a prompt and skips that encrypted entry without a failure dialog.
    // One cancelled prompt per encrypted entry makes two.
    dialogs.AnswerInput("", false);
    dialogs.AnswerInput("", false);
    Kiln k(Archive(entries), "wrong");
    k.Open();
    Extract(k);
    EXPECT_FALSE(fs::exists(Out() + "/one.txt"));
    EXPECT_FALSE(fs::exists(Out() + "/two.txt"));
    EXPECT_EQ(ReadBytes(Out() + "/plain.txt"), "open");
    EXPECT_EQ(dialogs.Prompts().size(), 2u);  // no failure dialog for a skip
  }
  fs::remove_all(Out());
  {
    Kiln k(Archive(entries), "wrong");
    std::vector<std::string> asked;
    // OnPassword replaces the dialog: it gets the name and the current password and sets the new
    // one. It is asked only once because the password it sets also opens two.txt.
    k.OnPassword = [&](const std::string& name, std::string& pw, bool& skip) {
      asked.push_back(name + "=" + pw);
      pw = "tulvasp";
    };
    k.Open();
    Extract(k);
    EXPECT_EQ(asked, (std::vector<std::string>{"one.txt=wrong"}));
    EXPECT_EQ(ReadBytes(Out() + "/two.txt"), "second secret");
  }
}

TEST_F(ZipExtract, HostileNamesAreRefusedAndNothingLeavesTheBase) {
  const std::vector<std::string> hostile = {"../evil1.txt", "a/../../evil2.txt", "/tmp/evil3.txt",
                                            "C:\\evil4.txt", "\\\\server\\share\\evil5.txt", "a\\..\\..\\evil6.txt"};
  std::vector<CraftEntry> entries;
  // Each hostile name tries to leave the base folder: parent steps with either separator, an
  // absolute Unix path, a drive letter and a UNC path.
  for (const auto& n : hostile) entries.push_back({.name = n, .data = "evil"});
  entries.push_back({.name = "ok/good.txt", .data = "good"});
  Kiln k(Archive(entries));
  k.Open();
  IgnoreFailures(k);
  // The base is a folder inside base/, so a write that escaped by one level would show up in
  // ListTree(dir / "base").
  fs::create_directories(dir / "base/out");
  k.BaseDir = (dir / "base/out") + "\\";
  k.ExtractByMask("*.*", 10431, "");
  // There must be exactly one failure per hostile name, each with kUnsafeEntryName, while
  // ok/good.txt still extracts.
  ASSERT_EQ(failures.size(), hostile.size());
  for (const auto& f : failures) EXPECT_EQ(f.code, zk::kUnsafeEntryName) << f.name;
  EXPECT_EQ(ListTree(dir / "base"),
            (std::vector<test::TreeItem>{{"out/", ""}, {"out/ok/", ""}, {"out/ok/good.txt", "good"}}));
  EXPECT_FALSE(fs::exists("/tmp/evil3.txt"));
  std::string message;
  // A second extraction with an aborting handler captures the first refusal's text. The expected
  // name shows the entry's slash turned into a backslash.
  k.OnProcessFileFailure = [&](const std::string&, const EZKException& e, TZKAction& a) {
    message = e.what();
    a = TZKAction::fxaAbort;
  };
  k.ExtractByMask("*.*", 10431, "");
  EXPECT_EQ(message, "Archiver: Entry \"..\\evil1.txt\" is refused - Native error:    57");
}

TEST_F(ZipExtract, OutputBeyondTheDeclaredSizeOrCorruptStreamFails) {
  const std::string zeros(4'000'000, '\0');
  std::string corrupt = test::RawDeflate(std::string(100'000, 'q') + "tail");
  // Flipping two bytes in the middle of the raw deflate stream breaks broken.txt, while its
  // declared CRC and size stay those of the real data.
  corrupt[corrupt.size() / 2] ^= 0x55;
  corrupt[corrupt.size() / 2 + 1] ^= 0xFF;
  // bomb.bin declares 1000 bytes but inflates to 4,000,000; long.bin stores 10 bytes but declares
  // 4; short.txt stores 3 but declares 10.
  Kiln k(Archive({
      {.name = "bomb.bin", .data = zeros, .size = 1000},               // inflates far past 1000 bytes
      {.name = "long.bin", .data = "0123456789", .method = 0, .size = 4},  // stored, longer than declared
      {.name = "broken.txt", .data = std::string(100'000, 'q') + "tail", .compressed = corrupt},
      {.name = "short.txt", .data = "abc", .method = 0, .size = 10},   // less than declared
      {.name = "fine.txt", .data = "fine"},
  }));
  k.Open();
  IgnoreFailures(k);
  Extract(k);
  // All four bad entries fail with code 8, in archive order, and none of their files remains; only
  // fine.txt is left.
  EXPECT_EQ(failures, (std::vector<Failure>{{"bomb.bin", 8}, {"long.bin", 8}, {"broken.txt", 8}, {"short.txt", 8}}));
  EXPECT_EQ(ListTree(Out()), (std::vector<test::TreeItem>{{"fine.txt", "fine"}}));

  // With corrupted files allowed, what was written stays (but never more
  // than declared).
  fs::remove_all(Out());
  failures.clear();
  // With ExtractCorruptedFiles set, broken.txt and short.txt no longer fail, and short.txt keeps
  // its three bytes. Output past the declared size still fails bomb.bin and long.bin.
  k.ExtractCorruptedFiles = true;
  Extract(k);
  EXPECT_EQ(failures, (std::vector<Failure>{{"bomb.bin", 8}, {"long.bin", 8}}));
  EXPECT_EQ(ReadBytes(Out() + "/short.txt"), "abc");
}

TEST_F(ZipExtract, OverwriteModesAndReadOnlyTargets) {
  struct Case {
    TZKOverwriteMode mode;
    bool replaceReadOnly;
    bool readOnly;
    int targetAge;  // target's time minus the entry's, in seconds
    bool replaced;
  };
  // targetAge -3600 means the file on disk is an hour older than the entry, so omIfNewer replaces
  // it and omIfOlder keeps it.
  const std::vector<Case> cases = {
      {TZKOverwriteMode::omAlways, true, true, 0, true},    // the update's settings
      {TZKOverwriteMode::omAlways, false, true, 0, false},
      {TZKOverwriteMode::omAlways, false, false, 0, true},
      {TZKOverwriteMode::omNever, true, false, 0, false},
      {TZKOverwriteMode::omIfNewer, true, false, -3600, true},
      {TZKOverwriteMode::omIfNewer, true, false, 3600, false},
      {TZKOverwriteMode::omIfOlder, true, false, 3600, true},
      {TZKOverwriteMode::omIfOlder, true, false, -3600, false},
  };
  const CraftEntry entry{.name = "app.exe", .data = "new program"};
  for (const Case& c : cases) {
    fs::create_directories(Out());
    const std::string target = Out() + "/app.exe";
    WriteBytes(target, "old program");
    // The target's time is set relative to the entry's DOS time, so the If modes see a difference
    // of exactly targetAge seconds.
    os::SetFileLastWriteTime(target, DosDateTimeToUnix(entry.dosDate, entry.dosTime) + c.targetAge);
    // Removing every write bit makes the target read-only. Only with ReplaceReadOnly does omAlways
    // replace it.
    if (c.readOnly) fs::permissions(target, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                                    fs::perm_options::remove);
    Kiln k(Archive({entry}));
    k.Options.OverwriteMode = c.mode;
    k.Options.ReplaceReadOnly = c.replaceReadOnly;
    k.Open();
    IgnoreFailures(k);
    Extract(k);
    // A kept file, read-only or not, does not count as a failure.
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(ReadBytes(target), c.replaced ? "new program" : "old program")
        << static_cast<int>(c.mode) << " ro=" << c.readOnly;
    if (c.replaced) {
      // A replaced read-only target must not keep its read-only attribute.
      EXPECT_EQ(os::GetFileAttributes(target) & os::faReadOnly, 0u);
    }
    // Owner write is given back before the folder is removed.
    fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
    fs::remove_all(Out());
  }
}

TEST_F(ZipExtract, AttributesFromTheEntry) {
  // ro.txt's attribute 0x21 must give a read-only file, and rw.txt's default 0x20 a writable one.
  Kiln k(Archive({{.name = "ro.txt", .data = "r", .externalAttr = 0x21}, {.name = "rw.txt", .data = "w"}}));
  k.Open();
  Extract(k);
  EXPECT_NE(os::GetFileAttributes(Out() + "/ro.txt") & os::faReadOnly, 0u);
  EXPECT_EQ(os::GetFileAttributes(Out() + "/rw.txt") & os::faReadOnly, 0u);
  fs::remove_all(Out());
  // With SetAttributes off, the same entry is extracted writable.
  k.Options.SetAttributes = false;
  Extract(k);
  EXPECT_EQ(os::GetFileAttributes(Out() + "/ro.txt") & os::faReadOnly, 0u);
}

TEST_F(ZipExtract, FlushesOnlyOnRemovableDrives) {
  // Floppy drive letters always count as removable; the temporary folder is
  // on a fixed disk (or in memory), where FlushBuffers makes no flush.
  EXPECT_TRUE(ZKIsRemovableDrive("A:\\setup\\a.dll"));
  EXPECT_TRUE(ZKIsRemovableDrive("b:\\a.dll"));
  EXPECT_FALSE(ZKIsRemovableDrive(dir / "a.dll"));
  // The path need not exist: these folders have not been created.
  EXPECT_FALSE(ZKIsRemovableDrive(Out() + "/not/yet/there.dll"));
}

TEST_F(ZipExtract, EventsConfirmRenameAndCancel) {
  const std::string big(3'000'000, 'b');
  const std::vector<CraftEntry> entries = {{.name = "skip.txt", .data = "s"},
                                           {.name = "sub/rename.txt", .data = "r"},
                                           {.name = "big.bin", .data = big, .method = 0},
                                           {.name = "after.txt", .data = "a"}};
  Kiln k(Archive(entries));
  std::vector<std::string> events;
  // skip.txt is not confirmed, so it gets neither progress events nor a file.
  k.OnConfirmProcessFile = [&](const std::string& name, bool& confirm) { confirm = name != "skip.txt"; };
  k.OnExtractFile = [&](std::string& name, uint32_t& attr, const TZKDirItem&) {
    // Names reach OnExtractFile with backslashes. The changed name decides where the file is
    // written, so it lands at sub/renamed.txt.
    if (name == "sub\\rename.txt") name = "sub\\renamed.txt";
  };
  k.OnFileProgress = [&](const std::string& name, double percent, TZKProgressPhase phase, bool& cancel) {
    if (phase == TZKProgressPhase::ppProcess) events.push_back(name + " " + std::to_string(int(percent)));
    // Cancelling once the percent passes 50 stops big.bin at its 69 step. Per the checks below,
    // the partial file is deleted and after.txt is never reached.
    if (name == "big.bin" && phase == TZKProgressPhase::ppProcess && percent > 50) cancel = true;
  };
  double lastOverall = -1;
  k.OnOverallProgress = [&](double percent, TZKProgressPhase, bool&) { lastOverall = percent; };
  k.Open();
  Extract(k);
  EXPECT_FALSE(fs::exists(Out() + "/skip.txt"));
  EXPECT_EQ(ReadBytes(Out() + "/sub/renamed.txt"), "r");
  EXPECT_FALSE(fs::exists(Out() + "/big.bin"));    // cancelled: the partial file is deleted
  EXPECT_FALSE(fs::exists(Out() + "/after.txt"));  // and the loop ended
  // Overall progress still ends at 100 after a cancel.
  EXPECT_EQ(lastOverall, 100);
  // Only ppProcess events are recorded, with the percent cut to an integer. big.bin reports 34 and
  // then 69, where the cancel takes effect.
  EXPECT_EQ(events, (std::vector<std::string>{"sub\\rename.txt 100", "big.bin 34", "big.bin 69"}));
}

TEST_F(ZipExtract, AHandlerMayMoveTheBaseFolderBetweenEntries) {
  Kiln k(Archive({{.name = "a.txt", .data = "a"}, {.name = "b.txt", .data = "b"}, {.name = "c/d.txt", .data = "d"}}));
  k.OnConfirmProcessFile = [&](const std::string& name, bool&) {
    // Changing BaseDir in the confirm handler for b.txt applies to b.txt itself and to every later
    // entry, as the moved/ folder in the tree shows.
    if (name == "b.txt") k.BaseDir = Out() + "/moved\\";
  };
  k.Open();
  Extract(k);
  EXPECT_EQ(ListTree(Out()), (std::vector<test::TreeItem>{{"a.txt", "a"},
                                                         {"moved/", ""},
                                                         {"moved/b.txt", "b"},
                                                         {"moved/c/", ""},
                                                         {"moved/c/d.txt", "d"}}));
}

TEST_F(ZipExtract, OneExtractionAtATimeInTheProcess) {
  std::vector<CraftEntry> entries;
  // Twenty entries of 20,000 bytes give each extraction enough events for the two threads to
  // interleave.
  for (int i = 0; i < 20; ++i) entries.push_back({.name = "f" + std::to_string(i), .data = std::string(20'000, 'x')});
  WriteBytes(dir / "l.zip", BuildZip(entries));
  std::atomic<int> inside{0};
  std::atomic<int> overlap{0};
  auto run = [&](const std::string& out) {
    Kiln k(dir / "l.zip");
    k.OnOverallProgress = [&](double, TZKProgressPhase phase, bool&) {
      // inside counts the running extractions. A ppStart seen while another extraction is running
      // counts as an overlap.
      if (phase == TZKProgressPhase::ppStart && inside++ != 0) ++overlap;
      if (phase == TZKProgressPhase::ppEnd) --inside;
    };
    // Yielding on each file event gives the other thread chances to start while this one is
    // inside.
    k.OnFileProgress = [&](const std::string&, double, TZKProgressPhase, bool&) { std::this_thread::yield(); };
    k.Open();
    k.BaseDir = out;
    k.ExtractByMask("*.*", 10431, "");
  };
  std::thread a(run, dir / "o1");
  std::thread b(run, dir / "o2");
  a.join();
  b.join();
  EXPECT_EQ(overlap, 0);
  // Both runs must still produce the same complete tree.
  EXPECT_EQ(ListTree(dir / "o1"), ListTree(dir / "o2"));
}

}  // namespace
}  // namespace duz
