/*
 * Runs the child side of the two-process tests: when DUZ_SESSION_CHILD is set, a static
 * initializer hands control to a Server before the test framework's main runs, and
 * ServeEngineCommands passes it one command line at a time. The Server keeps one session, one
 * cursor and one record buffer across calls, so "open" must come first, and "edit", "set", "post"
 * and "delete" all act on whatever record the buffer last held. Run catches nothing, so engine
 * exceptions go back to ServeEngineCommands.
 */
#include "session_child.h"

#include <cstdlib>
#include <memory>
#include <sstream>

#include "support/engine_command_child.h"
#include "sqlengine/orq_exception.h"
#include "sqlengine/session/local_cursor.h"
#include "sqlengine/session/local_session.h"

namespace duz::test {
namespace {

class Server {
 public:
  // The buffer is freed through the cursor while the cursor still exists, and the cursor is reset
  // before the session it was built on.
  ~Server() {
    if (cursor_) cursor_->FreeRecordBuffer(buffer_.data());
    cursor_.reset();
    session_.reset();
  }

  // The command word is read first and its arguments come from the same stream; an argument that
  // is missing or unreadable leaves its variable at 0 or empty.
  std::string Run(std::istringstream& in) {
    std::string cmd;
    in >> cmd;
    if (cmd == "open") {
      std::string path, table;
      in >> path >> table;
      TORQSessionSettings s;
      s.DatabaseName = "EXDB";
      s.FileName = path;
      s.MultiUser = true;
      s.SessionName = "Default";
      session_ = std::make_unique<TORQLocalSession>(s);
      session_->Connect();
      TORQCursorSettings cs;
      cs.TableName = table;
      cursor_ = std::make_unique<TORQLocalCursor>(*session_, cs);
      cursor_->OpenTable();
      buffer_.assign(static_cast<size_t>(cursor_->RecordBufferSize()), 0);
      // The answer carries the session id, so the parent can compare it with its own sessions.
      return "ok " + std::to_string(session_->SessionId());
    }
    if (cmd == "shortwaits") {
      // Static, so the pointer handed to SetLockWaitsForTesting stays valid for the rest of the
      // process.
      static const TORQCursorLockWaits waits{3, 10, 3, 10, 3, 10};
      TORQLocalCursor::SetLockWaitsForTesting(&waits);
      return "ok";
    }
    // Handled before the open check, so a child can wait for a start signal whether or not it has
    // opened a table.
    if (cmd == "await") {
      std::string file;
      in >> file;
      return AwaitFile(file, 20000);
    }
    // Every command below needs the cursor that "open" created.
    if (!cursor_) return "error not open";
    TORQLocalCursor& c = *cursor_;
    uint8_t* buf = buffer_.data();
    if (cmd == "read") return Find(in) ? "ok" : "missing";
    if (cmd == "edit") {
      if (!Find(in)) return "missing";
      c.PrepareEdit(buf);
      return "ok";
    }
    if (cmd == "set") {
      int field = 0;
      std::string text;
      in >> field >> text;
      TORQVariant v(bftVarchar);
      v.SetAsString(text);
      c.SetFieldValue(buf, field, v);
      return "ok";
    }
    if (cmd == "post") {
      c.Post(buf, nullptr, false);
      return "ok";
    }
    if (cmd == "delete") {
      if (!Find(in)) return "missing";
      c.Delete(buf);
      return "ok";
    }
    if (cmd == "insert") {
      int first = 0, n = 0;
      in >> first >> n;
      // Each record gets a fresh buffer, field 0 set and its own post as a new record: "insert
      // 1000 150" makes 150 posts with ids 1000 to 1149.
      for (int i = 0; i < n; ++i) {
        c.InitRecordBuffer(buf);
        TORQVariant v(bftSignedInt32);
        v.SetAsInt64(first + i);
        c.SetFieldValue(buf, 0, v);
        c.Post(buf, nullptr, true);
      }
      return "ok";
    }
    if (cmd == "lock" || cmd == "unlock") {
      int kind = 0;
      in >> kind;
      if (cmd == "unlock") {
        c.UnlockTable(kind);
        return "ok";
      }
      // "unlock" always answers "ok"; "lock" answers "fail" when LockTable returns false.
      return c.LockTable(kind, 1, 0) ? "ok" : "fail";
    }
    if (cmd == "begin") {
      session_->StartTransaction();
      return "ok";
    }
    if (cmd == "commit") {
      session_->Commit(false);
      return "ok";
    }
    if (cmd == "count") return "ok " + std::to_string(c.GetRecordCount());
    return "error unknown command";
  }

 private:
  // A linear scan from the start that compares field 0. On a match the buffer holds that record;
  // otherwise the scan runs to the end and returns false.
  bool Find(std::istringstream& in) {
    int id = 0;
    in >> id;
    cursor_->SetToBegin();
    while (cursor_->GetRecord(buffer_.data(), nmNext) == nrOk)
      if (cursor_->GetFieldValue(buffer_.data(), 0).AsInt64() == id) return true;
    return false;
  }

  std::unique_ptr<TORQLocalSession> session_;
  std::unique_ptr<TORQLocalCursor> cursor_;
  std::vector<uint8_t> buffer_;
};

int Serve() {
  Server server;
  return ServeEngineCommands(server);
}

// Runs before the test framework's main when this binary is the child.
const int kChildMode = [] {
  // _Exit skips static destructors and never reaches the test framework; Serve's result becomes
  // the exit status, and the Server has already been destroyed by then.
  if (std::getenv("DUZ_SESSION_CHILD")) std::_Exit(Serve());
  return 0;
}();

}  // namespace
}  // namespace duz::test
