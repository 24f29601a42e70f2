// orqtool sql FILE [--password PW] -c SCRIPT: runs a script through a query
// component and prints the last result set as tab-separated UTF-8 text, a
// header line of column names first, NULL as the word NULL. "-c -" reads the
// script from standard input.
#include <iostream>
#include <iterator>

#include "orq_command.h"
#include "platform/text.h"
#include "sqlengine/api/orq_database.h"
#include "sqlengine/api/orq_query.h"

namespace duz::orqtool {

namespace {

constexpr const char* kDatabaseName = "orqtool-sql";

// The file and the script of "FILE -c SCRIPT" (in either order).
void SplitWords(const std::vector<std::string>& words, std::string& file, std::string& script) {
  bool haveScript = false, haveFile = false;
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "-c") {
      if (haveScript) throw UsageError("-c given twice");
      if (i + 1 >= words.size()) throw UsageError("-c needs a script (or - for standard input)");
      script = words[++i];
      haveScript = true;
    } else {
      if (haveFile) throw UsageError("expected one database file");
      file = words[i];
      haveFile = true;
    }
  }
  if (!haveFile) throw UsageError("expected one database file");
  if (!haveScript) throw UsageError("missing -c SCRIPT");
  if (script == "-") script.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

// Tabs and line breaks inside a value would break the row layout.
std::string Cell(const std::string& cp1252) {
  std::string out;
  for (char c : Cp1252ToUtf8(cp1252)) {
    if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

int RunScript(const std::string& file, const std::string& password, const std::string& script);

}  // namespace

int RunSql(const Args& args) {
  std::string file, script;
  SplitWords(args.Positional(), file, script);
  try {
    return RunScript(file, args.Password(), script);
  } catch (const UsageError&) {
    throw;
  } catch (const std::exception& e) {
    std::cerr << "orqtool: " << Cp1252ToUtf8(e.what()) << "\n";
    return kExitFailed;
  }
}

namespace {

int RunScript(const std::string& file, const std::string& password, const std::string& script) {
  TORQDatabase db;
  db.SetDatabaseName(kDatabaseName);
  db.SetDatabaseFileName(file);
  db.SetPassword(password);
  db.SetSilentMode(true);
  db.Open();
  TORQQuery q;
  q.SetDatabaseName(kDatabaseName);
  q.SetParamCheck(false);
  q.SetSQL(Utf8ToCp1252(script));
  q.Run();
  if (q.Active()) {
    const TORQFieldDefs& defs = q.EngineFieldDefs();
    for (int i = 0; i < defs.Count(); ++i) std::cout << (i ? "\t" : "") << Cell(defs[i].Name);
    std::cout << "\n";
    for (q.First(); !q.Eof(); q.Next()) {
      for (int i = 0; i < defs.Count(); ++i) {
        const TORQVariant v = q.EngineFieldValue(defs[i].Name);
        std::cout << (i ? "\t" : "") << (v.IsNull() ? std::string("NULL") : Cell(v.AsString()));
      }
      std::cout << "\n";
    }
    q.Close();
  }
  db.Close();
  return kExitOk;
}

}  // namespace

}  // namespace duz::orqtool
