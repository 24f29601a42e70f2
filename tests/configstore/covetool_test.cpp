// The covetool command line: create from a JSON description, stamp the first
// record, dump as JSON, and the exit codes of failures and bad usage.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "store_fixture.h"

namespace duz::cove {
namespace {

using namespace test;

struct ToolRun {
  int code;
  std::string out;
};

ToolRun Tool(const std::string& args, const std::string& dir) {
  std::string outFile = dir + "/out.txt";
  std::string cmd = std::string(DUZ_BIN_DIR) + "/covetool " + args + " > " + outFile + " 2>&1";
  int rc = std::system(cmd.c_str());
  std::ifstream in(outFile);
  std::stringstream ss;
  ss << in.rdbuf();
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ss.str()};
}

const char kStoreJson[] = R"js({"options":{"encrypt":true,"encryptAlgorithm":"Gost","encryptMode":2,"compress":true,
 "compressAlgorithm":"ZLIB"},"password":"qerix",
 "tables":[{"name":"Config","fields":[{"name":"Product_Name","type":"ftString","size":30},
   {"name":"Version","type":"ftString","size":10},{"name":"Build","type":"ftString","size":20},
   {"name":"Count","type":"ftSmallint"},{"name":"On","type":"ftBoolean"},{"name":"When","type":"ftDateTime"},
   {"name":"Memo","type":"ftMemo"},{"name":"Raw","type":"ftBlob"}],
  "indexes":[{"name":"Pk","fields":["Product_Name"],"options":["primary"]}],
  "records":[{"Product_Name":"Quorvel","Version":"5.6","Build":"(Build 3)","Count":-4,"On":true,
    "When":"2019-12-31T23:59:58.500","Memo":"Espèce","Raw":{"base64":"AP8B"}},
   {"Product_Name":"Autre","Version":"1.0"}]},
  {"name":"Empty","fields":[{"name":"A","type":"ftInteger"}]}]})js";

TEST(CovetoolTest, CreateSetAndDumpRoundTrip) {
  ::duz::test::TempDir dir;
  std::ofstream(dir / "tables.json") << kStoreJson;
  ASSERT_EQ(Tool("create " + (dir / "s.fnc") + " --spec " + (dir / "tables.json"), dir.str()).code, 0);
  // The file is an ordinary store, version "2.0".
  auto f = ReadFileBytes(dir / "s.fnc");
  EXPECT_EQ(TextAt(f, 7, 5), "2.0");
  // The first record in primary-key order is "Autre": that one is stamped.
  ToolRun set = Tool("set " + (dir / "s.fnc") + " --password qerix --table CONFIG Version=5.7 'Build=(Build 1)' Count=9",
                 dir.str());
  ASSERT_EQ(set.code, 0) << set.out;
  ToolRun dump = Tool("dump " + (dir / "s.fnc") + " --password qerix", dir.str());
  ASSERT_EQ(dump.code, 0) << dump.out;
  for (const char* expected :
       {"\"Product_Name\": \"Quorvel\"", "\"Version\": \"5.6\"", "\"Count\": -4", "\"On\": true",
        "\"When\": \"2019-12-31T23:59:58.500\"", "\"Memo\": \"Espèce\"", "\"base64\": \"AP8B\"",
        "\"Product_Name\": \"Autre\"", "\"Version\": \"5.7\"", "\"Build\": \"(Build 1)\"", "\"Count\": 9",
        "\"type\": \"ftDateTime\"", "\"options\": [\n            \"primary\""})
    EXPECT_NE(dump.out.find(expected), std::string::npos) << expected << "\n" << dump.out;
  // Physical order: Quorvel was written first.
  EXPECT_LT(dump.out.find("Quorvel"), dump.out.find("Autre"));
  // An empty table gets its first record from set.
  ASSERT_EQ(Tool("set " + (dir / "s.fnc") + " --password qerix --table Empty A=3", dir.str()).code, 0);
  EXPECT_NE(Tool("dump " + (dir / "s.fnc") + " --password qerix", dir.str()).out.find("\"A\": 3"), std::string::npos);
}

// The records part of a dump, whitespace outside strings removed.
std::string Records(const std::string& dump) {
  std::string out;
  bool quoted = false;
  for (size_t i = dump.find("\"records\""); i < dump.size(); ++i) {
    const char c = dump[i];
    if (c == '"' && dump[i - 1] != '\\') quoted = !quoted;
    if (quoted || (c != ' ' && c != '\n')) out += c;
  }
  return out;
}

// A memo is dumped as text only when its bytes are text of the code page; a
// formatted memo holding undefined bytes and NUL, or a memo given such bytes
// as text, comes out as base64 and loads back unchanged.
TEST(CovetoolTest, MemosThatAreNotCodePageTextDumpAsBase64) {
  ::duz::test::TempDir dir;
  // "{\rtf1 " 81 8D 8F 90 9D 00 FF 00 "}", then "café " 81 given as text.
  std::ofstream(dir / "memos.json") << R"js({"tables":[{"name":"M","fields":[{"name":"N","type":"ftInteger"},
   {"name":"Notes","type":"ftMemo"},{"name":"Rtf","type":"ftFmtMemo"}],
   "records":[{"N":1,"Notes":"Espèce","Rtf":{"base64":"e1xydGYxIIGNj5CdAP8AfQ=="}},
    {"N":2,"Notes":"café \u0081","Rtf":"{\\rtf1 plain}"}]}]})js";
  ASSERT_EQ(Tool("create " + (dir / "m.fnc") + " --spec " + (dir / "memos.json"), dir.str()).code, 0);
  ToolRun dump = Tool("dump " + (dir / "m.fnc"), dir.str());
  ASSERT_EQ(dump.code, 0) << dump.out;
  const std::string expected =
      R"js("records":[{"N":1,"Notes":"Espèce","Rtf":{"base64":"e1xydGYxIIGNj5CdAP8AfQ=="}},)js"
      R"js({"N":2,"Notes":{"base64":"Y2Fm6SCB"},"Rtf":"{\\rtf1 plain}"}]}]})js";
  EXPECT_EQ(Records(dump.out), expected) << dump.out;
  std::ofstream(dir / "dump.json") << dump.out;
  ASSERT_EQ(Tool("create " + (dir / "again.fnc") + " --spec " + (dir / "dump.json"), dir.str()).code, 0);
  EXPECT_EQ(Records(Tool("dump " + (dir / "again.fnc"), dir.str()).out), expected);
}

TEST(CovetoolTest, FailuresAndBadUsage) {
  ::duz::test::TempDir dir;
  std::ofstream(dir / "tables.json") << kStoreJson;
  std::ofstream(dir / "bad.json") << "{\"tables\": [";
  const std::string s = dir / "s.fnc";
  ASSERT_EQ(Tool("create " + s + " --spec " + (dir / "tables.json"), dir.str()).code, 0);
  struct Case {
    std::string args;
    int code;
    const char* message;
  } cases[] = {
      {"dump " + s + " --password wrong", 1, "Access denied"},
      {"dump " + s, 1, "Access denied"},
      {"set " + s + " --password qerix --table Nope A=1", 1, "Table 'Nope' not found"},
      {"set " + s + " --password qerix --table Config Nope=1", 1, "Field 'Nope' not found"},
      {"set " + s + " --password qerix --table Config Count=x", 1, "'x' is not a valid integer value"},
      {"dump " + (dir / "missing.fnc"), 1, "Cannot open file"},
      {"create " + (dir / "t.fnc") + " --spec " + (dir / "bad.json"), 2, "JSON error"},
      {"set " + s + " --table Config A=1", 2, "usage"},
      {"frobnicate " + s, 2, "usage"},
      {"", 2, "usage"},
  };
  for (const Case& c : cases) {
    ToolRun r = Tool(c.args, dir.str());
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
  }
}

}  // namespace
}  // namespace duz::cove
