// orqtool: command-line access to database files.
//   orqtool create FILE [--password PW] [--cipher N] [--page-size N]
//                       [--pages-per-extent N] [--max-connections N]
//   orqtool info FILE [--password PW]
//   orqtool check FILE [--password PW]
//   orqtool load FILE --spec TABLES.json [--password PW]
//   orqtool dump FILE [--password PW] [--table T]
//   orqtool rebuild FILE [--password PW] [--new-password PW] [--cipher N]
//                        [--page-size N] [--pages-per-extent N] [--max-connections N]
//   orqtool repair FILE [--password PW]
//   orqtool truncate FILE [--password PW]
//   orqtool sql FILE [--password PW] -c SCRIPT
// In load and dump JSON, BLOB values are {"base64": "..."} and memo values
// (MEMO, FORMATTEDMEMO, WIDEMEMO) plain strings.
// Exit 0 on success, 1 when the operation failed, 2 on bad usage; errors go
// to stderr. A subcommand is one Run function in its own file, listed below.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "orq_command.h"

namespace {

struct Command {
  const char* name;
  const char* usage;
  int (*run)(const duz::orqtool::Args&);
  std::vector<std::string> options;
};

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"create", "create FILE [--password PW] [--cipher N] [--page-size N] [--pages-per-extent N] [--max-connections N]",
       duz::orqtool::RunCreate, {"password", "cipher", "page-size", "pages-per-extent", "max-connections"}},
      {"info", "info FILE [--password PW]", duz::orqtool::RunInfo, {"password"}},
      {"check", "check FILE [--password PW]", duz::orqtool::RunCheck, {"password"}},
      {"load", "load FILE --spec TABLES.json [--password PW]", duz::orqtool::RunLoad, {"spec", "password"}},
      {"dump", "dump FILE [--password PW] [--table T]", duz::orqtool::RunDump, {"password", "table"}},
      {"rebuild",
       "rebuild FILE [--password PW] [--new-password PW] [--cipher N] [--page-size N] [--pages-per-extent N] "
       "[--max-connections N]",
       duz::orqtool::RunRebuild,
       {"password", "new-password", "cipher", "page-size", "pages-per-extent", "max-connections"}},
      {"repair", "repair FILE [--password PW]", duz::orqtool::RunRepair, {"password"}},
      {"truncate", "truncate FILE [--password PW]", duz::orqtool::RunTruncate, {"password"}},
      {"sql", "sql FILE [--password PW] -c SCRIPT   (SCRIPT - reads standard input)", duz::orqtool::RunSql,
       {"password"}},
  };
  return commands;
}

int Usage(const std::string& problem) {
  if (!problem.empty()) std::cerr << "orqtool: " << problem << "\n";
  std::cerr << "usage:\n";
  for (const Command& c : Commands()) std::cerr << "  orqtool " << c.usage << "\n";
  std::cerr << "TABLES.json: {\"tables\":[{\"name\",\"fields\":[{\"name\",\"type\",\"size\",\"default\"}],\n"
               "  \"indexes\":[{\"name\",\"fields\":[...],\"primary\",\"unique\",\"descending\":[...],"
               "\"caseInsensitive\":[...]}],\"rows\":[[...]]}]}\n"
               "  values: text as strings, dates \"YYYY-MM-DD\", times \"HH:MM:SS.mmm\", date-times\n"
               "  \"YYYY-MM-DDTHH:MM:SS.mmm\", bytes and BLOBs {\"base64\": \"...\"}, memos as strings, NULL null\n";
  return duz::orqtool::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage("");
  const std::string name = argv[1];
  for (const Command& c : Commands()) {
    if (name != c.name) continue;
    try {
      duz::orqtool::Args args(std::vector<std::string>(argv + 2, argv + argc), c.options);
      return c.run(args);
    } catch (const duz::orqtool::UsageError& e) {
      return Usage(e.what());
    } catch (const std::exception& e) {
      std::cerr << "orqtool: " << e.what() << "\n";
      return duz::orqtool::kExitFailed;
    }
  }
  return Usage("unknown command " + name);
}
