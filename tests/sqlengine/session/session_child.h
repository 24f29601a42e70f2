// A second process that edits a table through a session and a cursor: the
// test binary run again with DUZ_SESSION_CHILD set, serving one-line
// commands on stdin:
//   open PATH TABLE       multi-user session (session name "Default") and a
//                         cursor on TABLE: "ok SESSIONID"
//   shortwaits            every lock wait of the cursor cut to a few ms
//   read ID               reads the record whose first field is ID: "ok" or "missing"
//   edit ID               read, then prepare the edit
//   set FIELD TEXT        a field of the buffer
//   post                  posts the edit
//   delete ID             read, then delete
//   insert FIRST N        N records with first field FIRST, FIRST+1, ... posted one by one
//   lock KIND / unlock KIND   one attempt at a table lock: "ok" or "fail"
//   begin / commit        a transaction of the session
//   count                 "ok N"
//   await FILE            "ok" once FILE exists
// Record operations that fail answer "code N", engine errors "error NATIVE".
#pragma once

#include "support/command_child.h"

namespace duz::test {

class SessionChild : public CommandChild {
 public:
  SessionChild() : CommandChild("DUZ_SESSION_CHILD", "/proc/self/exe", 60000) {}
};

}  // namespace duz::test
