// orqtool run as a child process: create, info and check on files of every
// cipher and several page sizes, on damaged files, and with bad usage.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "sqlengine/table/disk_table.h"
#include "sqlengine/storage/disk_database_data.h"
#include "sqlengine/storage/records/field_type_catalogue.h"
#include "sqlengine/storage/free_space_map.h"
#include "storage_fixture.h"
#include "support/temp_dir.h"

// Runs the orqtool binary as a child process with its stdout and stderr sent to files in the temp
// directory, then checks its exit code and text. Orqtool spawns one run and collects the results,
// and AddTables opens the file directly so that info and check have tables to report. The tests
// cover create, info and check across ciphers and page sizes, usage and failure errors with exit
// codes 1 and 2, and what check reports on a healthy file with one spot damaged. `environ` is
// passed so the child gets the test's environment.
extern char** environ;

namespace duz {
namespace {

// `exit` stays -1 when the spawn fails or the child did not end through a normal exit, for example
// when a signal killed it.
struct ToolResult {
  int exit = -1;
  std::string out, err;
};

// Reads the whole file as raw bytes, with no newline translation.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// `args` is taken by value so the tool path can be put first as argv[0]. The argv pointers point
// into these strings, so `args` must not change until the spawn returns.
ToolResult Orqtool(const test::TempDir& dir, std::vector<std::string> args) {
  const std::string tool = std::string(DUZ_BIN_DIR) + "/orqtool";
  const std::string out = dir / "tool.out", err = dir / "tool.err";
  args.insert(args.begin(), tool);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptors 1 and 2 are opened and truncated in the child only, so each result holds just that
  // run's output.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  ToolResult r;
  if (posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The exit status is read only after a normal exit; a child ended by a signal reports -1.
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  r.out = Slurp(out);
  r.err = Slurp(err);
  return r;
}

// Empty tables of two fields.
void AddTables(const std::string& path, const TORQPassword& pw, const std::vector<std::string>& names) {
  // Each table gets an INTEGER "Id" and a VARCHAR(20) "Note" whose default is "none".
  TORQDiskDatabaseData db;
  db.OpenDatabase(path, pw, false, false, false);
  for (const auto& n : names) {
    TORQTableMetadata m;
    m.Fields.Add("Id", SQLNameToAdvancedType("INTEGER"));
    m.Fields.Add("Note", SQLNameToAdvancedType("VARCHAR"), 20).Default.SetAsString("none");
    TORQDiskTable::Create(db, n, m);
  }
}

TEST(Orqtool, CreateInfoCheckForEveryCipherAndPageSize) {
  struct Case {
    int cipher;  // -1: no password
    int pageSize, pagesPerExtent, connections;
  };
  // Ciphers 0 to 7 at 4096-byte pages, with no password as the -1 case, plus page sizes that are
  // not powers of two (600, 777, 16224) and smaller connection counts.
  const Case cases[] = {
      {-1, 4096, 8, 500}, {0, 4096, 8, 500},  {1, 4096, 8, 500},   {2, 4096, 8, 500},   {3, 4096, 8, 500},
      {4, 4096, 8, 500},  {5, 4096, 8, 500},  {6, 4096, 8, 500},   {7, 4096, 8, 500},   {-1, 16224, 64, 500},
      {3, 16224, 64, 20}, {0, 1024, 4, 300},  {-1, 600, 3, 200},   {6, 777, 5, 100},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE("cipher " + std::to_string(c.cipher) + ", page size " + std::to_string(c.pageSize));
    const std::string path = dir / "db.fdb";
    std::vector<std::string> args = {"create", path, "--page-size", std::to_string(c.pageSize), "--pages-per-extent",
                                     std::to_string(c.pagesPerExtent), "--max-connections",
                                     std::to_string(c.connections)};
    TORQPassword pw;
    if (c.cipher >= 0) {
      pw = {"Secret pass", static_cast<uint8_t>(c.cipher)};
      args.insert(args.end(), {"--password", pw.Password, "--cipher", std::to_string(c.cipher)});
    }
    ToolResult created = Orqtool(dir, args);
    ASSERT_EQ(created.exit, 0) << created.err;
    const auto bytes = test::ReadAll(path);
    // A new file is a 380-byte header plus six pages. For 4096 that is 380 + 24576 = 24956 bytes,
    // and the header stores the page size as 16 bits at offset 26.
    EXPECT_EQ(bytes.size(), 380u + 6u * c.pageSize);
    EXPECT_EQ(test::U16(bytes, 26), c.pageSize);
    // The literal is split because `c` is a hex digit and would otherwise extend the `\xE2`
    // escape. info prints this one-byte name as the two UTF-8 bytes C3 A2.
    AddTables(path, pw, {"Clients", "T\xE2" "che"});

    // info and check both get the password but never --cipher, which info rejects as an unknown
    // option.
    std::vector<std::string> open = {path};
    if (c.cipher >= 0) open.insert(open.end(), {"--password", pw.Password});
    std::vector<std::string> info = {"info"};
    info.insert(info.end(), open.begin(), open.end());
    ToolResult r = Orqtool(dir, info);
    ASSERT_EQ(r.exit, 0) << r.err;
    // The trailing comma in each pattern makes the whole number match, so 600 cannot match as the
    // start of 6000.
    EXPECT_NE(r.out.find("\"pageSize\":" + std::to_string(c.pageSize) + ","), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"pagesPerExtent\":" + std::to_string(c.pagesPerExtent) + ","), std::string::npos);
    EXPECT_NE(r.out.find("\"maxConnections\":" + std::to_string(c.connections) + ","), std::string::npos);
    EXPECT_NE(r.out.find("\"formatVersion\":7.61"), std::string::npos);
    EXPECT_NE(r.out.find("\"tables\":[\"Clients\",\"T\xC3\xA2" "che\"]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.cipher >= 0 ? "\"cipherId\":" + std::to_string(c.cipher) + "," : "\"cipherId\":null"),
              std::string::npos);
    EXPECT_NE(r.out.find("\"needsRepair\":false"), std::string::npos);

    std::vector<std::string> check = {"check"};
    check.insert(check.end(), open.begin(), open.end());
    r = Orqtool(dir, check);
    EXPECT_EQ(r.exit, 0) << r.out << r.err;
  }
}

TEST(Orqtool, FailuresAndBadUsage) {
  test::TempDir dir;
  const std::string path = dir / "db.fdb";
  // This file is encrypted, so a check given no password fails in the same way as a wrong
  // password.
  ASSERT_EQ(Orqtool(dir, {"create", path, "--password", "right", "--cipher", "4"}).exit, 0);
  struct Case {
    std::vector<std::string> args;
    int exit;
    const char* err;
  };
  // Exit 2 marks bad usage rejected by argument parsing. Exit 1 marks a failure from opening or
  // creating the file. A page size of 40 passes parsing and fails only in create.
  const Case cases[] = {
      {{"info", path, "--password", "wrong"}, 1, "incorrect password"},
      {{"check", path}, 1, "incorrect password"},
      {{"info", dir / "missing.fdb"}, 1, "Cannot open file"},
      {{"create", ""}, 1, "Cannot create file with blank FileName"},
      {{}, 2, "usage"},
      {{"frobnicate", path}, 2, "unknown command"},
      {{"info"}, 2, "one database file"},
      {{"info", path, path}, 2, "one database file"},
      {{"info", path, "--cipher", "1"}, 2, "unknown option"},
      {{"info", path, "--password"}, 2, "needs a value"},
      {{"create", path, "--password", "x", "--cipher", "8"}, 2, "--cipher"},
      {{"create", path, "--cipher", "1"}, 2, "--cipher needs --password"},
      {{"create", path, "--page-size", "70000"}, 2, "--page-size"},
      {{"create", path, "--page-size", "12x"}, 2, "--page-size"},
      {{"create", path, "--max-connections", "0"}, 2, "--max-connections"},
      {{"create", path, "--page-size", "40"}, 1, "Invalid database format"},
  };
  for (const Case& c : cases) {
    std::string joined;
    // The arguments joined with spaces become the trace text, and the empty-argument case gives an
    // empty trace.
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    ToolResult r = Orqtool(dir, c.args);
    EXPECT_EQ(r.exit, c.exit);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

// A healthy file with one table, damaged in one place per case.
TEST(Orqtool, CheckReportsDamage) {
  test::TempDir dir;
  const std::string path = dir / "db.fdb";
  const int ps = 1024;
  TORQPassword pw;
  ASSERT_EQ(Orqtool(dir, {"create", path, "--page-size", "1024", "--max-connections", "4"}).exit, 0);
  AddTables(path, pw, {"T"});
  TORQTableListEntry t;
  {
    TORQDiskDatabaseData db;
    // `t` is read inside a block so the database is closed before the file's bytes are read and
    // rewritten.
    db.OpenDatabase(path, pw, true, false, true);
    t = db.FindTable("T");
  }
  // Each case damages its own copy of this image, so only one fault is present per check.
  const auto healthy = test::ReadAll(path);
  ASSERT_EQ(Orqtool(dir, {"check", path}).exit, 0);
  // Byte offset of page n after the 380-byte header, for example page(4) = 380 + 4 * 1024 = 4476.
  auto page = [&](int32_t n) { return 380u + static_cast<size_t>(n) * ps; };
  const TORQFreeSpaceMap map(ps, 8);
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* expected;
  };
  const Case cases[] = {
      {"commit cut short", [](auto& b) { b[42] = 1; }, "state byte is 1"},
      {"highest page", [](auto& b) { b[34] = 2; }, "Highest page in use is 2 in the header"},
      {"file too short", [&](auto& b) { b.resize(b.size() - ps); }, "File size"},
      {"directory page marked free", [&](auto& b) { b[page(0) + 40] &= ~4; }, "Page 2 of system directory is marked free"},
      {"extent pair wrong", [&](auto& b) { b[page(1) + 40] ^= 2; }, "Extent 0: EAM says"},
      {"metadata chain into the directory",
       [&](auto& b) {
         // Points the metadata page's chain link, at offset 10, to page 2, which belongs to the
         // system directory.
         test::WriteI32(b, page(t.MetadataStart) + 10, 2);
       },
       "table 'T' metadata"},
      {"locks file size",
       [&](auto& b) { test::WriteI32(b, page(t.LocksStart) + 41, 40); }, "table 'T' locks file holds 40 bytes instead of 48"},
      {"most-updated file cut loose",  // the table list entry names the metadata start instead
       [&](auto& b) { test::WriteI32(b, page(4) + 40 + 10 + 256 + 8, t.MetadataStart); },
       "(TableMostUpdated Page) belongs to no internal file"},
  };
  // The map is built with this page size and 8 pages per extent; this checks that it does not
  // count the metadata start page as one of its own.
  ASSERT_FALSE(map.IsMapPage(t.MetadataStart));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = healthy;
    c.damage(bytes);
    test::WriteAll(path, bytes);
    ToolResult r = Orqtool(dir, {"check", path});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out << r.err;
  }
  // Encrypted pages are decrypted and their checksums compared.
  ASSERT_EQ(Orqtool(dir, {"create", path, "--password", "pw", "--cipher", "5"}).exit, 0);
  pw.Password = "pw";
  pw.CipherId = 5;
  AddTables(path, pw, {"T"});
  {
    TORQDiskDatabaseData db;
    db.OpenDatabase(path, pw, true, false, true);
    t = db.FindTable("T");
  }
  auto bytes = test::ReadAll(path);
  // This file was created without --page-size, so its pages are 4096 bytes. Flipping one byte at
  // offset 60 of the metadata page makes the checksum fail after decryption.
  bytes[380 + static_cast<size_t>(t.MetadataStart) * 4096 + 60] ^= 0x55;
  test::WriteAll(path, bytes);
  ToolResult r = Orqtool(dir, {"check", path, "--password", "pw"});
  EXPECT_EQ(r.exit, 1);
  // The report names the damaged page by its number.
  EXPECT_NE(r.out.find("table 'T' metadata: Decrypt page error. Check CRC failed. PageNo: " +
                       std::to_string(t.MetadataStart)),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace duz
