// Disk faults while a package is extracted: the failing entry is reported
// with its cause, leaves no partial file, and a file it was to replace stays
// as it was; the other entries are extracted; a retry after a passing fault
// extracts the entry whole.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/file_faults.h"
#include "support/temp_dir.h"
#include "zip_fixture.h"
#include "ziparchive/zk_messages.h"

namespace duz {
namespace {

namespace fs = std::filesystem;
using os::FaultKind;
using os::FileFault;
using os::FileOp;
using os::ScopedFileFaults;
using test::Kiln;
using test::ListTree;
using test::TreeItem;

// One call of OnProcessFileFailure: the entry name, the error code and the cause text. The
// defaulted == lets EXPECT_EQ compare whole lists.
struct Failure {
  std::string name;
  int code;
  std::string cause;
  bool operator==(const Failure&) const = default;
};

TEST(ExtractFaults, AFailingEntryLeavesNoPartialFileAndKeepsTheOldOne) {
  test::TempDir dir;
  const std::string src = dir / "src", out = dir / "out", archive = dir / "p.zip";
  fs::create_directories(src);
  std::string big;
  // Appends numbered lines until b.txt holds at least 400,000 bytes.
  for (int i = 0; big.size() < 400'000; ++i) big += "line " + std::to_string(i) + "\n";
  test::WriteBytes(src + "/a.txt", "first");
  test::WriteBytes(src + "/b.txt", big);
  test::WriteBytes(src + "/c.txt", "last");
  test::RequireTools({"zip"});
  ASSERT_EQ(test::Shell("cd " + src + " && zip -q " + archive + " a.txt b.txt c.txt"), 0);

  const std::vector<TreeItem> all = {{"a.txt", "first"}, {"b.txt", big}, {"c.txt", "last"}};
  const std::vector<TreeItem> withoutB = {{"a.txt", "first"}, {"c.txt", "last"}};
  const std::vector<TreeItem> oldB = {{"a.txt", "first"}, {"b.txt", "old b"}, {"c.txt", "last"}};
  // The expected cause is the system text for the injected errno.
  const std::string io = std::strerror(EIO);
  struct Case {
    const char* name;
    bool existing;  // out/b.txt is there before
    FileFault fault;
    TZKAction action;
    std::vector<Failure> failures;
    std::vector<TreeItem> tree;
  };
  // When out/b.txt already exists, the faults target files matching ~zk*. The tree still holding
  // "old b" shows that a failed replacement leaves the old file as it was. DiskFull cases expect
  // an empty cause. A retry still records one failure but ends with the full tree, and an abort
  // stops before c.txt.
  const Case cases[] = {
      {"write fails", false, {FileOp::Write, "b.txt", 1, FaultKind::Fail, EIO}, TZKAction::fxaIgnore,
       {{"b.txt", zk::kInvalidCheckSum, io}}, withoutB},
      {"disk full", false, {FileOp::Write, "b.txt", 1, FaultKind::DiskFull}, TZKAction::fxaIgnore,
       {{"b.txt", zk::kInvalidCheckSum, ""}}, withoutB},
      {"not created", false, {FileOp::Create, "b.txt", 1, FaultKind::Fail, ENOSPC}, TZKAction::fxaIgnore,
       {{"b.txt", zk::kCannotCreateFile, std::strerror(ENOSPC)}}, withoutB},
      {"retried", false, {FileOp::Write, "b.txt", 1, FaultKind::Short, EIO}, TZKAction::fxaRetry,
       {{"b.txt", zk::kInvalidCheckSum, io}}, all},
      {"replacing, disk full", true, {FileOp::Write, "~zk*", 1, FaultKind::DiskFull}, TZKAction::fxaIgnore,
       {{"b.txt", zk::kInvalidCheckSum, ""}}, oldB},
      {"replacing, aborted", true, {FileOp::Write, "~zk*", 1, FaultKind::Short, EIO}, TZKAction::fxaAbort,
       {{"b.txt", zk::kInvalidCheckSum, io}}, {{"a.txt", "first"}, {"b.txt", "old b"}}},
      {"replacing, rename refused", true, {FileOp::Rename, "~zk*", 1, FaultKind::Fail, EIO}, TZKAction::fxaIgnore,
       {{"b.txt", zk::kCannotCreateFile, io}}, oldB},
      {"replacing, retried", true, {FileOp::Write, "~zk*", 1, FaultKind::Fail, EIO}, TZKAction::fxaRetry,
       {{"b.txt", zk::kInvalidCheckSum, io}}, all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty out folder, so no earlier case's files leak into the tree
    // comparison.
    fs::remove_all(out);
    fs::create_directories(out);
    if (c.existing) test::WriteBytes(out + "/b.txt", "old b");
    Kiln k(archive);
    std::vector<Failure> failures;
    // Records each failure and answers with the case's action, which decides whether the entry is
    // retried, skipped or the extraction stops.
    k.OnProcessFileFailure = [&](const std::string& name, const EZKException& e, TZKAction& a) {
      failures.push_back({name, e.Code(), e.Cause()});
      a = c.action;
    };
    k.Open();
    {
      // The fault is armed only around the extraction; it is disarmed before Close.
      ScopedFileFaults armed(c.fault);
      k.BaseDir = out + "\\";
      k.ExtractByMask("*.*", 10431, "");
    }
    k.Close();
    // Exactly one failure per case: a retry that succeeds adds no second entry.
    EXPECT_EQ(failures, c.failures);
    EXPECT_EQ(ListTree(out), c.tree);
  }
}

}  // namespace
}  // namespace duz
