// ziptool run as a child process on archives made by the real zip tool:
// its listing against zipinfo and unzip, its extraction against unzip, and
// its exit status for every kind of outcome.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "support/temp_dir.h"
#include "zip_fixture.h"

namespace duz {
namespace {

namespace fs = std::filesystem;
using test::ListTree;
using test::ReadBytes;
using test::Shell;
using test::ToolRun;
using test::WriteBytes;

class ZipTool : public ::testing::Test {
 protected:
  void SetUp() override {
    test::RequireTools({"zip", "unzip", "zipinfo"});
    src = dir / "src";
    fs::create_directories(src + "/bin");
    fs::create_directories(src + "/docs");
    WriteBytes(src + "/bin/a.dll", "MZ fake dll");
    std::string text;
    for (int i = 0; text.size() < 300'000; ++i) text += "line " + std::to_string(i) + " of the readme\n";
    WriteBytes(src + "/readme.txt", text);
    WriteBytes(src + "/empty.dat", "");
  }

  ToolRun Tool(const std::vector<std::string>& args) { return test::RunZiptool(args, dir.str()); }

  // Archive of src made by zip in src; extra zip arguments before the names.
  std::string Zip(const std::string& name, const std::string& options, const std::string& files = "-r .") {
    const std::string archive = dir / name;
    EXPECT_EQ(Shell("cd " + src + " && zip -q " + options + " " + archive + " " + files), 0);
    return archive;
  }
  // The same through a pipe: CRC and sizes go to data descriptors.
  std::string ZipPiped(const std::string& name, const std::string& options) {
    const std::string archive = dir / name;
    EXPECT_EQ(Shell("cd " + src + " && zip -q " + options + " -r - . > " + archive), 0);
    return archive;
  }

  test::TempDir dir;
  std::string src;
};

TEST_F(ZipTool, ListMatchesZipinfoAndUnzip) {
  // -X: no extra time fields, so zipinfo shows the DOS date-time itself.
  const std::string archive = Zip("l.zip", "-X -P tulvasp");
  ASSERT_EQ(Shell("cd " + src + " && zip -q -X -0 " + archive + " empty.dat"), 0);  // re-added unencrypted, stored

  // zipinfo -T -l: perms version os size type csize method yyyymmdd.hhmmss name
  std::map<std::string, std::string> expected;
  std::istringstream info(test::ShellOutput("zipinfo -T -l " + archive));
  for (std::string line; std::getline(info, line);) {
    std::istringstream f(line);
    std::string perms, version, os, size, type, csize, method, stamp, name;
    if (!(f >> perms >> version >> os >> size >> type >> csize >> method >> stamp >> name)) continue;
    if (stamp.size() != 15 || stamp[8] != '.') continue;
    const std::string when = stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2) + " " +
                             stamp.substr(9, 2) + ":" + stamp.substr(11, 2) + ":" + stamp.substr(13, 2);
    const bool encrypted = std::isupper(static_cast<unsigned char>(type[0]));
    expected[name] = size + "\t" + csize + "\t" + (method == "stor" ? "0" : "8") + "\tCRC\t" +
                     (encrypted ? "1" : "0") + "\t" + when;
  }
  // unzip -v: length method size cmpr date time crc name
  std::istringstream verbose(test::ShellOutput("unzip -v " + archive));
  for (std::string line; std::getline(verbose, line);) {
    std::istringstream f(line);
    std::string length, method, size, ratio, date, time, crc, name;
    if (!(f >> length >> method >> size >> ratio >> date >> time >> crc >> name) || !expected.count(name)) continue;
    auto& e = expected[name];
    e.replace(e.find("CRC"), 3, crc);
  }
  ASSERT_EQ(expected.size(), 5u);  // bin/, bin/a.dll, docs/, readme.txt, empty.dat

  const ToolRun r = Tool({"list", archive});
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.err, "");
  std::map<std::string, std::string> got;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    const auto tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    got[line.substr(0, tab)] = line.substr(tab + 1);
  }
  EXPECT_EQ(got, expected);
}

TEST_F(ZipTool, ExtractsWhatUnzipExtracts) {
  struct Case {
    std::string name;
    std::string options;
    bool piped;  // data descriptors: the password is checked against the time
  };
  const std::vector<Case> cases = {
      {"deflated", "-P tulvasp", false},
      {"stored", "-0 -P tulvasp", false},
      {"piped", "-P tulvasp", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string archive = c.piped ? ZipPiped(c.name + ".zip", c.options) : Zip(c.name + ".zip", c.options);
    const std::string ref = dir / (c.name + "-ref"), out = dir / (c.name + "-out");
    ASSERT_EQ(Shell("unzip -q -P tulvasp " + archive + " -d " + ref), 0);
    const ToolRun r = Tool({"extract", "--password", "tulvasp", archive, out});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ListTree(out), ListTree(ref));
  }
}

TEST_F(ZipTool, SkippedAndFailedEntriesSetExitStatusOne) {
  // Encrypted entries plus one added without a password.
  const std::string mixed = Zip("mixed.zip", "-P tulvasp", "bin/a.dll readme.txt");
  ASSERT_EQ(Shell("cd " + src + " && zip -q " + mixed + " empty.dat"), 0);
  {
    const ToolRun r = Tool({"extract", "--password", "wrong", mixed, dir / "wrong"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("wrong password for \"bin\\a.dll\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("wrong password for \"readme.txt\""), std::string::npos) << r.err;
    EXPECT_EQ(ListTree(dir / "wrong"), (std::vector<test::TreeItem>{{"bin/", ""}, {"empty.dat", ""}}));
  }
  {
    // No password: the prompt gets the empty one, then is cancelled.
    const ToolRun r = Tool({"extract", mixed, dir / "none"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(fs::exists(dir / "none/empty.dat"));
    EXPECT_FALSE(fs::exists(dir / "none/readme.txt"));
  }
  {
    // A stored entry with one data byte changed fails its CRC check; the
    // failure is ignored and the next entry still comes out.
    const std::string archive = Zip("crc.zip", "-0", "bin/a.dll readme.txt");
    std::string bytes = ReadBytes(archive);
    const auto pos = bytes.find("MZ fake dll");
    ASSERT_NE(pos, std::string::npos);
    bytes[pos] = 'X';
    WriteBytes(archive, bytes);
    const ToolRun r = Tool({"extract", archive, dir / "crc"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("Archiver: Invalid size or check sum of file or unsupported compression format - "
                         "Native error: 00008. File processing error: CRC-32 "),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir / "crc/bin/a.dll"));
    EXPECT_EQ(ReadBytes(dir / "crc/readme.txt"), ReadBytes(src + "/readme.txt"));
  }
  {
    // A name leaving the destination is refused; nothing lands outside it.
    WriteBytes(dir / "evil.zip", test::BuildZip({{.name = "../evil.txt", .data = "evil"}, {.name = "ok.txt", .data = "ok"}}));
    const ToolRun r = Tool({"extract", dir / "evil.zip", dir / "evil/out"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("..\\evil.txt"), std::string::npos) << r.err;
    EXPECT_EQ(ListTree(dir / "evil"), (std::vector<test::TreeItem>{{"out/", ""}, {"out/ok.txt", "ok"}}));
  }
}

TEST_F(ZipTool, ArchivesThatCannotBeReadAndBadUsage) {
  WriteBytes(dir / "junk.zip", std::string(5000, 'x'));
  struct Case {
    std::vector<std::string> args;
    int rc;
    std::string err;  // part of stderr
  };
  const std::vector<Case> cases = {
      {{"list", dir / "missing.zip"}, 1, "File \"" + (dir / "missing.zip") + "\" not found"},
      {{"extract", dir / "missing.zip", dir / "x"}, 1, "not found"},
      {{"list", dir / "junk.zip"}, 1, "Archiver: Invalid archive file. - Native error: 00035"},
      {{"extract", dir / "junk.zip", dir / "x"}, 1, "Invalid archive file."},
      {{}, 2, "usage:"},
      {{"explode", "a.zip"}, 2, "usage:"},
      {{"list"}, 2, "usage:"},
      {{"list", "a.zip", "b.zip"}, 2, "usage:"},
      {{"extract", "a.zip"}, 2, "usage:"},
      {{"extract", "a.zip", "d", "e"}, 2, "usage:"},
      {{"extract", "a.zip", "d", "--password"}, 2, "usage:"},
      {{"extract", "--force", "a.zip", "d"}, 2, "usage:"},
  };
  for (const Case& c : cases) {
    const ToolRun r = Tool(c.args);
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(r.rc, c.rc) << shown;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << shown << ": " << r.err;
    EXPECT_EQ(r.out, "") << shown;
  }
  // Reading never creates the archive it was asked for.
  EXPECT_FALSE(fs::exists(dir / "missing.zip"));
}

}  // namespace
}  // namespace duz
