/*
 * Tests the platform file functions, which take Windows-style paths (backslashes, any letter case)
 * and resolve them on a case-sensitive Unix file system. Each test works in its own temporary
 * directory. Files are set up with std streams and checked with std::filesystem, so the platform
 * layer is used only for the call under test. ChildProcess supplies a second process where a file
 * must be held open by another process.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "child_process.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/path.h"
#include "support/temp_dir.h"

namespace duz::os {
namespace {

namespace fs = std::filesystem;

void Touch(const std::string& path, const std::string& text = "x") { std::ofstream(path, std::ios::binary) << text; }
std::string Content(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FileOpsTest : public ::testing::Test {
 protected:
  // Joins the temporary directory and a Windows-style relative path with a backslash, so every
  // call goes through separator and case resolution.
  std::string In(const std::string& windowsRelative) const { return dir_.str() + "\\" + windowsRelative; }
  test::TempDir dir_;
};

TEST_F(FileOpsTest, ExistenceAndFolders) {
  Touch(dir_ / "Quorvel.EXE");
  EXPECT_TRUE(FileExists(In("quorvel.exe")));
  EXPECT_FALSE(DirectoryExists(In("quorvel.exe")));
  EXPECT_FALSE(FileExists(In("missing")));
  EXPECT_FALSE(FileExists(dir_.str()));
  EXPECT_TRUE(DirectoryExists(dir_.str()));

  // CreateDir makes one level only and fails on an existing name, whatever its case.
  // ForceDirectories makes every missing level and succeeds on an existing path, but fails when
  // the path passes through a file.
  EXPECT_FALSE(CreateDir(In("A\\B")));  // one level only
  EXPECT_TRUE(CreateDir(In("A")));
  EXPECT_FALSE(CreateDir(In("a")));  // exists already, in another case
  EXPECT_TRUE(CreateDir(In("a\\B\\")));
  EXPECT_TRUE(DirectoryExists(dir_ / "A/B"));
  EXPECT_TRUE(ForceDirectories(In("a\\b\\C\\D")));
  EXPECT_TRUE(DirectoryExists(dir_ / "A/B/C/D"));
  EXPECT_TRUE(ForceDirectories(In("A\\B")));  // already there
  EXPECT_FALSE(ForceDirectories(In("Quorvel.exe\\sub")));
  // RemoveDir refuses a directory that is not empty and removes only the last level of the path it
  // is given.
  EXPECT_FALSE(RemoveDir(In("A")));  // not empty
  EXPECT_TRUE(RemoveDir(In("a\\b\\c\\d")));
  EXPECT_FALSE(DirectoryExists(dir_ / "A/B/C/D"));
}

TEST_F(FileOpsTest, DeleteRefusesReadOnlyAndOpenFiles) {
  Touch(dir_ / "f");
  ::chmod((dir_ / "f").c_str(), 0444);
  EXPECT_FALSE(DeleteFile(In("F")));
  EXPECT_TRUE(SetFileAttributes(In("f"), 0));
  {
    File open = File::Open(dir_ / "f", FileAccess::Read, FileShare::DenyNone, FileCreate::OpenExisting);
    EXPECT_FALSE(DeleteFile(In("F")));
  }
  {
    // An open handle in another process also blocks both delete and rename. The block ends when
    // the child is destroyed.
    test::ChildProcess child;
    ASSERT_EQ(child.Call("open " + (dir_ / "f") + " r none"), "ok");
    EXPECT_FALSE(DeleteFile(In("F")));
    EXPECT_FALSE(RenameFile(In("f"), In("g")));
  }
  EXPECT_TRUE(DeleteFile(In("F")));
  EXPECT_FALSE(fs::exists(dir_ / "f"));
  // Deleting an absent file fails, and DeleteFile does not remove directories.
  EXPECT_FALSE(DeleteFile(In("F")));
  fs::create_directory(dir_ / "d");
  EXPECT_FALSE(DeleteFile(In("d")));
}

TEST_F(FileOpsTest, RenameNeverReplaces) {
  Touch(dir_ / "Quorvel.exe", "exe");
  Touch(dir_ / "other", "other");
  // RenameFile never overwrites an existing target, even one whose name differs only in case.
  EXPECT_FALSE(RenameFile(In("quorvel.exe"), In("OTHER")));
  EXPECT_TRUE(RenameFile(In("quorvel.exe"), In("Quorvel.bak.EXE")));
  EXPECT_TRUE(fs::exists(dir_ / "Quorvel.bak.EXE"));
  EXPECT_FALSE(fs::exists(dir_ / "Quorvel.exe"));
  // A change of letter case alone renames.
  EXPECT_TRUE(RenameFile(In("Quorvel.bak.EXE"), In("quorvel.bak.exe")));
  EXPECT_TRUE(fs::exists(dir_ / "quorvel.bak.exe"));
  EXPECT_FALSE(fs::exists(dir_ / "Quorvel.bak.EXE"));
  EXPECT_FALSE(RenameFile(In("missing"), In("new")));
  {
    File open = File::Open(dir_ / "other", FileAccess::Read, FileShare::DenyNone, FileCreate::OpenExisting);
    // A file held open by this process cannot be renamed until it is closed.
    EXPECT_FALSE(RenameFile(In("other"), In("moved")));
  }
  EXPECT_TRUE(RenameFile(In("other"), In("moved")));
}

TEST_F(FileOpsTest, ReplaceTakesThePlaceOfAnExistingFile) {
  Touch(dir_ / "db.tmp", "new");
  Touch(dir_ / "DB", "old");
  {
    // ReplaceFile is refused while either the target or the source is open, and the old content
    // stays in place.
    File open = File::Open(dir_ / "DB", FileAccess::Read, FileShare::DenyNone, FileCreate::OpenExisting);
    EXPECT_FALSE(ReplaceFile(In("db.tmp"), In("db")));
  }
  {
    File open = File::Open(dir_ / "db.tmp", FileAccess::Read, FileShare::DenyNone, FileCreate::OpenExisting);
    EXPECT_FALSE(ReplaceFile(In("db.tmp"), In("db")));
  }
  EXPECT_EQ(Content(dir_ / "DB"), "old");
  EXPECT_TRUE(ReplaceFile(In("db.tmp"), In("db")));
  EXPECT_EQ(Content(dir_ / "DB"), "new");
  EXPECT_FALSE(fs::exists(dir_ / "db.tmp"));
  // Without a file to replace it is a plain rename.
  Touch(dir_ / "a", "a");
  EXPECT_TRUE(ReplaceFile(In("a"), In("b")));
  EXPECT_EQ(Content(dir_ / "b"), "a");
  EXPECT_FALSE(ReplaceFile(In("missing"), In("b")));
}

TEST_F(FileOpsTest, CopyKeepsTimeAndReadOnlyBit) {
  Touch(dir_ / "src", "payload");
  // The time is in seconds since the Unix epoch; the copy must keep it.
  ASSERT_TRUE(SetFileLastWriteTime(In("SRC"), 1000000000));
  EXPECT_TRUE(CopyFile(In("SRC"), In("dst"), true));
  EXPECT_EQ(GetFileSize(In("dst")), 7u);
  EXPECT_EQ(GetFileLastWriteTime(In("dst")), std::time_t{1000000000});
  // The third argument refuses an existing target when true and overwrites it when false; the size
  // then becomes 8, the length of "changed!".
  EXPECT_FALSE(CopyFile(In("src"), In("DST"), true));
  Touch(dir_ / "src", "changed!");
  EXPECT_TRUE(CopyFile(In("src"), In("DST"), false));
  EXPECT_EQ(GetFileSize(In("dst")), 8u);
  SetFileAttributes(In("dst"), faReadOnly);
  EXPECT_FALSE(CopyFile(In("src"), In("dst"), false));  // a read-only target is not replaced
  EXPECT_FALSE(CopyFile(In("missing"), In("x"), false));
  EXPECT_FALSE(fs::exists(dir_ / "x"));
}

TEST_F(FileOpsTest, AttributesMapToTheWindowsBits) {
  Touch(dir_ / "plain");
  Touch(dir_ / "ro");
  ::chmod((dir_ / "ro").c_str(), 0444);
  Touch(dir_ / ".hidden");
  fs::create_directory(dir_ / "Dir");
  fs::create_directory(dir_ / ".hdir");
  // A regular file always has faArchive and a directory never does. A leading dot means hidden,
  // and a missing path gives kInvalidFileAttributes. /dev/null, a device, reports faSysFile.
  struct Case {
    const char* name;
    uint32_t attr;
  } cases[] = {
      {"PLAIN", faArchive},
      {"ro", faArchive | faReadOnly},
      {".HIDDEN", faArchive | faHidden},
      {"dir", faDirectory},
      {"dir\\", faDirectory},
      {".hdir", faDirectory | faHidden},
      {"missing", kInvalidFileAttributes},
  };
  for (const auto& c : cases) EXPECT_EQ(GetFileAttributes(In(c.name)), c.attr) << c.name;
  EXPECT_EQ(GetFileAttributes("/dev/null"), faSysFile);

  EXPECT_TRUE(SetFileAttributes(In("plain"), faReadOnly | faHidden | faArchive));
  // Of the bits set, only read-only has an effect; it removes every write bit, as the stat check
  // below confirms.
  EXPECT_EQ(GetFileAttributes(In("plain")), faArchive | faReadOnly);  // only read-only has an effect
  struct stat st;
  ASSERT_EQ(::stat((dir_ / "plain").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);  // no one may write
  EXPECT_TRUE(SetFileAttributes(In("plain"), faArchive));
  EXPECT_EQ(GetFileAttributes(In("plain")), faArchive);
  EXPECT_FALSE(SetFileAttributes(In("missing"), 0));
}

TEST_F(FileOpsTest, SizeAndTimes) {
  Touch(dir_ / "f", "12345");
  EXPECT_EQ(GetFileSize(In("F")), 5u);
  // A missing path and a directory both give no size.
  EXPECT_EQ(GetFileSize(In("missing")), std::nullopt);
  EXPECT_EQ(GetFileSize(dir_.str()), std::nullopt);
  EXPECT_TRUE(SetFileLastWriteTime(In("F"), 1262304000));  // 2010-01-01 00:00:00 UTC
  EXPECT_EQ(GetFileLastWriteTime(In("f")), std::time_t{1262304000});
  EXPECT_EQ(GetFileLastWriteTime(In("missing")), std::nullopt);
  EXPECT_FALSE(SetFileLastWriteTime(In("missing"), 0));
}

TEST_F(FileOpsTest, DriveTypeAndFreeSpace) {
  DriveType t = GetDriveType(dir_.str());
  // The temporary directory may be on a local disk, a tmpfs or a network mount, so any of the
  // three is accepted.
  EXPECT_TRUE(t == DriveType::Fixed || t == DriveType::RamDisk || t == DriveType::Remote) << static_cast<int>(t);
  EXPECT_EQ(GetDriveType(In("not\\yet\\there.txt")), t);  // a file to be created: its folder's drive
  std::ifstream mounts("/proc/mounts");
  std::string dev, mountPoint, type, rest;
  // Each /proc/mounts line starts with device, mount point and type. /dev/shm is checked only
  // where it is mounted as tmpfs.
  while (mounts >> dev >> mountPoint >> type && std::getline(mounts, rest))
    if (mountPoint == "/dev/shm" && type == "tmpfs") {
      EXPECT_EQ(GetDriveType("/dev/shm"), DriveType::RamDisk);
    }
  auto free = DiskFree(dir_.str());
  ASSERT_TRUE(free.has_value());
  EXPECT_GT(*free, 0u);
  // DiskFree also answers for a path whose folders do not exist yet.
  EXPECT_TRUE(DiskFree(In("not\\yet")).has_value());
}

TEST_F(FileOpsTest, TemporaryFolderAndNames) {
  const char* old = getenv("TMPDIR");
  // The value is copied before setenv, which may invalidate getenv's pointer. TMPDIR is restored
  // only if it was set before.
  std::string saved = old ? old : "";
  setenv("TMPDIR", "/var/tmp", 1);
  // TempFolder returns TMPDIR with a trailing slash, and /tmp/ when TMPDIR is unset.
  EXPECT_EQ(TempFolder(), "/var/tmp/");
  unsetenv("TMPDIR");
  EXPECT_EQ(TempFolder(), "/tmp/");
  if (old) setenv("TMPDIR", saved.c_str(), 1);

  // The folder may be given with or without a trailing separator. Each call creates an empty file
  // named with the prefix and a .tmp extension and returns its path with slashes; two calls give
  // two different names.
  std::string a = UniqueTempFileName(dir_.str(), "ORQ");
  std::string b = UniqueTempFileName(dir_.str() + "\\", "ORQ");
  EXPECT_NE(a, b);
  for (const auto& p : {a, b}) {
    EXPECT_EQ(ExtractFilePath(p), dir_.str() + "/");
    EXPECT_EQ(ExtractFileName(p).rfind("ORQ", 0), 0u);
    EXPECT_EQ(ExtractFileExt(p), ".tmp");
    EXPECT_EQ(GetFileSize(p), 0u);
  }
  // A folder that does not exist makes the call throw instead of returning a name.
  EXPECT_THROW(UniqueTempFileName(In("missing"), "x"), EOSError);
}

}  // namespace
}  // namespace duz::os
