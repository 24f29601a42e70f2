#include "db_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/system.h"
#include "sqlengine/orq_exception.h"
#include "sqlengine/storage/disk_database_data.h"
#include "sqlengine/storage/page_types.h"

extern char** environ;

namespace duz::test {
namespace {

class Server {
 public:
  std::string Run(std::istringstream& in) {
    std::string cmd;
    in >> cmd;
    if (cmd == "open") {
      std::string path, pw;
      int multi = 0;
      in >> path >> multi >> pw;
      TORQPassword password;
      password.Password = pw;
      db_ = std::make_unique<TORQDiskDatabaseData>();
      db_->OpenDatabase(path, password, false, false, multi != 0);
      return "ok ro=" + std::to_string(db_->ReadOnly()) + " repair=" + std::to_string(db_->NeedsRepair());
    }
    if (cmd == "close") {
      locks_.clear();
      db_.reset();
      return "ok";
    }
    if (!db_) return "error no database";
    if (cmd == "locktables" || cmd == "unlocktables") {
      cmd == "locktables" ? db_->LockTables() : db_->UnlockTables();
      return "ok";
    }
    if (cmd == "tables") {
      std::string names = "ok";
      for (const auto& n : db_->TableNames()) names += " " + n;
      return names;
    }
    if (cmd == "connect") return "ok " + std::to_string(db_->ConnectSession(db_->Pages().MultiUser()));
    int32_t session = 0;
    in >> session;
    if (cmd == "disconnect") {
      db_->DisconnectSession(session);
      return "ok";
    }
    if (cmd == "write" || cmd == "crash") {
      int32_t pageNo = 0;
      std::string text;
      in >> pageNo >> text;
      auto& pm = db_->Pages();
      TORQPage* p = pm.GetPage(session, pageNo, true, ptTableRecord);
      std::memcpy(p->Data(), text.c_str(), text.size() + 1);
      p->Dirty = true;
      pm.ReleasePage(p);
      if (cmd == "crash") pm.OnCommitStarted = [] { std::_Exit(9); };
      pm.CommitSession(session);
      return "ok";
    }
    std::string table;
    in >> table;
    TORQTableLocksFile& file = LocksOf(table);
    const int32_t tableId = db_->FindTable(table).TableId;
    auto& lm = db_->Locks();
    if (cmd == "lock") {
      int kind = 0, allow = 0;
      in >> kind >> allow;
      return lm.LockTable(session, file, tableId, kind, allow != 0, {1, 0}) ? "ok" : "fail";
    }
    if (cmd == "unlock") {
      int kind = 0;
      in >> kind;
      lm.UnlockTable(session, file, tableId, kind);
      return "ok";
    }
    if (cmd == "lockrec") {
      TORQRecordId rec;
      in >> rec.PageNo >> rec.Slot;
      return lm.LockRecord(session, file, tableId, rec, 1, 0) ? "ok" : "fail";
    }
    if (cmd == "unlockrec") return lm.UnlockRecord(session, file, tableId) ? "ok" : "fail";
    return "error unknown command";
  }

 private:
  TORQTableLocksFile& LocksOf(const std::string& table) {
    auto& f = locks_[table];
    if (!f) {
      f = std::make_unique<TORQTableLocksFile>(db_->Pages(), db_->MaxConnections());
      f->Open(db_->FindTable(table).LocksStart);
    }
    return *f;
  }

  std::unique_ptr<TORQDiskDatabaseData> db_;
  std::map<std::string, std::unique_ptr<TORQTableLocksFile>> locks_;
};

int Serve() {
  Server server;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string answer;
    try {
      answer = server.Run(in);
    } catch (const EORQException& e) {
      answer = "error " + std::to_string(e.NativeError());
    } catch (const std::exception& e) {
      answer = std::string("error ") + e.what();
    }
    std::cout << answer << std::endl;
  }
  return 0;
}

// Runs before the test framework's main when this binary is the child.
const int kChildMode = [] {
  if (std::getenv("DUZ_STORAGE_CHILD")) std::_Exit(Serve());
  return 0;
}();

}  // namespace

DbChild::DbChild() {
  int toChild[2], fromChild[2];
  if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  std::string self = "/proc/self/exe";
  char* argv[] = {self.data(), nullptr};
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  std::string flag = "DUZ_STORAGE_CHILD=1";
  env.push_back(flag.data());
  env.push_back(nullptr);
  int rc = posix_spawn(&pid_, self.c_str(), &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(toChild[0]);
  ::close(fromChild[1]);
  in_ = toChild[1];
  out_ = fromChild[0];
  if (rc != 0) {
    pid_ = -1;
    throw std::runtime_error("posix_spawn failed");
  }
}

int DbChild::Wait() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
  int result = -1;
  if (pid_ > 0) {
    int status = 0;
    for (int i = 0; i < 2000 && pid_ > 0; ++i) {  // up to 20 s
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      } else {
        duz::os::Sleep(10);
      }
    }
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }
  return result;
}

DbChild::~DbChild() {
  Wait();
  if (out_ >= 0) ::close(out_);
}

std::string DbChild::Call(const std::string& command) {
  std::string line = command + "\n";
  if (in_ < 0 || ::write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "eof";
  const uint64_t deadline = duz::os::TickCount() + 20000;
  for (;;) {
    size_t nl = buffered_.find('\n');
    if (nl != std::string::npos) {
      std::string answer = buffered_.substr(0, nl);
      buffered_.erase(0, nl + 1);
      return answer;
    }
    uint64_t now = duz::os::TickCount();
    if (now >= deadline) return "timeout";
    pollfd p{out_, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(deadline - now));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return "timeout";
    char buf[256];
    ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) return "eof";
    buffered_.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace duz::test
