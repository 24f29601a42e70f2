// The fault seam of the file layer: which call fails, how, and what it
// leaves in the file.
#include "platform/file_faults.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "platform/error.h"
#include "platform/file.h"
#include "support/temp_dir.h"

namespace duz::os {
namespace {

// Reads in binary, so the zero bytes left by failed writes stay in the string.
std::string Content(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

File Create(const std::string& path) {
  return File::Open(path, FileAccess::ReadWrite, FileShare::DenyNone, FileCreate::CreateAlways);
}

// Three writes of 8 bytes each at 0, 8, 16 into data.db, one fault armed:
// the errno of every call and the bytes the file ends with.
TEST(FileFaults, WritesFailAsArmed) {
  struct Case {
    const char* name;
    FileFault fault;
    std::vector<int> errors;  // per write, 0 = succeeded
    std::string content;
  };
  const std::string a = "AAAAAAAA", b = "BBBBBBBB", c = "CCCCCCCC";
  // The count picks the matching call that fails: 2 means the second write, so bytes 8 to 15 stay
  // zero while the third write extends the file to 24 bytes. The name patterns "DATA.DB" and
  // "d?ta.*" match data.db too. A short write keeps half of its 8 bytes unless a length is given,
  // as in the 3-byte case. After DiskFull, every later write also fails, so the file ends after
  // "BBBB" at 12 bytes. A count of 0 only counts calls.
  const Case cases[] = {
      {"second write fails", {FileOp::Write, "data.db", 2, FaultKind::Fail}, {0, EIO, 0}, a + std::string(8, '\0') + c},
      {"own errno", {FileOp::Write, "*.db", 1, FaultKind::Fail, EROFS}, {EROFS, 0, 0}, std::string(8, '\0') + b + c},
      {"short write keeps the first half",
       {FileOp::Write, "DATA.DB", 2, FaultKind::Short},
       {0, EIO, 0},
       a + "BBBB" + std::string(4, '\0') + c},
      {"short write of three bytes",
       {FileOp::Write, "*", 3, FaultKind::Short, EIO, 3},
       {0, 0, EIO},
       a + b + "CCC"},
      {"disk full stays full", {FileOp::Write, "d?ta.*", 2, FaultKind::DiskFull}, {0, ENOSPC, ENOSPC}, a + "BBBB"},
      {"persistent failure", {FileOp::Write, "*", 2, FaultKind::Fail, EIO, 0, true}, {0, EIO, EIO}, a},
      {"other file name", {FileOp::Write, "other.db", 1, FaultKind::Fail}, {0, 0, 0}, a + b + c},
      {"flush only", {FileOp::Flush, "*", 1, FaultKind::Fail}, {0, 0, 0}, a + b + c},
      {"count only", {FileOp::Write, "*", 0, FaultKind::Fail}, {0, 0, 0}, a + b + c},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    test::TempDir dir;
    const std::string path = dir / "data.db";
    File f = Create(path);
    // Armed after Create, so the create call is not counted against the write faults.
    ScopedFileFaults faults(t.fault);
    const std::string parts[] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
      int error = 0;
      try {
        // When no fault applies, the whole 8 bytes must be reported written.
        EXPECT_EQ(f.WriteAt(8 * i, parts[i].data(), 8), 8u);
      } catch (const EOSError& e) {
        error = e.Code();
      }
      EXPECT_EQ(error, t.errors[i]) << "write " << i;
    }
    f.Close();
    EXPECT_EQ(Content(path), t.content);
  }
}

TEST(FileFaults, CountsMatchingCallsAndFailures) {
  test::TempDir dir;
  File data = Create(dir / "x.fdb");
  File other = Create(dir / "x.log");
  // Calls and Failures take the position of a fault in this list. The .log fault with count 2
  // fails the second and third writes: 3 calls and 2 failures.
  ScopedFileFaults faults({{FileOp::Write, "*.fdb", 0}, {FileOp::Write, "*.log", 2, FaultKind::DiskFull}});
  for (int i = 0; i < 3; ++i) {
    data.WriteAt(i, "x", 1);
    try {
      other.WriteAt(i, "y", 1);
    } catch (const EOSError&) {
    }
  }
  EXPECT_EQ(faults.Calls(0), 3);
  EXPECT_EQ(faults.Failures(0), 0);
  EXPECT_EQ(faults.Calls(1), 3);
  EXPECT_EQ(faults.Failures(1), 2);
}

TEST(FileFaults, CreateSetSizeFlushAndRename) {
  test::TempDir dir;
  const std::string path = dir / "f.bin";
  {
    // A failed create must leave no file behind.
    ScopedFileFaults faults(FileFault{FileOp::Create, "f.bin", 1, FaultKind::Fail, ENOSPC});
    try {
      Create(path);
      ADD_FAILURE() << "created";
    } catch (const EOSError& e) {
      EXPECT_EQ(e.Code(), ENOSPC);
    }
    EXPECT_FALSE(FileExists(path));
    // Opening an existing file is no create.
    std::ofstream(dir / "g.bin") << "g";
    EXPECT_NO_THROW(File::Open(dir / "g.bin", FileAccess::ReadWrite, FileShare::DenyNone, FileCreate::OpenExisting));
  }
  File f = Create(path);
  f.WriteAt(0, "abcdef", 6);
  {
    // With count 1 only the first SetSize and the first Flush fail. The failed SetSize leaves the
    // size at 6.
    ScopedFileFaults faults({{FileOp::SetSize, "*", 1}, {FileOp::Flush, "*", 1}});
    EXPECT_THROW(f.SetSize(2), EOSError);
    EXPECT_EQ(f.Size(), 6u);
    EXPECT_THROW(f.Flush(), EOSError);
    EXPECT_NO_THROW(f.Flush());  // only the first
  }
  f.Close();
  {
    // The rename fault matches on the source name f.bin, so replacing a file under another name is
    // not affected.
    ScopedFileFaults faults(FileFault{FileOp::Rename, "f.bin", 1});
    EXPECT_FALSE(RenameFile(path, dir / "h.bin"));
    EXPECT_TRUE(FileExists(path));
    std::ofstream(dir / "r.bin") << "r";
    EXPECT_TRUE(ReplaceFile(dir / "r.bin", dir / "g.bin"));  // another name
  }
  // Once the scope has ended, the faults are disarmed and the same rename succeeds.
  EXPECT_TRUE(RenameFile(path, dir / "h.bin"));
}

TEST(FileFaults, OneSetArmedAtATime) {
  // Arming a second set while one is armed throws std::logic_error.
  ScopedFileFaults first(FileFault{});
  EXPECT_THROW(ScopedFileFaults second(FileFault{}), std::logic_error);
}

}  // namespace
}  // namespace duz::os
