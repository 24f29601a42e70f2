// Four processes running random INSERT, UPDATE and DELETE scripts on one
// multi-user database for a bounded time while a fifth reads: no update is
// lost (the counters add up to the increments the writers were told were
// done), no reader sees a transaction in part, every refusal is a lock
// refusal, and the file is clean afterwards. DUZ_STRESS_SECONDS sets the
// time (a few seconds by default; run longer by hand).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "shared_database.h"
#include "sql_child.h"

namespace duz {
namespace {

using test::kCounterRows;
using test::SharedDatabase;
using test::SharedUser;
using test::SqlChild;

// Tables A, B and C each get kCounterRows rows with ids from 1 and every n at 0. L is a log table
// indexed on (w, seq). With kCounterRows 3 the rows read "(1, 0), (2, 0), (3, 0)".
std::string CounterTables() {
  std::string rows;
  for (int r = 1; r <= kCounterRows; ++r) rows += (r > 1 ? ", (" : "(") + std::to_string(r) + ", 0)";
  std::string script;
  for (const char* t : {"A", "B", "C"})
    script += std::string("CREATE TABLE ") + t + " (id INTEGER, n INTEGER, PRIMARY KEY (id)); INSERT INTO " + t +
              " VALUES " + rows + ";";
  return script + "CREATE TABLE L (w INTEGER, seq INTEGER, note VARCHAR(30), INDEX (w, seq))";
}

// "key=value" words of an answer after its "ok".
std::map<std::string, std::string> Words(const std::string& answer) {
  std::map<std::string, std::string> words;
  std::istringstream in(answer);
  std::string word;
  in >> word;
  while (in >> word) {
    const size_t eq = word.find('=');
    // Words without '=' are ignored, and a repeated key keeps its last value. "unexpected=" yields
    // an empty string, which the test compares with "".
    if (eq != std::string::npos) words[word.substr(0, eq)] = word.substr(eq + 1);
  }
  return words;
}

std::vector<int64_t> Numbers(const std::string& list) {
  std::vector<int64_t> numbers;
  std::istringstream in(list);
  std::string item;
  while (std::getline(in, item, ','))
    if (!item.empty()) numbers.push_back(std::stoll(item));
  return numbers;
}

double StressSeconds() {
  const char* text = std::getenv("DUZ_STRESS_SECONDS");
  // Text that does not parse gives 0 from atof, which makes a run of no length.
  return text ? std::atof(text) : 4.0;
}

TEST(ConcurrentUsers, WritersAndAReaderKeepEveryCountAndSeeNoPartOfATransaction) {
  SharedDatabase db(CounterTables());
  constexpr int kWriters = 4;
  std::vector<std::unique_ptr<SqlChild>> writers;
  for (int w = 1; w <= kWriters; ++w) {
    writers.push_back(std::make_unique<SqlChild>());
    // Every child opens the file before any of them starts working.
    ASSERT_EQ(writers.back()->Call("open " + db.path), "ok");
  }
  SqlChild reader;
  ASSERT_EQ(reader.Call("open " + db.path), "ok");

  const std::string seconds = std::to_string(StressSeconds());
  for (int w = 1; w <= kWriters; ++w)
    ASSERT_TRUE(writers[static_cast<size_t>(w - 1)]->Send("work " + std::to_string(1000 + w) + " " + seconds + " " +
                                                        std::to_string(w)));
  ASSERT_TRUE(reader.Send("watch " + seconds));

  // pairs sums, per row, the increments each writer made to both A and B. singles sums those made
  // to C.
  std::vector<int64_t> pairs(kCounterRows), singles(kCounterRows);
  std::multiset<std::string> kept;
  for (int w = 1; w <= kWriters; ++w) {
    SCOPED_TRACE("writer " + std::to_string(w));
    const std::string answer = writers[static_cast<size_t>(w - 1)]->Answer();
    std::cout << "writer " << w << ": " << answer.substr(0, 300) << "\n";
    ASSERT_EQ(answer.substr(0, 3), "ok ");
    std::map<std::string, std::string> words = Words(answer);
    EXPECT_EQ(words["unexpected"], "");
    const std::vector<int64_t> p = Numbers(words["pairs"]), s = Numbers(words["singles"]);
    ASSERT_EQ(p.size(), static_cast<size_t>(kCounterRows));
    ASSERT_EQ(s.size(), static_cast<size_t>(kCounterRows));
    int64_t done = 0;
    for (int r = 0; r < kCounterRows; ++r) {
      pairs[static_cast<size_t>(r)] += p[static_cast<size_t>(r)];
      singles[static_cast<size_t>(r)] += s[static_cast<size_t>(r)];
      done += p[static_cast<size_t>(r)] + s[static_cast<size_t>(r)];
    }
    // A writer that was refused everything would prove nothing.
    EXPECT_GT(done, 0);
    // Kept rows are keyed as "w|seq", the same form that Rows gives for SELECT w, seq.
    for (int64_t seq : Numbers(words["kept"])) kept.insert(std::to_string(w) + "|" + std::to_string(seq));
  }
  const std::string watched = reader.Answer();
  std::cout << "reader: " << watched.substr(0, 300) << "\n";
  ASSERT_EQ(watched.substr(0, 3), "ok ");
  std::map<std::string, std::string> seen = Words(watched);
  EXPECT_EQ(seen["torn"], "0");
  EXPECT_EQ(seen["backwards"], "0");
  EXPECT_EQ(seen["unexpected"], "");
  EXPECT_NE(seen["reads"], "0");
  // Exit codes are collected only after the answers have been read.
  for (auto& w : writers) EXPECT_EQ(w->Wait(), 0);
  EXPECT_EQ(reader.Wait(), 0);

  {
    SharedUser me(db.path);
    std::vector<std::string> expectedA, expectedC;
    for (int r = 0; r < kCounterRows; ++r) {
      // Every counted pair transaction raises the same row of A and of B, so both tables must
      // equal the summed pair counts.
      expectedA.push_back(std::to_string(r + 1) + "|" + std::to_string(pairs[static_cast<size_t>(r)]));
      expectedC.push_back(std::to_string(r + 1) + "|" + std::to_string(singles[static_cast<size_t>(r)]));
    }
    EXPECT_EQ(me.Rows("SELECT id, n FROM A ORDER BY id"), expectedA);
    EXPECT_EQ(me.Rows("SELECT id, n FROM B ORDER BY id"), expectedA);
    EXPECT_EQ(me.Rows("SELECT id, n FROM C ORDER BY id"), expectedC);
    const std::vector<std::string> rows = me.Rows("SELECT w, seq FROM L");
    EXPECT_EQ(std::multiset<std::string>(rows.begin(), rows.end()), kept);
  }
  // The inner block has closed this process's connection, so the structure walk opens a file no
  // one else uses.
  EXPECT_THAT(db.Check(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace duz
