/*
 * Serves the crash child's commands when the binary runs with DUZ_CRASH_CHILD set: a static
 * initializer runs before the test framework, passes each input line to CrashServer::Run, and ends
 * the process with ServeCommandLines' result, so no test runs in the child. Any std::exception
 * becomes an "error MESSAGE" answer. "open" keeps one database registered under the name
 * crashchild, which later "sql" commands reach by that name; "rebuild" works on a database object
 * of its own.
 */
#include "crash_child.h"

#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "sqlengine/api/orq_database.h"
#include "sqlengine/api/orq_query.h"
#include "sqlengine/storage/disk_page_manager.h"

namespace duz::test {
namespace {

class CrashServer {
 public:
  std::string Run(std::istringstream& in) {
    std::string cmd;
    in >> cmd;
    if (cmd == "open") {
      std::string path, password;
      in >> path >> password;
      db_ = std::make_unique<TORQDatabase>();
      db_->SetDatabaseName("crashchild");
      db_->SetDatabaseFileName(path);
      db_->SetPassword(password);
      db_->SetMultiUser(true);
      db_->SetSilentMode(true);
      db_->Open();
      return "ok";
    }
    if (cmd == "arm") {
      std::string point;
      int n = 0;
      in >> point >> n;
      // Counts only arrivals at the named point and raises SIGKILL on the N-th. SIGKILL cannot be
      // caught, so no destructor, flush or unlock runs. Arming again replaces the earlier hook and
      // its count.
      TORQDiskPageManager::CommitPointHook = [point, n, seen = 0](const char* reached) mutable {
        if (point == reached && ++seen == n) ::raise(SIGKILL);
      };
      return "ok";
    }
    if (cmd == "sql") {
      std::string script;
      // getline takes the rest of the line, semicolons included, so one command can carry a whole
      // script.
      std::getline(in, script);
      TORQQuery q;
      q.SetDatabaseName("crashchild");
      q.SetParamCheck(false);
      q.SetSQL(script);
      q.ExecSQL();
      return "ok";
    }
    if (cmd == "rebuild") {
      std::string path, password;
      int pageSize = 0;
      in >> path >> password >> pageSize;
      TORQDatabase db;
      db.SetDatabaseName("crashrebuild");
      db.SetDatabaseFileName(path);
      db.SetPassword(password);
      db.SetCipherId(1);
      db.SetSilentMode(true);
      std::string log;
      return db.ChangeDatabaseSettings(log, false, password, 1, pageSize, 16, 50) ? "ok" : "error " + log;
    }
    if (cmd == "close") {
      db_.reset();
      return "ok";
    }
    return "error unknown command";
  }

 private:
  std::unique_ptr<TORQDatabase> db_;
};

const int kChildMode = [] {
  if (std::getenv("DUZ_CRASH_CHILD")) {
    CrashServer server;
    // std::_Exit skips static destructors and atexit handlers, so the child never runs the test
    // framework's teardown.
    std::_Exit(ServeCommandLines([&](std::istringstream& in) {
      try {
        return server.Run(in);
      } catch (const std::exception& e) {
        return std::string("error ") + e.what();
      }
    }));
  }
  return 0;
}();

}  // namespace
}  // namespace duz::test
