// The carried migration scripts and totals queries go through the lexer as
// the statements the update runs, and their constant parts (DEFAULT values,
// VALUES rows, SET values) parse and evaluate as values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/scripts/scripts.h"
#include "sqlengine/sql/expr/expression.h"
#include "sqlengine/sql/lexer/lexer.h"
#include "sqlengine/sql/lexer/sql_params.h"
#include "sqlengine/sql/value/orq_variant.h"
#include "tests/sqlscripts/token_walk.h"

namespace duz::test {
namespace {

using app::scripts::PurchasesTotalsQuery;
using app::scripts::SalesTotalsQuery;
using app::scripts::SettingsDatabaseScript;
using app::scripts::WorkDatabaseScript;

// "DROP TABLE Avoirs_A", "INSERT INTO Params", "UPDATE Config": the
// statement's keywords and the table it works on.
std::string Signature(const TSQLCommand& cmd) {
  const auto& t = cmd.Tokens;
  if (t.empty()) return "";
  std::string head = Upper(t[0].Text);
  // UPDATE names its table right after the keyword, so its signature keeps two tokens. Other
  // statements keep three, e.g. DROP TABLE Avoirs_A. Only the keywords are uppercased; the table
  // name stays as written.
  if (head == "UPDATE") return t.size() > 1 ? head + " " + t[1].Text : head;
  // A command of fewer than three tokens keeps only its first keyword.
  if (t.size() < 3) return head;
  return head + " " + Upper(t[1].Text) + " " + t[2].Text;
}

std::vector<std::string> Signatures(const TORQLexer& lexer) {
  std::vector<std::string> out;
  // Gives one signature per command, in the order the lexer split them.
  for (int i = 0; i < lexer.CommandCount(); ++i) out.push_back(Signature(lexer.Command(i)));
  return out;
}

std::vector<std::string> Repeat(const std::string& s, int n) { return std::vector<std::string>(n, s); }
void Append(std::vector<std::string>& to, const std::vector<std::string>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

TEST(MigrationScripts, WorkDatabaseScriptSplitsIntoItsStatements) {
  // Seven tables are each dropped and then created, followed by three Params inserts, eleven ALTER
  // TABLE statements and six UPDATEs, 34 in all. The list comparison also checks their order.
  TORQLexer lexer(WorkDatabaseScript());
  std::vector<std::string> expected;
  for (const char* table :
       {"Avoirs_A", "Avoirs_V", "Avoirs_AP", "Avoirs_VP", "Commandes", "Commandes_Produit", "Params"}) {
    expected.push_back(std::string("DROP TABLE ") + table);
    expected.push_back(std::string("CREATE TABLE ") + table);
  }
  Append(expected, Repeat("INSERT INTO Params", 3));
  expected.push_back("ALTER TABLE Produit");
  Append(expected, Repeat("ALTER TABLE Ventes", 4));
  Append(expected, Repeat("ALTER TABLE Achats", 4));
  Append(expected, Repeat("ALTER TABLE Achats_Produit", 2));
  // Modes_Pay and Achats_Produit are each updated twice, so the list names them twice.
  for (const char* table : {"Config", "Modes_Pay", "Modes_Pay", "Produit", "Achats_Produit", "Achats_Produit"})
    expected.push_back(std::string("UPDATE ") + table);
  EXPECT_EQ(Signatures(lexer), expected);
}

TEST(MigrationScripts, SettingsDatabaseScriptSplitsIntoItsStatements) {
  // There are 44 statements: Region is dropped, created and filled with six rows, then come one
  // Grids row, 29 Params rows and six UPDATEs.
  TORQLexer lexer(SettingsDatabaseScript());
  std::vector<std::string> expected{"DROP TABLE Region", "CREATE TABLE Region"};
  Append(expected, Repeat("INSERT INTO Region", 6));
  expected.push_back("INSERT INTO Grids");
  Append(expected, Repeat("INSERT INTO Params", 29));
  expected.push_back("UPDATE ssn_properties");
  Append(expected, Repeat("UPDATE udmaj", 5));
  EXPECT_EQ(Signatures(lexer), expected);
}

// Both queries are one statement of three SELECT branches joined by UNION,
// naming their parameter three times (once per branch); each occurrence is
// bound to its own copy of the value.
TEST(TotalsQueries, SplitIntoOneUnionStatementWithTheParameterPerBranch) {
  struct Case {
    const std::string& text;
    const char* param;
  };
  for (const Case& c : {Case{SalesTotalsQuery(), "ID_Vente"}, Case{PurchasesTotalsQuery(), "ID_Achat"}}) {
    SCOPED_TRACE(c.param);
    TORQSQLParams params;
    // Only one parameter is declared, yet each of its three occurrences in the text must receive a
    // value.
    TORQSQLParam& p = params.AddParam();
    p.Name = c.param;
    p.SetAsInt32(42);
    TORQLexer lexer(c.text, false, &params);
    ASSERT_EQ(lexer.CommandCount(), 1);
    const TSQLCommand& cmd = lexer.Command(0);
    EXPECT_TRUE(IsReservedWord(cmd.Tokens.at(0), rwSELECT));
    // TopLevelWords counts only words at parenthesis depth 0, so this expects three branch SELECTs
    // joined by two UNIONs, with one WHERE each.
    EXPECT_EQ(TopLevelWords(cmd, rwSELECT).size(), 3u);
    EXPECT_EQ(TopLevelWords(cmd, rwUNION).size(), 2u);
    EXPECT_EQ(TopLevelWords(cmd, rwWHERE).size(), 3u);
    std::vector<const TToken*> found;
    for (const TToken& t : cmd.Tokens)
      if (t.TokenType == tktParameter) found.push_back(&t);
    ASSERT_EQ(found.size(), 3u);
    for (const TToken* t : found) {
      EXPECT_EQ(t->Text, c.param);
      ASSERT_TRUE(t->ParamValue);
      EXPECT_EQ(t->ParamValue->AsInt64(), 42);
    }
    // Distinct pointers show that the first two occurrences do not share one value object.
    EXPECT_NE(found[0]->ParamValue.get(), found[1]->ParamValue.get());
    // Without the parameter the text cannot be run.
    EXPECT_THROW(TORQLexer(c.text, false, nullptr), std::exception);
  }
}

// A value parsed from token `start` of the current statement; the lexer must
// stop on `endWord` (or at a comma / closing parenthesis / the end when rwAny).
TORQVariant ParseConstant(TORQLexer& lexer, int start, std::string* stoppedAt = nullptr) {
  // Moves the lexer to the item's first token. ParseValue consumes tokens up to the end of the
  // constant and leaves the lexer on the next token, whose text tells the caller where parsing
  // stopped.
  lexer.SetCurrentTokenNo(start);
  TORQExpression e;
  EXPECT_TRUE(e.ParseValue(lexer));
  TToken rest;
  lexer.GetCurrentToken(rest);
  if (stoppedAt) *stoppedAt = rest.Text;
  // Evaluation runs without binding the expression to any rows.
  return e.Evaluate();
}

TEST(MigrationScripts, DefaultClausesOfTheWorkScriptAreConstants) {
  TORQLexer lexer(WorkDatabaseScript());
  std::vector<std::string> seen;
  while (lexer.GetNextCommand()) {
    const TSQLCommand& cmd = lexer.Command(lexer.CurrentCommandNo());
    for (int i = 0; i < cmd.NumTokens(); ++i) {
      if (!IsReservedWord(cmd.Tokens[static_cast<size_t>(i)], rwDEFAULT)) continue;
      // In CREATE TABLE the table name is token 2. With a one-token column type, the column name
      // lies two tokens before DEFAULT, so "Remise <type> DEFAULT 0" in Avoirs_A gives
      // Avoirs_A.Remise.
      std::string where = cmd.Tokens[2].Text + "." + cmd.Tokens[static_cast<size_t>(i - 2)].Text;
      std::string stopped;
      TORQVariant v = ParseConstant(lexer, i + 1, &stopped);
      // Stopping on a comma means the default ends its column definition and another definition
      // follows.
      EXPECT_EQ(stopped, ",") << where;
      ASSERT_FALSE(v.IsNull()) << where;
      // Boolean defaults must be False, and every other default must be the number 0.
      if (v.Type() == bftBoolean) {
        EXPECT_FALSE(v.AsBoolean()) << where;
        seen.push_back(where + "=False");
      } else {
        EXPECT_EQ(v.AsInt64(), 0) << where;
        seen.push_back(where + "=0");
      }
    }
  }
  // Only Avoirs_A and Avoirs_V carry the three boolean flags; Avoirs_AP and Avoirs_VP have only
  // the Remise default.
  std::vector<std::string> expected;
  for (const char* t : {"Avoirs_A", "Avoirs_V"}) {
    expected.push_back(std::string(t) + ".Remise=0");
    for (const char* c : {"IS_Canceled", "ID_Delivered", "IS_Declared"})
      expected.push_back(std::string(t) + "." + c + "=False");
  }
  expected.push_back("Avoirs_AP.Remise=0");
  expected.push_back("Avoirs_VP.Remise=0");
  EXPECT_EQ(seen, expected);
}

// The VALUES lists of every INSERT of both scripts, evaluated.
std::vector<std::vector<TORQVariant>> InsertRows(TORQLexer& lexer) {
  std::vector<std::vector<TORQVariant>> rows;
  while (lexer.GetNextCommand()) {
    const TSQLCommand& cmd = lexer.Command(lexer.CurrentCommandNo());
    // Statements other than INSERT are skipped. Each INSERT must have exactly one depth-0 VALUES,
    // followed by an opening parenthesis.
    if (!IsReservedWord(cmd.Tokens.at(0), rwINSERT)) continue;
    auto values = TopLevelWords(cmd, rwVALUES);
    EXPECT_EQ(values.size(), 1u);
    if (values.empty()) continue;
    int open = values[0] + 1;
    EXPECT_EQ(cmd.Tokens.at(static_cast<size_t>(open)).TokenType, tktLeftParenthesis);
    std::vector<TORQVariant> row;
    // The items run from just inside the parenthesis up to the last token, which is left out as
    // the closing parenthesis. For VALUES (1, 'a') the starts are the 1 and the 'a'.
    for (int start : ItemStarts(cmd, open + 1, cmd.NumTokens() - 1)) {
      std::string stopped;
      row.push_back(ParseConstant(lexer, start, &stopped));
      // The last item stops on the closing parenthesis; the others stop on a comma.
      EXPECT_TRUE(stopped == "," || stopped == ")") << Signature(cmd) << " stopped at " << stopped;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

TEST(MigrationScripts, WorkScriptParamsRowsEvaluate) {
  TORQLexer lexer(WorkDatabaseScript());
  auto rows = InsertRows(lexer);
  // The work script's only INSERTs are its three Params rows.
  ASSERT_EQ(rows.size(), 3u);
  const char* names[] = {"Seuil Espece Facture", "Taux de Timbre", "Valeur Timbre Forfaitaire"};
  const double amounts[] = {100000, 1, 2500};
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 5u);
    // Each row holds an id from 1 to 3, a name, a NULL, an amount and a true flag.
    EXPECT_EQ(rows[i][0].AsInt64(), static_cast<int64_t>(i + 1));
    EXPECT_EQ(rows[i][1].AsString(), names[i]);
    EXPECT_TRUE(rows[i][2].IsNull());
    EXPECT_EQ(rows[i][3].AsDouble(), amounts[i]);
    EXPECT_TRUE(rows[i][4].AsBoolean());
  }
}

// The flag bitmaps reach MimeToBin with a line break inside the Base64 text;
// each decodes to the whole 1006-byte bitmap.
TEST(MigrationScripts, SettingsScriptRowsEvaluateIncludingTheFlagBitmaps) {
  TORQLexer lexer(SettingsDatabaseScript());
  auto rows = InsertRows(lexer);
  // The 36 rows are six Region rows, one Grids row and 29 Params rows, in script order.
  ASSERT_EQ(rows.size(), 36u);
  const char* countries[] = {"Alg\xE9rie", "Tunisie", "Maroque", "Libye", "France", "Canada"};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(countries[i]);
    ASSERT_EQ(rows[i].size(), 9u);
    EXPECT_EQ(rows[i][1].AsString(), countries[i]);
    // Column 8 holds the bitmap. A full 1006 bytes starting with BM shows the decoding did not
    // stop where the text breaks.
    std::string bmp = rows[i][8].AsBytes();
    ASSERT_EQ(bmp.size(), 1006u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
  }
  EXPECT_EQ(rows[4][2].AsString(), "\x80");  // the euro sign in Windows-1252
  // Row 6 is the five-value Grids insert; every later row is a four-value Params insert.
  ASSERT_EQ(rows[6].size(), 5u);
  EXPECT_EQ(rows[6][1].AsString(), "Produits");
  for (size_t i = 7; i < rows.size(); ++i) ASSERT_EQ(rows[i].size(), 4u);
  EXPECT_EQ(rows[7][1].AsString(), "Clients_Historique");
  EXPECT_FALSE(rows[7][3].AsBoolean());
  // The last Params row has id 52 and a NULL third value.
  EXPECT_EQ(rows.back()[0].AsInt64(), 52);
  EXPECT_TRUE(rows.back()[2].IsNull());
}

// SET values of the work script: number constants and the double-quoted
// payment-mode texts, which stand alone and so are text constants.
TEST(MigrationScripts, WorkScriptSetValuesAreConstants) {
  TORQLexer lexer(WorkDatabaseScript());
  std::vector<std::string> values;
  while (lexer.GetNextCommand()) {
    const TSQLCommand& cmd = lexer.Command(lexer.CurrentCommandNo());
    // Only UPDATE statements are checked, and each must have exactly one depth-0 SET.
    if (!IsReservedWord(cmd.Tokens.at(0), rwUPDATE)) continue;
    auto set = TopLevelWords(cmd, rwSET);
    ASSERT_EQ(set.size(), 1u);
    auto where = TopLevelWords(cmd, rwWHERE);
    // The SET items end at WHERE when there is one, otherwise at the end of the statement.
    int end = where.empty() ? cmd.NumTokens() : where[0];
    for (int start : ItemStarts(cmd, set[0] + 1, end)) {
      EXPECT_EQ(cmd.Tokens.at(static_cast<size_t>(start + 1)).Text, "=");
      // Each item is a column, then "=", then a value, so the value starts two tokens after the
      // column. AsString renders numbers as text, so DB_Ver gives DB_Ver=3.8.
      values.push_back(cmd.Tokens[static_cast<size_t>(start)].Text + "=" + ParseConstant(lexer, start + 2).AsString());
    }
    if (!where.empty()) {
      // Parsing the WHERE condition must consume the rest of the statement. GetCurrentToken then
      // finds no token, and any leftover text is printed on failure.
      lexer.SetCurrentTokenNo(where[0] + 1);
      TORQExpression condition;
      condition.ParseSearchCondition(lexer);
      TToken rest;
      EXPECT_FALSE(lexer.GetCurrentToken(rest)) << rest.Text;
    }
  }
  // The eight SET values of the six UPDATEs, in statement order.
  std::vector<std::string> expected{"DB_Ver=3.8",         "App_Ver=5.7",       "App_Build=1",
                                    "Libelle=A Terme",    "Libelle=Esp\xE8" "ce", "SU=1",
                                    "Prix_A_TVA=0",       "Prix_A_TTC=0"};
  EXPECT_EQ(values, expected);
}

}  // namespace
}  // namespace duz::test
