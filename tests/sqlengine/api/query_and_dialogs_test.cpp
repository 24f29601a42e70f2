// The query component's side that needs no statement processor (parameters
// scanned from the text, preparing) and the progress window's rules.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sqlengine/api/orq_dialogs.h"
#include "sqlengine/api/orq_query.h"
#include "support/scripted_dialogs.h"

namespace duz {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Each case pairs a text with the names the scanner must return, in order and with repeats kept.
// Single- and double-quoted strings, line and block comments and a doubled colon yield no name. An
// unterminated quote hides everything after it. Names may hold digits and underscores, and are
// collected across several statements.
TEST(QueryComponent, ParametersAreTheColonNamesOutsideQuotesAndComments) {
  struct Case {
    const char* sql;
    std::vector<std::string> names;
  } cases[] = {
      {"SELECT * FROM Ventes WHERE ID_Vente = :id", {"id"}},
      {"SELECT :a, :b, :a FROM T", {"a", "b", "a"}},
      {"SELECT ':no', \":no\" FROM T WHERE x = :yes", {"yes"}},
      {"SELECT 1 -- :no\nFROM T /* :no */ WHERE y=:Y_2", {"Y_2"}},
      {"SELECT a::b, x FROM T", {}},
      {"SELECT 'unterminated :no", {}},
      {"UPDATE T SET d = :d1;\r\nDELETE FROM T WHERE k=:k", {"d1", "k"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_THAT(TORQQuery::ScanParamNames(c.sql), ElementsAreArray(c.names));
  }
}

// Rebuilding the parameter list on SetSQL keeps the value of any name that is still in the new
// text, and drops the names that are gone.
TEST(QueryComponent, SettingSQLMakesParamsAndKeepsValuesOfNamesThatRemain) {
  TORQQuery q;
  q.SetSQL("SELECT * FROM Ventes WHERE ID_Vente = :ID and Kind = :Kind");
  ASSERT_EQ(q.Params().Count(), 2);
  // Lookup ignores case: the parameter was created from :ID and is set here as id.
  q.ParamByName("id").SetAsInteger(12);
  // Kind disappears, and id keeps the 12 set above even though its spelling changed from ID to id;
  // reading it back as ID also works.
  q.SetSQL("SELECT * FROM Achats WHERE ID_Achat = :id");
  ASSERT_EQ(q.Params().Count(), 1);
  EXPECT_EQ(q.ParamByName("ID").AsInteger(), 12);
  // With parameter checking off, SetSQL does not rebuild the list from the new text.
  q.SetParamCheck(false);
  q.SetSQL("SELECT :x FROM T");
  EXPECT_EQ(q.Params().Count(), 1);  // left as they were
}

// Prepare rejects the empty and the one-character text with the same message and leaves Prepared
// false. "SELECT 1" prepares, and any later SetSQL clears the prepared state.
TEST(QueryComponent, PreparingNeedsATextOfTwoCharactersAtLeast) {
  for (const char* sql : {"", "x"}) {
    SCOPED_TRACE(sql);
    TORQQuery q;
    q.SetSQL(sql);
    try {
      q.Prepare();
      // Reached only if Prepare returned without throwing.
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_THAT(e.what(), HasSubstr("No SQL statement available"));
    }
    EXPECT_FALSE(q.Prepared());
  }
  TORQQuery q;
  q.SetSQL("SELECT 1");
  q.Prepare();
  EXPECT_TRUE(q.Prepared());
  q.SetSQL("SELECT 2");
  EXPECT_FALSE(q.Prepared());
}

// Hands TfrmWait a clock function that returns the now field, so a test moves time by adding to
// now instead of sleeping. The lambda captures this, so the FakeClock must outlive the window that
// uses it.
struct FakeClock {
  std::chrono::steady_clock::time_point now{};
  TfrmWait::Clock Fn() {
    return [this] { return now; };
  }
};

TEST(WaitWindow, ShownOnlyAfterTheDelayWhileProgressIsAtMostHalf) {
  test::ScriptedDialogs dialogs;
  {
    FakeClock clock;
    TfrmWait w("Repairing Database...", clock.Fn());
    // Update returns true as long as the operation has not been aborted, whether or not the window
    // is shown.
    EXPECT_TRUE(w.Update(10));
    EXPECT_FALSE(w.Shown());  // before 500 ms
    clock.now += std::chrono::milliseconds(499);
    EXPECT_TRUE(w.Update(20));
    EXPECT_FALSE(w.Shown());
    // 499 + 1 = 500 ms since construction; at that point progress 50, still no more than half,
    // brings the window up.
    clock.now += std::chrono::milliseconds(1);
    EXPECT_TRUE(w.Update(50));
    EXPECT_TRUE(w.Shown());
  }
  // The first window has been destroyed by now. It recorded exactly one progress prompt, with the
  // fixed caption and the text given to its constructor.
  ASSERT_EQ(dialogs.Prompts().size(), 1u);
  EXPECT_EQ(dialogs.Prompts()[0].kind, "progress");
  EXPECT_EQ(dialogs.Prompts()[0].caption, "Please Wait...");
  EXPECT_EQ(dialogs.Prompts()[0].text, "Repairing Database...");
  {
    FakeClock clock;
    TfrmWait w("Changing Database Settings...", clock.Fn());
    // Two seconds pass before the first update, but progress 51 is already past half, so the
    // window never appears.
    clock.now += std::chrono::seconds(2);
    EXPECT_TRUE(w.Update(51));  // a fast operation never shows the window
    EXPECT_TRUE(w.Update(90));
    EXPECT_FALSE(w.Shown());
  }
  EXPECT_EQ(dialogs.Prompts().size(), 1u);
  // Updates pumped messages at least once across the two windows, shown or not.
  EXPECT_GT(dialogs.ProcessMessagesCalls(), 0);
}

// The script makes the dialog report an abort after one update. From then on Update returns false
// and Aborted stays true on later calls.
TEST(WaitWindow, AbortIsReportedAndStays) {
  test::ScriptedDialogs dialogs;
  dialogs.AbortProgressAfter(1);
  FakeClock clock;
  TfrmWait w("", clock.Fn());
  clock.now += std::chrono::seconds(1);
  EXPECT_TRUE(w.Update(5));
  // An empty text is replaced by "Wait..." in the prompt.
  EXPECT_EQ(dialogs.Prompts().at(0).text, "Wait...");
  EXPECT_FALSE(w.Update(6));
  EXPECT_TRUE(w.Aborted());
  EXPECT_FALSE(w.Update(7));
}

}  // namespace
}  // namespace duz
