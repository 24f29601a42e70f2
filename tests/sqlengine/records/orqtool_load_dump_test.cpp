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

// Runs orqtool from DUZ_BIN_DIR through the shell and discards stderr. Stdout goes to outFile when
// one is given, else to /dev/null. The output is read back into out only when both out and outFile
// are set, so passing out alone leaves it untouched. Returns the tool's exit code, or -1 when the
// wait status shows the child did not exit normally, for example when a signal ended it.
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
  // On POSIX, std::system returns a wait status rather than the exit code, so the macros are
  // needed to get the exit code out of it.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Writes in binary mode so the UTF-8 bytes of a description reach the tool unchanged. The
// temporary stream flushes and closes at the end of the statement, before the tool runs.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Whitespace removed, so the dump compares with a compact expectation.
std::string Compact(const std::string& s) {
  std::string out;
  bool quoted = false;
  for (char c : s) {
    // The quote toggles the in-string state before the test below, so the quote itself is kept
    // either way and spaces inside string values survive: { "a b": 1 } becomes {"a b":1}.
    if (c == '"') quoted = !quoted;
    if (quoted || (c != ' ' && c != '\n')) out += c;
  }
  return out;
}

TEST(OrqtoolLoadDump, RoundTrip) {
  test::TempDir dir;
  const std::string db = dir / "d.fdb", description = dir / "s.json", out = dir / "out.json";
  // The file gets a password and 4096-byte pages, so every later load, dump and check must pass
  // the same password.
  ASSERT_EQ(RunTool("create " + db + " --password pw --page-size 4096"), 0);
  // ID is AUTOINC and given as null in the first row, VARBYTES is declared with size 2, and the
  // second row sets ID to 5 and every other field to NULL.
  WriteText(description,
            R"({"tables":[{"name":"T","fields":[{"name":"ID","type":"AUTOINC"},{"name":"Nom","type":"VARCHAR","size":8},)"
            R"({"name":"D","type":"DATE"},{"name":"X","type":"EXTENDED"},{"name":"L","type":"BOOL"},{"name":"T","type":"TIME"},)"
            R"({"name":"V","type":"VARBYTES","size":2}],"indexes":[],)"
            R"("rows":[[null,"Espèce","1899-12-30",1.25,true,"12:00:00.000",{"base64":"/w=="}],[5,null,null,null,null,null,null]]}]})");
  ASSERT_EQ(RunTool("load " + db + " --password pw --spec " + description), 0);
  std::string dumped;
  // The table was created as T but is asked for as t, so this exit code of 0 needs the dump's
  // table lookup to accept another letter case.
  ASSERT_EQ(RunTool("dump " + db + " --password pw --table t", &dumped, out), 0);
  // Everything before "rows" is cut off, which drops the fields and indexes so only row values are
  // compared. Compact is applied so that layout differences are ignored.
  const std::string rows = Compact(dumped).substr(Compact(dumped).find("\"rows\""));
  // The null AUTOINC becomes 1 while the explicit 5 is kept. Text, date, extended, boolean and
  // time come back as loaded, but the VARBYTES base64 differs from the one loaded.
  EXPECT_EQ(rows, R"("rows":[[1,"Espèce","1899-12-30",1.25,true,"12:00:00.000",{"base64":"/wA="}],)"
                  R"([5,null,null,null,null,null,null]]}]})")
      << "VARBYTES(2) reads back its two bytes";
  // A check exit code of 0 means the file is consistent after the load.
  EXPECT_EQ(RunTool("check " + db + " --password pw"), 0);
}

// Standard base64 with '=' padding, used to build expected strings from raw bytes. Each 3-byte
// group becomes a 24-bit value v, which is read out as four 6-bit indexes. Bytes pass through
// uint8_t so chars above 0x7F don't sign-extend into v.
std::string Base64(const std::string& d) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < d.size(); i += 3) {
    uint32_t v = uint32_t(uint8_t(d[i])) << 16;
    if (i + 1 < d.size()) v |= uint32_t(uint8_t(d[i + 1])) << 8;
    if (i + 2 < d.size()) v |= uint8_t(d[i + 2]);
    // k runs up to the count of bytes left in the group, at most 3. A last group of one byte gives
    // two characters and "==", and a group of two bytes gives three characters and "=".
    for (int k = 0; k < 4; ++k) out += k <= static_cast<int>(std::min<size_t>(d.size() - i, 3)) ? a[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

// One field of every SQL type, indexes of every option, small and large BLOBs
// and memos: loaded and dumped it gives back the same description, and the
// file checks clean. Dumped again into an encrypted file of another page
// size, it dumps the same.
TEST(OrqtoolLoadDump, EveryTypeIndexesAndBlobsRoundTrip) {
  std::string binary;
  // Multiplying by 7, an odd number, and wrapping to a char makes every byte value occur among the
  // 3000 bytes.
  for (int i = 0; i < 3000; ++i) binary += static_cast<char>(i * 7);
  std::string memo, wide;
  // Both memos repeat an accented character, so each holds non-ASCII text many times longer than a
  // 1024-byte page.
  for (int i = 0; i < 600; ++i) memo += "m\u00e9mo " + std::to_string(i) + " ";
  for (int i = 0; i < 400; ++i) wide += "\u00e0 " + std::to_string(i);
  std::string fields;
  // Each SQL type name is paired with the size written into its field, or 0 for types that take no
  // size.
  const std::pair<const char*, int> types[] = {
      {"AUTOINC", 0},  {"CHAR", 5},    {"STRING", 10},   {"WIDECHAR", 4}, {"WIDESTRING", 6}, {"SMALLINT", 0},
      {"SHORTINT", 0}, {"INTEGER", 0}, {"LARGEINT", 0},  {"WORD", 0},     {"BYTE", 0},       {"CARDINAL", 0},
      {"FLOAT", 0},    {"SINGLE", 0},  {"EXTENDED", 0},  {"LOGICAL", 0},  {"CURRENCY", 0},   {"DATE", 0},
      {"TIME", 0},     {"DATETIME", 0}, {"TIMESTAMP", 0}, {"BYTES", 3},   {"VARBYTES", 4},   {"BLOB", 0},
      {"GRAPHIC", 0},  {"MEMO", 0},    {"FORMATTEDMEMO", 0}, {"WIDEMEMO", 0}, {"GUID", 38},
  };
  // Builds one field F_<type> per entry, separated by commas, with size and a null default. This
  // is the form the dump writes back, which matters because the whole description is later
  // compared with the dump.
  for (const auto& [type, size] : types)
    fields += std::string(fields.empty() ? "" : ",") + R"({"name":"F_)" + type + R"(","type":")" + type +
              R"(","size":)" + std::to_string(size) + R"(,"default":null})";
  // The row must have one null for each field after F_AUTOINC, or the load fails on row length.
  const std::string nulls = ",null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,"
                            "null,null,null,null,null,null,null,null,null,null";
  // Row 1 holds a value of each type. Row 3 holds zeros, negatives, false, 0001-01-01 and
  // 9999-12-31. In row 3 the BLOB takes all 3000 bytes, GRAPHIC the first 40, and the memo and
  // wide memo the long texts, while FORMATTEDMEMO and GUID are NULL.
  const std::string description =
      R"({"tables":[{"name":"All","fields":[)" + fields +
      R"(],"indexes":[{"name":"PK","fields":["F_AUTOINC"],"primary":true,"unique":false,"descending":[],)"
      R"("caseInsensitive":[]},{"name":"ByText","fields":["F_STRING","F_INTEGER"],"primary":false,"unique":true,)"
      R"("descending":["F_INTEGER"],"caseInsensitive":["F_STRING"]},{"name":"ByDate","fields":["F_DATE"],)"
      R"("primary":false,"unique":false,"descending":[],"caseInsensitive":[]}],"rows":[)"
      R"([1,"ab","Élan","wç","wide",-3,-4,5,6,7,8,9,1.5,2.5,3.25,true,4.75,"2020-02-29","23:59:59.999",)"
      R"("1899-12-30T12:00:00.000","2001-01-01T00:00:00.001",{"base64":"AQID"},{"base64":"/wABAg=="},)"
      R"({"base64":"AAEC/w=="},{"base64":""},"mémo","fmt","wide mémo","{12345678-1234-1234-1234-123456789012}"],)"
      "[2" + nulls + "]," +
      R"([3,"ABC","élan","x","y",0,0,-5,-6,0,0,0,-1.5,0,0,false,0,"0001-01-01","00:00:00.000",)"
      R"("9999-12-31T23:59:59.999","1899-12-30T00:00:00.000",{"base64":"AAAA"},{"base64":"AAAAAA=="},)"
      R"({"base64":")" + Base64(binary) + R"("},{"base64":")" + Base64(binary.substr(0, 40)) + R"("},")" + memo +
      R"(",null,")" + wide + R"(",null]]}]})";
  test::TempDir dir;
  const std::string db = dir / "d.fdb", again = dir / "e.fdb", in = dir / "s.json", out = dir / "out.json";
  WriteText(in, description);
  // With 1024-byte pages, the large BLOB and both memos must span pages.
  ASSERT_EQ(RunTool("create " + db + " --page-size 1024"), 0);
  ASSERT_EQ(RunTool("load " + db + " --spec " + in), 0);
  std::string dumped;
  ASSERT_EQ(RunTool("dump " + db, &dumped, out), 0);
  // \u escapes of the description come back as UTF-8.
  std::string expected = Compact(description);
  // Each six-character escape is replaced with its two UTF-8 bytes, and the find repeats until
  // none is left. After this, description and dump may differ only in layout.
  for (auto [esc, utf8] : {std::pair{"\\u00c9", "\xC3\x89"}, {"\\u00e9", "\xC3\xA9"}, {"\\u00e7", "\xC3\xA7"},
                           {"\\u00e0", "\xC3\xA0"}})
    for (size_t at; (at = expected.find(esc)) != std::string::npos;) expected.replace(at, 6, utf8);
  // Equality needs the dump to write keys, field order, sizes and index options exactly as the
  // description does.
  EXPECT_EQ(Compact(dumped), expected);
  EXPECT_EQ(RunTool("check " + db), 0);

  // The second file has another page size, a password and cipher 2. The first file's dump output
  // serves as its load input.
  ASSERT_EQ(RunTool("create " + again + " --page-size 4096 --password pw --cipher 2"), 0);
  ASSERT_EQ(RunTool("load " + again + " --password pw --spec " + out), 0);
  std::string second;
  ASSERT_EQ(RunTool("dump " + again + " --password pw", &second, dir / "out2.json"), 0);
  // Compared without Compact: both dumps come from the same tool, so their text must match byte
  // for byte.
  EXPECT_EQ(second, dumped);
  EXPECT_EQ(RunTool("check " + again + " --password pw"), 0);
}

// A memo whose bytes are not text of the code page (a wide memo holding a
// character Windows-1252 lacks, an odd byte count, a formatted memo holding
// bytes the code page leaves undefined or NUL) is dumped as base64, so that
// loading the dump gives back the same bytes; memos may be loaded in either
// form.
TEST(OrqtoolLoadDump, MemosThatAreNotCodePageTextDumpAsBase64) {
  const std::string chinese("\x2D\x4E\x41\x00", 4);  // U+4E2D then 'A', UTF-16LE
  const std::string odd("\x41\x00\x42", 3);
  test::TempDir dir;
  const std::string db = dir / "d.fdb", in = dir / "s.json", out = dir / "out.json";
  // Row 1 gives the wide memo bytes that are not code-page text and gives the formatted memo plain
  // text as base64. Row 2 gives the odd-length wide memo and a text. Rows 3 and 4 give the
  // formatted memo bytes the code page leaves undefined, once as base64 and once as text.
  WriteText(in, R"({"tables":[{"name":"M","fields":[{"name":"W","type":"WIDEMEMO"},{"name":"F","type":"FORMATTEDMEMO"}],)"
                R"("rows":[[{"base64":")" + Base64(chinese) + R"("},{"base64":"bWVtbw=="}],)"
                R"([{"base64":")" + Base64(odd) + R"("},"texte"],)"
                // "{\rtf1 " 81 8D 8F 90 9D 00 FF 00 "}", and "café " 81 given as text
                R"([null,{"base64":"e1xydGYxIIGNj5CdAP8AfQ=="}],[null,"café \u0081"]]}]})");
  ASSERT_EQ(RunTool("create " + db), 0);
  ASSERT_EQ(RunTool("load " + db + " --spec " + in), 0);
  std::string dumped;
  ASSERT_EQ(RunTool("dump " + db, &dumped, out), 0);
  const std::string rows = Compact(dumped).substr(Compact(dumped).find("\"rows\""));
  // The base64 given in row 1 for the formatted memo comes back as the text "memo", because its
  // bytes are code-page text. Row 4's text comes back as base64 because it holds an undefined
  // byte.
  const std::string expected = R"("rows":[[{"base64":")" + Base64(chinese) + R"("},"memo"],[{"base64":")" +
                               Base64(odd) + R"("},"texte"],[null,{"base64":"e1xydGYxIIGNj5CdAP8AfQ=="}],)"
                               R"([null,{"base64":"Y2Fm6SCB"}]]}]})";
  EXPECT_EQ(rows, expected);
  // The dump loads into a new file that dumps the same.
  const std::string again = dir / "again.fdb", out2 = dir / "out2.json";
  ASSERT_EQ(RunTool("create " + again), 0);
  ASSERT_EQ(RunTool("load " + again + " --spec " + out), 0);
  // dumped is reused, and the new file's rows must equal the first dump's expected rows.
  ASSERT_EQ(RunTool("dump " + again, &dumped, out2), 0);
  EXPECT_EQ(Compact(dumped).substr(Compact(dumped).find("\"rows\"")), expected);
}

// Every bad description must make load exit with 1 and leave the file consistent. A missing --spec
// is a usage error with its own exit code, 2.
TEST(OrqtoolLoadDump, BadInput) {
  test::TempDir dir;
  const std::string db = dir / "d.fdb", description = dir / "s.json";
  ASSERT_EQ(RunTool("create " + db), 0);
  struct Case {
    const char* description;
    const char* why;
  };
  // Each case uses its own table name, so no two cases load the same name into the shared file. In
  // the row-length and unique-key cases, valid rows come before the failing one.
  const Case cases[] = {
      {R"({"tables":[{"name":"A","fields":[{"name":"F","type":"NUMBERZ"}]}]})", "unknown type"},
      {R"({"tables":[{"name":"B","fields":[{"name":"F","type":"DATE"}],"rows":[["31/02/2020"]]}]})", "bad date"},
      {R"({"tables":[{"name":"C","fields":[{"name":"F","type":"INTEGER"}],"rows":[[1],[2],[1,2]]}]})", "row length"},
      {R"({"tables":[{"name":"D","fields":[{"name":"F","type":"VARCHAR","size":5000}]}]})", "record too large"},
      {R"({"tables":[)", "broken JSON"},
      {R"({"tables":[{"name":"E","fields":[{"name":"F","type":"INTEGER"}],"indexes":[{"name":"U","fields":["F"],)"
       R"("unique":true}],"rows":[[1],[2],[1]]}]})",
       "unique key twice"},
      {R"({"tables":[{"name":"G","fields":[{"name":"F","type":"BLOB"}],"indexes":[{"name":"X","fields":["F"]}]}]})",
       "index on a BLOB"},
      {R"({"tables":[{"name":"H","fields":[{"name":"F","type":"INTEGER"}],"indexes":[{"name":"X","fields":["Q"]}]}]})",
       "index on no field"},
      {R"({"tables":[{"name":"I","fields":[{"name":"F","type":"BLOB"}],"rows":[[12]]}]})", "BLOB given a number"},
      {R"({"tables":[{"name":"J","fields":[{"name":"F","type":"MEMO"}],"rows":[[12]]}]})", "memo given a number"},
  };
  // The same description file is overwritten for each case.
  for (const Case& c : cases) {
    WriteText(description, c.description);
    EXPECT_EQ(RunTool("load " + db + " --spec " + description), 1) << c.why;
    // Rows taken before the failure are given back: no page stays marked used.
    EXPECT_EQ(RunTool("check " + db), 0) << c.why;
  }
  EXPECT_EQ(RunTool("load " + db), 2) << "--spec missing";
  // Asking to dump a table the file lacks exits with 1.
  EXPECT_EQ(RunTool("dump " + db + " --table nothere"), 1);
}

}  // namespace
}  // namespace duz
