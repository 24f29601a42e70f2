// Another user of a database: the test binary run again with
// DUZ_SQL_CHILD set, serving one-line commands on stdin:
//   open PATH               a multi-user database component and a query on it
//   shortwaits              every lock wait of statements and cursors cut to
//                           a few attempts of a few ms
//   exec SQL                runs the script: "ok ROWSAFFECTED"
//   rows SQL                opens it: "ok " + rows joined by ";", fields by "|"
//   repeat N SQL            runs the script N times: "ok SUMOFROWSAFFECTED"
//   lock TABLE KIND         one attempt at a table lock through an engine
//   unlock TABLE KIND       session of its own: "ok" or "fail"
//   hold TABLE KIND MS FILE takes the lock, creates FILE, holds it MS ms and
//                           lets it go: "ok" or "fail"
//   holdrecord TABLE ID MS FILE  prepares an edit of the record whose first
//                           field is ID (its record lock), creates FILE,
//                           cancels after MS ms
//   work SEED SECONDS W     the writer of the concurrent-users test (below)
//   watch SECONDS           its reader
// Failures answer "error NATIVE" (engine exceptions) or "code N" (record
// operation codes).
//
// The concurrent-users database holds the counter tables A, B and C (id,
// n) with the ids 1..kCounterRows and the log table L (w, seq, note). A
// writer W runs random scripts: a transaction adding 1 to the same row of A
// and B, single and ranged increments of C, inserts of its own rows into L,
// INSERT ... SELECT copies of them and deletes. It answers
//   "ok pairs=P1,..,Pk singles=S1,..,Sk kept=SEQ,SEQ,... refused=CODE:N,...
//    unexpected=MESSAGE|MESSAGE..."
// with the increments that were reported done, the L rows it left and the
// lock refusals it met (other failures are unexpected). The reader answers
//   "ok reads=N torn=T backwards=B refused=... unexpected=..."
// where torn counts reads in which A and B differed and backwards reads in
// which the sum of C went down.
#pragma once

#include "support/command_child.h"

namespace duz::test {

constexpr int kCounterRows = 6;

class SqlChild : public CommandChild {
 public:
  SqlChild() : CommandChild("DUZ_SQL_CHILD", "/proc/self/exe", 120000) {}
};

}  // namespace duz::test
