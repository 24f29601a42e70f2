/*
 * Serves the storage child's commands when the binary runs with DUZ_STORAGE_CHILD set: each stdin
 * line goes to Server::Run, which parses the command and then its arguments in a fixed order
 * (session, then table, then the rest). All commands share one TORQDiskDatabaseData and a
 * per-table cache of lock files built on that database's page manager. "open" must come before
 * every command except "await" and "close". Only EORQException is turned into an "error NATIVE"
 * answer.
 */
#include "db_child.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/file.h"
#include "platform/system.h"
#include "sqlengine/orq_exception.h"
#include "sqlengine/storage/disk_database_data.h"
#include "sqlengine/storage/page_types.h"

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
      // Both flags print as 0 or 1, so an answer reads e.g. "ok ro=0 repair=0".
      return "ok ro=" + std::to_string(db_->ReadOnly()) + " repair=" + std::to_string(db_->NeedsRepair());
    }
    if (cmd == "await") {  // a start line for children that should race
      std::string file;
      in >> file;
      return AwaitFile(file);
    }
    if (cmd == "close") {
      // The lock files hold the page manager of db_, so they go before the database that owns it.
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
    // The session is opened in multi-user mode only when the page manager was opened that way; the
    // answer carries the new session number.
    if (cmd == "connect") return "ok " + std::to_string(db_->ConnectSession(db_->Pages().MultiUser()));
    if (cmd == "lockarea" || cmd == "unlockarea") {  // one attempt
      uint64_t offset = 0;
      in >> offset;
      auto& pm = db_->Pages();
      return (cmd == "lockarea" ? pm.LockArea(offset, 1, 0) : pm.UnlockArea(offset)) ? "ok" : "fail";
    }
    if (cmd == "ids") {
      int count = 0;
      in >> count;
      std::string answer = "ok";
      for (int i = 0; i < count; ++i) answer += " " + std::to_string(db_->NewObjectId());
      return answer;
    }
    // Every command below reads a session number as its next token.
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
      PutText(session, pageNo, text);
      auto& pm = db_->Pages();
      // The hook ends the process before CommitSession goes any further, so the file is left
      // mid-commit.
      if (cmd == "crash") pm.OnCommitStarted = [] { std::_Exit(9); };
      // Commits through the page manager alone, unlike "commit", which goes through the database.
      pm.CommitSession(session);
      return "ok";
    }
    if (cmd == "commit") {
      int32_t pageNo = 0;
      std::string text;
      in >> pageNo >> text;
      PutText(session, pageNo, text);
      db_->CommitSession(session);
      return "ok";
    }
    // The remaining commands read a table name after the session.
    std::string table;
    in >> table;
    if (cmd == "opentable") {
      db_->OpenTable(session, table, false);
      return "ok";
    }
    if (cmd == "bump") return Bump(in, session, table);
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
  // The page is fetched for writing and marked dirty so the next commit writes it. The text is
  // copied with its terminating zero.
  void PutText(int32_t session, int32_t pageNo, const std::string& text) {
    auto& pm = db_->Pages();
    TORQPage* p = pm.GetPage(session, pageNo, true, ptTableRecord);
    std::memcpy(p->Data(), text.c_str(), text.size() + 1);
    p->Dirty = true;
    pm.ReleasePage(p);
  }

  // Rounds of one transaction each: kind 3 on the table, the counter page's
  // u32 at data offset 16 counted up, one new page holding "sSESSIONnROUND",
  // commit (which takes kind 4 and lets kinds 3 and 4 go).
  std::string Bump(std::istringstream& in, int32_t session, const std::string& table) {
    int32_t counterPage = 0;
    int rounds = 0;
    in >> counterPage >> rounds;
    TORQDiskTableFiles* t = db_->OpenedTable(db_->FindTable(table).TableId);
    if (!t) return "error table not open";
    auto& pm = db_->Pages();
    std::string answer = "ok";
    for (int i = 0; i < rounds; ++i) {
      // A refused lock answers "fail" alone, without the page numbers of rounds already committed.
      if (!db_->Locks().LockTable(session, *t->Locks, t->Entry.TableId, lkTransEdit, false, {3000, 10})) return "fail";
      TORQPage* c = pm.GetPage(session, counterPage, true, ptTableRecord);
      uint32_t count = 0;
      // The count is copied byte by byte rather than read through a cast, so the offset needs no
      // alignment; a stored 41 is written back as 42.
      std::memcpy(&count, c->Data() + 16, 4);
      ++count;
      std::memcpy(c->Data() + 16, &count, 4);
      c->Dirty = true;
      pm.ReleasePage(c);
      TORQPage* p = pm.AddPage(session, ptTableRecord);
      const std::string text = "s" + std::to_string(session) + "n" + std::to_string(i);
      std::memcpy(p->Data(), text.c_str(), text.size() + 1);
      // New page numbers are appended in round order, e.g. "ok 57 58 59" for three rounds.
      answer += " " + std::to_string(p->PageNo);
      pm.ReleasePage(p);
      db_->CommitSession(session);
      os::Sleep(2);  // a pause between transactions lets the other process in
    }
    return answer;
  }

  // Each table's lock file is created and opened at the table's LocksStart on first use and reused
  // until "close" clears the cache.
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

// Exceptions other than EORQException are not caught here.
int Serve() {
  Server server;
  return ServeCommandLines([&](std::istringstream& in) {
    try {
      return server.Run(in);
    } catch (const EORQException& e) {
      return "error " + std::to_string(e.NativeError());
    }
  });
}

// Runs before the test framework's main when this binary is the child.
const int kChildMode = [] {
  if (std::getenv("DUZ_STORAGE_CHILD")) std::_Exit(Serve());
  return 0;
}();

}  // namespace

}  // namespace duz::test
