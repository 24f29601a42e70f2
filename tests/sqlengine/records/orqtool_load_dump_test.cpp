// orqtool load and dump as child processes: a description loaded and dumped again
// gives the same values, and bad descriptions fail with exit 1.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace duz {
namespace {

int RunTool(const std::string& args, std::string* out = nullptr, const std::string& outFile = "") {
  const std::string tool = std::string(DUZ_BIN_DIR) + "/orqtool";
  std::string cmd = tool + " " + args + (outFile.empty() ? " > /dev/null" : " > " + outFile) + " 2>/dev/null";
  int rc = std::system(cmd.c_str());
  if (out && !outFile.empty()) {
    std::ifstream in(outFile);
    std::stringstream s;
    s << in.rdbuf();
    *out = s.str();
  }
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Whitespace removed, so the dump compares with a compact expectation.
std::string Compact(const std::string& s) {
  std::string out;
  bool quoted = false;
  for (char c : s) {
    if (c == '"') quoted = !quoted;
    if (quoted || (c != ' ' && c != '\n')) out += c;
  }
  return out;
}

TEST(OrqtoolLoadDump, RoundTrip) {
  test::TempDir dir;
  const std::string db = dir / "d.fdb", description = dir / "s.json", out = dir / "out.json";
  ASSERT_EQ(RunTool("create " + db + " --password pw --page-size 4096"), 0);
  WriteText(description,
            R"({"tables":[{"name":"T","fields":[{"name":"ID","type":"AUTOINC"},{"name":"Nom","type":"VARCHAR","size":8},)"
            R"({"name":"D","type":"DATE"},{"name":"X","type":"EXTENDED"},{"name":"L","type":"BOOL"},{"name":"T","type":"TIME"},)"
            R"({"name":"V","type":"VARBYTES","size":2}],"indexes":[],)"
            R"("rows":[[null,"Espèce","1899-12-30",1.25,true,"12:00:00.000",{"base64":"/w=="}],[5,null,null,null,null,null,null]]}]})");
  ASSERT_EQ(RunTool("load " + db + " --password pw --spec " + description), 0);
  std::string dumped;
  ASSERT_EQ(RunTool("dump " + db + " --password pw --table t", &dumped, out), 0);
  const std::string rows = Compact(dumped).substr(Compact(dumped).find("\"rows\""));
  EXPECT_EQ(rows, R"("rows":[[1,"Espèce","1899-12-30",1.25,true,"12:00:00.000",{"base64":"/wA="}],)"
                  R"([5,null,null,null,null,null,null]]}]})")
      << "VARBYTES(2) reads back its two bytes";
  EXPECT_EQ(RunTool("check " + db + " --password pw"), 0);
}

TEST(OrqtoolLoadDump, BadInput) {
  test::TempDir dir;
  const std::string db = dir / "d.fdb", description = dir / "s.json";
  ASSERT_EQ(RunTool("create " + db), 0);
  struct Case {
    const char* description;
    const char* why;
  };
  const Case cases[] = {
      {R"({"tables":[{"name":"A","fields":[{"name":"F","type":"NUMBERZ"}]}]})", "unknown type"},
      {R"({"tables":[{"name":"B","fields":[{"name":"F","type":"DATE"}],"rows":[["31/02/2020"]]}]})", "bad date"},
      {R"({"tables":[{"name":"C","fields":[{"name":"F","type":"INTEGER"}],"rows":[[1,2]]}]})", "row length"},
      {R"({"tables":[{"name":"D","fields":[{"name":"F","type":"VARCHAR","size":5000}]}]})", "record too large"},
      {R"({"tables":[)", "broken JSON"},
  };
  for (const Case& c : cases) {
    WriteText(description, c.description);
    EXPECT_EQ(RunTool("load " + db + " --spec " + description), 1) << c.why;
  }
  EXPECT_EQ(RunTool("load " + db), 2) << "--spec missing";
  EXPECT_EQ(RunTool("dump " + db + " --table nothere"), 1);
}

}  // namespace
}  // namespace duz
