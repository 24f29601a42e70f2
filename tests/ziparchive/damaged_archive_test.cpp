// ziptool on archives that real-world tools read although they are damaged
// or unusual, each compared with what unzip extracts from the same file:
// nothing may be missing or added, what was read past is reported, and an
// entry that cannot be extracted is refused with its cause.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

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

class DamagedArchive : public ::testing::Test {
 protected:
  void SetUp() override { test::RequireTools({"zip", "unzip", "7z", "python3"}); }

  // Runs a Python script with zipfile imported and A naming the archive.
  std::string Python(const std::string& name, const std::string& body) {
    const std::string archive = dir / name;
    WriteBytes(dir / "make.py", "import io, struct, zipfile\nA = '" + archive + "'\n" + body);
    EXPECT_EQ(Shell("python3 " + (dir / "make.py")), 0) << body;
    return archive;
  }

  // Extracts archive with unzip (into ref) and ziptool (into out) and
  // compares the trees; reference, when given, is extracted by unzip
  // instead (an archive unzip cannot read at all).
  ToolRun ExtractLikeUnzip(const std::string& archive, const std::string& reference = {},
                           const std::string& outputs = {}) {
    const std::string ref = (outputs.empty() ? dir.str() : outputs) + "/ref";
    const std::string out = (outputs.empty() ? dir.str() : outputs) + "/out";
    fs::remove_all(ref);
    fs::remove_all(out);
    Shell("unzip -q -o " + (reference.empty() ? archive : reference) + " -d " + ref);
    const ToolRun r = test::RunZiptool({"extract", archive, out}, dir.str());
    const auto expected = ListTree(ref);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(ListTree(out), expected);
    return r;
  }

  test::TempDir dir;
};

TEST_F(DamagedArchive, ExtractsWhatUnzipExtractsAndReportsTheDamage) {
  fs::create_directories(dir / "src/docs");
  WriteBytes(dir / "src/empty.txt", "");
  WriteBytes(dir / "src/docs/a.txt", "alpha");
  const std::string appended = dir / "appended.zip";
  ASSERT_EQ(Shell("cd " + (dir / "src") + " && zip -q -r " + appended + " ."), 0);
  WriteBytes(appended, ReadBytes(appended) + "sixteen bytes..!");

  const std::string nested = Python("nested.zip",
                                    "b = io.BytesIO()\n"
                                    "with zipfile.ZipFile(b, 'w') as i:\n"
                                    "  i.writestr('inner1.txt', 'one'); i.writestr('inner2.txt', 'two')\n"
                                    "with zipfile.ZipFile(A, 'w', zipfile.ZIP_STORED) as z:\n"
                                    "  z.writestr('inner.zip', b.getvalue()); z.writestr('outer.txt', 'outer')\n"
                                    "open(A, 'ab').write(b'trailing')\n");

  // Empty entries whose attributes carry the directory bit but whose names
  // do not end with "/": files for unzip. (unzip skips an MS-DOS entry with
  // the volume bit as a volume label, so 0xFF is made on Unix.)
  const std::string attributes = Python("attributes.zip",
                                        "with zipfile.ZipFile(A, 'w') as z:\n"
                                        "  i = zipfile.ZipInfo('ff.dat'); i.create_system = 3; i.external_attr = 0xFF\n"
                                        "  z.writestr(i, b'')\n"
                                        "  i = zipfile.ZipInfo('dir-bit.dat'); i.create_system = 0; i.external_attr = 0x10\n"
                                        "  z.writestr(i, b'')\n"
                                        "  i = zipfile.ZipInfo('folder/'); i.create_system = 0; i.external_attr = 0x10\n"
                                        "  z.writestr(i, b'')\n");

  const std::string undercounted = Python("undercounted.zip",
                                          "with zipfile.ZipFile(A, 'w') as z:\n"
                                          "  for n in ('a.txt', 'b.txt', 'c.txt'): z.writestr(n, n * 3)\n"
                                          "d = bytearray(open(A, 'rb').read()); e = d.rfind(b'PK\\x05\\x06')\n"
                                          "d[e + 8:e + 12] = struct.pack('<HH', 2, 2); open(A, 'wb').write(d)\n");

  struct Case {
    std::string archive;
    std::string warning;  // expected after "archive damaged: ", "" for none
  };
  const Case cases[] = {
      {appended, "16 bytes follow the end of the archive"},
      {nested, "8 bytes follow the end of the archive"},
      {attributes, ""},
      {undercounted, "the end record counts 2 entries, the central directory holds 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    const ToolRun r = ExtractLikeUnzip(c.archive);
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.err, c.warning.empty() ? "" : "ziptool: archive damaged: " + c.warning + "\n");
    const ToolRun list = test::RunZiptool({"list", c.archive}, dir.str());
    EXPECT_EQ(list.rc, 0);
    EXPECT_EQ(list.err, r.err);
  }
}

// Without an end record the entries are rebuilt from the local headers: an
// empty file stays a file, and an archive stored inside another does not
// add its entries. unzip cannot read such a file; the reference is what it
// extracts from the archive before it was cut.
TEST_F(DamagedArchive, RecoveryNeitherDropsNorAddsEntries) {
  const std::string whole = Python("whole.zip",
                                   "b = io.BytesIO()\n"
                                   "with zipfile.ZipFile(b, 'w') as i:\n"
                                   "  i.writestr('inner1.txt', 'one'); i.writestr('inner2.txt', 'two')\n"
                                   "with zipfile.ZipFile(A, 'w', zipfile.ZIP_STORED) as z:\n"
                                   "  z.writestr('inner.zip', b.getvalue()); z.writestr('empty.txt', '')\n"
                                   "  z.writestr('docs/', ''); z.writestr('docs/a.txt', 'alpha' * 100)\n");
  const std::string bytes = ReadBytes(whole);
  const size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
  ASSERT_NE(end, std::string::npos);
  const uint32_t directory = static_cast<uint8_t>(bytes[end + 16]) | static_cast<uint8_t>(bytes[end + 17]) << 8 |
                             static_cast<uint8_t>(bytes[end + 18]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[end + 19])) << 24;
  const std::string cut = dir / "cut.zip";
  WriteBytes(cut, bytes.substr(0, directory));
  const ToolRun r = ExtractLikeUnzip(cut, whole);
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.err,
            "ziptool: archive damaged: no end of central directory record was found; the entries were rebuilt from "
            "the local headers\n");
}

// Without a Zip64 record the end record's 16-bit count wraps: 70,000
// entries are counted as 4,464. The directory holds them all. Most files are
// empty and the trees live in memory when the system has a memory file
// system: writing 140,000 files to a busy disk takes minutes.
TEST_F(DamagedArchive, MoreThan65535EntriesWithoutZip64) {
  std::vector<test::CraftEntry> entries;
  for (int i = 0; i < 70'000; ++i)
    entries.push_back({.name = "d" + std::to_string(i % 2) + "/F" + std::to_string(i) + ".txt",
                       .data = i % 997 == 0 ? std::to_string(i) : std::string(),
                       .method = 0});
  const std::string archive = dir / "many.zip";
  WriteBytes(archive, test::BuildZip(entries));
  const std::string bytes = ReadBytes(archive);
  ASSERT_EQ(bytes.substr(bytes.size() - 12, 2), std::string("\x70\x11", 2));  // 70,000 mod 65,536
  std::optional<test::TempDir> memory;
  if (fs::is_directory("/dev/shm")) memory.emplace("/dev/shm");
  const ToolRun r = ExtractLikeUnzip(archive, {}, memory ? memory->str() : dir.str());
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

TEST_F(DamagedArchive, RefusalsNameTheirCause) {
  WriteBytes(dir / "big.txt", std::string(100'000, 'b'));
  WriteBytes(dir / "small.txt", "small");
  const std::string aes = dir / "aes.zip";
  ASSERT_EQ(Shell("cd " + dir.str() + " && 7z a -bd -tzip -mem=AES256 -ptulvasp " + aes + " small.txt"), 0);
  const std::string bzip2 = Python("bzip2.zip",
                                   "with zipfile.ZipFile(A, 'w', zipfile.ZIP_BZIP2) as z: z.writestr('b.txt', 'bbb')\n");
  const std::string names = dir / "names.zip";
  WriteBytes(names, test::BuildZip({{.name = "c:evil.txt", .data = "x"}, {.name = "", .data = "y"}}));
  const std::string large = dir / "large.zip";
  ASSERT_EQ(Shell("cd " + dir.str() + " && zip -q " + large + " big.txt small.txt"), 0);
  const std::string largeOut = dir / "large-out";

  struct Case {
    std::string archive;
    std::vector<std::string> causes;  // each on stderr
    std::string prefix{};             // shell text before ziptool
  };
  const Case cases[] = {
      {aes, {"Native error: 00008. File processing error: AES encryption is not supported"}},
      {bzip2, {"Native error: 00008. File processing error: compression method 12 (bzip2) is not supported"}},
      {names,
       {"Entry \"c:evil.txt\" is refused - Native error:    57. File processing error: it holds \":\", which a "
        "Windows file name cannot hold (drive letter or stream name)",
        "Entry \"\" is refused - Native error:    57. File processing error: the name is empty"}},
      // A file size limit: the write fails with the system's text, not a
      // guess about the disk.
      {large, {"File processing error: File too large"}, "trap '' XFSZ; ulimit -f 64; "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    const ToolRun r = test::RunZiptool({"extract", c.archive, dir / "out"}, dir.str(), c.prefix);
    EXPECT_EQ(r.rc, 1);
    for (const auto& cause : c.causes) EXPECT_NE(r.err.find(cause), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("possibly disk is full"), std::string::npos) << r.err;
  }
  // The small file after the failed one still comes out.
  EXPECT_EQ(ReadBytes(dir / "out/small.txt"), "small");
  EXPECT_FALSE(fs::exists(dir / "out/big.txt"));
}

}  // namespace
}  // namespace duz
