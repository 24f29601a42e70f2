/*
 * Checks the SQL lexer. It covers how a script is split into statements and typed tokens, and how
 * scanning errors report a native error number with a line and column. It also covers how named
 * and question-mark parameters are bound to copies of values from a parameter list, how positions
 * are counted, and how the cursor methods walk statements and tokens. Render flattens the whole
 * scan into one string, so each table-driven case can compare everything at once. The
 * reserved-word test ties each word's identity to its place in a fixed list.
 */
#include "sqlengine/sql/lexer/lexer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sqlengine/orq_exception.h"
#include "sqlengine/sql/lexer/sql_params.h"

namespace duz {
namespace {

// Every statement's tokens as "kind:text" words, statements joined by " ; ".
std::string Render(const TORQLexer& lexer) {
  // Statements are read by index and a separator is written only between two of them, so a script
  // with no statements renders as "". For example, "a;b" renders as "S:a ; S:b".
  std::ostringstream out;
  for (int c = 0; c < lexer.CommandCount(); ++c) {
    if (c) out << " ; ";
    const TSQLCommand& cmd = lexer.Command(c);
    for (int t = 0; t < cmd.NumTokens(); ++t) {
      // NumTokens returns an int, so the index is cast to size_t before indexing the vector.
      const TToken& tok = cmd.Tokens[static_cast<size_t>(t)];
      if (t) out << ' ';
      // Word-like kinds print a one-letter prefix followed by the token text. Punctuation prints
      // only its symbol. An empty quoted string still shows as "Q:". Any kind not listed prints
      // "?", so an unexpected token type makes a case fail visibly instead of vanishing from the
      // output.
      switch (tok.TokenType) {
        case tktString: out << "S:" << tok.Text; break;
        case tktQuotedString: out << "Q:" << tok.Text; break;
        case tktBracketedString: out << "B:" << tok.Text; break;
        case tktInt: out << "I:" << tok.Text; break;
        case tktFloat: out << "F:" << tok.Text; break;
        case tktReservedWord: out << "R:" << tok.Text; break;
        case tktParameter: out << "P:" << tok.Text; break;
        case tktLeftParenthesis: out << "("; break;
        case tktRightParenthesis: out << ")"; break;
        case tktComma: out << ","; break;
        case tktDot: out << "."; break;
        default: out << "?"; break;
      }
    }
  }
  return out.str();
}

// One scan case: the input script, and the exact Render output expected for it. An empty tokens
// string means no statement is kept at all.
struct ScanCase {
  const char* sql;
  const char* tokens;
};

class LexerScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(LexerScan, Tokens) {
  // The second argument is true and no parameter list is given, so ':b' and '?' come back as plain
  // words, as the last case expects.
  TORQLexer lexer(GetParam().sql, true);
  // The input script is streamed with the failure so that the failing case in the table can be
  // identified.
  EXPECT_EQ(Render(lexer), GetParam().tokens) << GetParam().sql;
}

// Some cases need care. Doubled delimiters escape themselves in each quoting form: '' in single
// quotes and ]] in brackets. Back-quoted text takes either a backslash escape or a doubled back
// quote. Back-quoted names come back as plain S tokens, so "`select`" is a name while bare select
// is the reserved word. Empty statements from repeated semicolons are dropped, and a semicolon
// inside a quote or a comment does not split the script.
INSTANTIATE_TEST_SUITE_P(
    Cases, LexerScan,
    ::testing::Values(
        // statement separation
        ScanCase{"SELECT 1;;", "R:SELECT I:1"}, ScanCase{"-- only a comment", ""},
        ScanCase{";; /* c */ ;\n", ""}, ScanCase{"", ""}, ScanCase{"a;b", "S:a ; S:b"},
        ScanCase{"a/*x;y*/b", "S:a S:b"}, ScanCase{"'a;b' c", "Q:a;b S:c"},
        // comments end tokens and win over minus signs
        ScanCase{"a--b\nc", "S:a S:c"}, ScanCase{"1--2", "I:1"}, ScanCase{"a/* never closed ; b", "S:a"},
        // quoted, bracketed and back-quoted names
        ScanCase{"V1.\"ID_Vente\"", "S:V1 . Q:ID_Vente"}, ScanCase{"\"AF\"", "Q:AF"},
        ScanCase{"'It''s'", "Q:It's"}, ScanCase{"[a]]b]", "B:a]b"}, ScanCase{"`a\\`b`", "S:a`b"},
        ScanCase{"`a\\\\b`", "S:a\\b"}, ScanCase{"`a``b`", "S:a`b"}, ScanCase{"'a\r\nb'", "Q:a\r\nb"},
        ScanCase{"`select` [select] select", "S:select B:select R:select"}, ScanCase{"''", "Q:"},
        ScanCase{"it's a[b]", "S:it's S:a[b]"},
        // numbers
        ScanCase{"1e-5 2.5E+3", "F:1e-5 F:2.5E+3"}, ScanCase{"2-3", "I:2 S:- I:3"}, ScanCase{".5", "F:.5"},
        ScanCase{"1+2", "I:1 S:+ I:2"}, ScanCase{"007", "I:007"}, ScanCase{"a.5", "S:a F:.5"},
        // operators and punctuation
        ScanCase{"a<>b", "S:a S:<> S:b"}, ScanCase{"a<=b", "S:a S:<= S:b"}, ScanCase{"a>=b", "S:a S:>= S:b"},
        ScanCase{"a||b", "S:a S:|| S:b"}, ScanCase{"a|b<c>d", "S:a S:| S:b S:< S:c S:> S:d"},
        ScanCase{"a+b-c", "S:a S:+ S:b S:- S:c"}, ScanCase{"x=1*2/3", "S:x S:= I:1 S:* I:2 S:/ I:3"},
        ScanCase{"f(a,b)", "S:f ( S:a , S:b )"}, ScanCase{"t.*", "S:t . S:*"}, ScanCase{"x.y", "S:x . S:y"},
        // with parameter resolution switched off, ':' and '?' words stay words
        ScanCase{"a=:b AND c=?", "S:a S:= S::b R:AND S:c S:= S:?"}));

// code is the expected NativeError. message is the full text, including the " - Native error: N"
// suffix the exception appends.
struct ErrorCase {
  const char* sql;
  int code;
  const char* message;
};

class LexerError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(LexerError, RaisesWithNumberAndPlace) {
  // The list holds a single parameter, named Known. Any other name fails, and in "? ?" the first
  // '?' takes position 1 while the second asks for Param2, which the one-entry list lacks.
  TORQSQLParams params;
  params.AddParam().Name = "Known";
  try {
    // Constructing the lexer scans the whole script and throws on the first error, so reaching the
    // next line means nothing was raised.
    TORQLexer lexer(GetParam().sql, false, &params);
    ADD_FAILURE() << "no error for " << GetParam().sql;
  } catch (const EORQException& e) {
    EXPECT_EQ(e.NativeError(), GetParam().code);
    EXPECT_EQ(e.Message(), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LexerError,
    ::testing::Values(
        ErrorCase{"12abc", 30062, "Invalid numeric symbol 'a' at line 1, column 3 - Native error: 30062"},
        ErrorCase{"x\n 12'y'", 30062, "Invalid numeric symbol ''' at line 2, column 4 - Native error: 30062"},
        ErrorCase{"f(a, (b)", 30059, "Missing symbol ')' at line 1, column 6 - Native error: 30059"},
        ErrorCase{"f(a))", 30060, "Unexpected symbol ')' found at line 1, column 5 - Native error: 30060"},
        ErrorCase{"'abc", 30061, "Unterminated string at line 1, column 1 - Native error: 30061"},
        ErrorCase{"x;\n  [abc;\n\nmore", 30061, "Unterminated string at line 2, column 3 - Native error: 30061"},
        // the parenthesis check comes before the open quote
        ErrorCase{"f('abc", 30059, "Missing symbol ')' at line 1, column 2 - Native error: 30059"},
        // an error in a later statement aborts the whole script
        ErrorCase{"SELECT 1; f(", 30059, "Missing symbol ')' at line 1, column 12 - Native error: 30059"},
        ErrorCase{"a = :Nope", 30358, "Value for parameter 'Nope' not found - Native error: 30358"},
        ErrorCase{"? ?", 30358, "Value for parameter 'Param2' not found - Native error: 30358"},
        ErrorCase{":\"No pe\"", 30358, "Value for parameter 'No pe' not found - Native error: 30358"},
        ErrorCase{":'open", 30061, "Unterminated string at line 1, column 2 - Native error: 30061"}));

// The default constructor supplies no parameter list, so any named reference cannot be resolved
// and raises 30358.
TEST(LexerParams, AbsentListRaisesForEveryReference) {
  try {
    TORQLexer lexer(":x");
    ADD_FAILURE();
  } catch (const EORQException& e) {
    EXPECT_EQ(e.NativeError(), 30358);
  }
}

// Each occurrence of a named parameter gets its own value object. Names are matched ignoring
// letter case, while the token keeps the spelling as written.
TEST(LexerParams, EveryOccurrenceGetsItsOwnCopy) {
  TORQSQLParams params;
  params.AddParam().Name = "Other";
  TORQSQLParam& p = params.AddParam();
  p.Name = "ID_Vente";
  p.SetAsInt32(7);
  // "Other" comes first in the list, so binding must go by name, not position. All three spellings
  // match "ID_Vente".
  TORQLexer lexer("SELECT :ID_Vente, :id_vente, :ID_VENTE", false, &params);
  ASSERT_EQ(lexer.CommandCount(), 1);
  const auto& toks = lexer.Command(0).Tokens;
  std::vector<const TORQVariant*> seen;
  for (const TToken& t : toks) {
    if (t.TokenType != tktParameter) continue;
    ASSERT_TRUE(t.ParamValue);
    EXPECT_FALSE(t.ParamValue->IsNull());
    EXPECT_EQ(t.ParamValue->AsInt32(), 7);
    // The pointer comparison checks that no two parameter tokens share one value object.
    for (const TORQVariant* s : seen) EXPECT_NE(s, t.ParamValue.get());
    seen.push_back(t.ParamValue.get());
  }
  ASSERT_EQ(seen.size(), 3u);
  // The tokens are SELECT, :ID_Vente, comma, :id_vente, so index 3 is the second reference; its
  // text drops the colon and keeps the lower-case spelling.
  EXPECT_EQ(toks[3].Text, "id_vente");
  // A copy, not the parameter itself: changing the list leaves the tokens alone.
  p.SetAsInt32(8);
  EXPECT_EQ(toks[1].ParamValue->AsInt32(), 7);
}

// All three list entries share a name, and only the first has a value, 7. Every reference reading
// 7 shows that lookup stops at the first match.
TEST(LexerParams, DuplicateNamesBindTheFirst) {
  TORQSQLParams params;
  for (int i = 0; i < 3; ++i) params.AddParam().Name = "ID_Vente";
  params[0].SetAsInt32(7);
  TORQLexer lexer(":ID_Vente = :ID_Vente OR :ID_Vente", false, &params);
  int bound = 0;
  for (const TToken& t : lexer.Command(0).Tokens)
    if (t.TokenType == tktParameter) {
      EXPECT_EQ(t.ParamValue->AsInt32(), 7);
      ++bound;
    }
  EXPECT_EQ(bound, 3);
  // FindParam also ignores letter case and returns nullptr when no entry has the name.
  EXPECT_EQ(params.FindParam("id_vente"), &params[0]);
  EXPECT_EQ(params.FindParam("absent"), nullptr);
}

// Question marks are numbered across the whole script, not per statement. Each one is named ParamN
// and takes the Nth list entry; index 2 in each statement is the '?' after the name and '='.
TEST(LexerParams, QuestionMarksBindByPositionAcrossStatements) {
  TORQSQLParams params;
  params.AddParam().SetAsInt32(10);
  params.AddParam().SetAsInt32(20);
  TORQLexer lexer("a = ?; b = ?", false, &params);
  ASSERT_EQ(lexer.CommandCount(), 2);
  const TToken& first = lexer.Command(0).Tokens[2];
  const TToken& second = lexer.Command(1).Tokens[2];
  EXPECT_EQ(first.TokenType, tktParameter);
  EXPECT_EQ(first.Text, "Param1");
  EXPECT_EQ(first.ParamValue->AsInt32(), 10);
  EXPECT_EQ(second.Text, "Param2");
  EXPECT_EQ(second.ParamValue->AsInt32(), 20);
}

// A parameter name may be double-quoted, bracketed or single-quoted, and the token text is the
// bare name.
TEST(LexerParams, QuotedNamesAndBracketedNames) {
  TORQSQLParams params;
  params.AddParam().Name = "Name with space";
  params.AddParam().Name = "x";
  TORQLexer lexer(":\"Name with space\" :[x] :'x'", false, &params);
  EXPECT_EQ(Render(lexer), "P:Name with space P:x P:x");
  // ':"Name with space"' fills columns 1 to 18 (15 name characters between the quotes, which sit
  // at 2 and 18). A space follows at 19, so the next parameter's colon is at column 20, and the
  // token reports the colon's column.
  EXPECT_EQ(lexer.Command(0).Tokens[1].ColumnNum, 20);
}

// "\r\n" counts as one line end. Comments and quoted strings that span lines still advance the
// line count.
TEST(LexerPositions, LinesAndColumnsCountCommentsAndLineEnds) {
  TORQLexer lexer("SELECT a\r\n-- note\n  FROM\t/* x\n y */ t 'p\nq' z -- end");
  ASSERT_EQ(lexer.CommandCount(), 1);
  std::vector<std::pair<int, int>> got;
  for (const TToken& t : lexer.Command(0).Tokens) got.emplace_back(t.LineNum, t.ColumnNum);
  std::vector<std::pair<int, int>> want = {{1, 1}, {1, 8}, {3, 3}, {4, 7}, {4, 9}, {5, 4}};
  EXPECT_EQ(got, want);
}

TEST(LexerCursor, WalksStatementsAndTokens) {
  TORQLexer lexer("a b c; d");
  TToken tok;
  EXPECT_FALSE(lexer.GetCurrentToken(tok));  // no statement before the first GetNextCommand
  EXPECT_EQ(tok.TokenType, tktNone);
  ASSERT_TRUE(lexer.GetNextCommand());
  ASSERT_TRUE(lexer.GetCurrentToken(tok));
  EXPECT_EQ(tok.Text, "a");
  // LookNextToken returns the following token without moving, so the current index stays 0.
  ASSERT_TRUE(lexer.LookNextToken(tok));
  EXPECT_EQ(tok.Text, "b");
  EXPECT_EQ(lexer.GetCurrentTokenNo(), 0);
  ASSERT_TRUE(lexer.GetNextToken(tok));
  EXPECT_EQ(tok.Text, "b");
  ASSERT_TRUE(lexer.GetNextToken(tok));
  EXPECT_EQ(tok.Text, "c");
  // Past the end: tktNone with empty text, and the position still moves.
  EXPECT_FALSE(lexer.GetNextToken(tok));
  EXPECT_EQ(tok.TokenType, tktNone);
  EXPECT_EQ(tok.Text, "");
  EXPECT_EQ(tok.ReservedWord, rwAny);
  EXPECT_EQ(lexer.GetCurrentTokenNo(), 3);
  EXPECT_FALSE(lexer.GetCurrentToken(tok));
  // The two-argument form moves the cursor and also returns the token at the new index.
  ASSERT_TRUE(lexer.SetCurrentTokenNo(1, tok));
  EXPECT_EQ(tok.Text, "b");
  // Index 5 is beyond the three tokens, so the move is refused.
  EXPECT_FALSE(lexer.SetCurrentTokenNo(5));
  EXPECT_TRUE(lexer.SetCurrentTokenNo(0));
  ASSERT_TRUE(lexer.GetNextCommand());
  ASSERT_TRUE(lexer.GetCurrentToken(tok));
  EXPECT_EQ(tok.Text, "d");
  // Once the last statement has been passed, further calls keep returning false and no current
  // token exists.
  EXPECT_FALSE(lexer.GetNextCommand());
  EXPECT_FALSE(lexer.GetNextCommand());
  EXPECT_FALSE(lexer.GetCurrentToken(tok));
}

// Statements can be built without scanning: AddCommand opens a statement, and AddToken appends to
// it.
TEST(LexerCursor, BuildsStatementsFromCode) {
  TORQLexer lexer("");
  EXPECT_EQ(lexer.CommandCount(), 0);
  lexer.AddCommand();
  TToken word;
  word.TokenType = tktReservedWord;
  word.ReservedWord = rwSELECT;
  word.Text = "SELECT";
  lexer.AddToken(word);
  TToken star;
  star.TokenType = tktString;
  star.Text = "*";
  lexer.AddToken(star);
  EXPECT_EQ(lexer.CommandCount(), 1);
  // After two appends the current index is 1, the last token added.
  EXPECT_EQ(lexer.GetCurrentTokenNo(), 1);
  TToken tok;
  ASSERT_TRUE(lexer.SetCurrentTokenNo(0, tok));
  EXPECT_TRUE(IsReservedWord(tok, rwSELECT));
  // rwAny matches any reserved-word token. star is a plain string token, so it matches nothing,
  // not even rwAny.
  EXPECT_TRUE(IsReservedWord(tok, rwAny));
  EXPECT_FALSE(IsReservedWord(tok, rwFROM));
  EXPECT_FALSE(IsReservedWord(star, rwAny));
}

// The reserved words in the order that gives them their identities.
constexpr const char* kReservedList =
    "ACTION, ADD, ALL, ALLOCATE, ALTER, AND, ANY, ARE, AS, ASC, ASSERTION, AT, AUTHORIZATION, AVG, BEGIN, "
    "BETWEEN, BIT, BIT_LENGTH, BOTH, BY, CASCADE, CASCADED, CASE, CAST, CATALOG, CHAR, CHARACTER, CHAR_LENGTH, "
    "CHARACTER_LENGTH, CHECK, CLOSE, COALESCE, COLLATE, COLLATION, COLUMN, COMMIT, CONNECT, CONNECTION, "
    "CONSTRAINT, CONSTRAINTS, CONTINUE, CONVERT, CORRESPONDING, COUNT, CREATE, CROSS, CURRENT, CURRENT_DATE, "
    "CURRENT_TIME, CURRENT_TIMESTAMP, CURRENT_USER, CURSOR, DATE, DAY, DEALLOCATE, DEC, DECIMAL, DECLARE, "
    "DEFAULT, DEFERRABLE, DEFERRED, DELETE, DESC, DESCRIBE, DESCRIPTOR, DIAGNOSTICS, DISCONNECT, DISTINCT, "
    "DOMAIN, DOUBLE, DROP, ELSE, END, END-EXEC, ESCAPE, EXCEPT, EXCEPTION, EXEC, EXECUTE, EXISTS, EXTERNAL, "
    "EXTRACT, FALSE, FETCH, FIRST, FLOAT, FOR, FOREIGN, FOUND, FROM, FULL, GET, GLOBAL, GO, GOTO, GRANT, "
    "GROUP, HAVING, HOUR, IDENTITY, IMMEDIATE, IN, INDICATOR, INITIALLY, INNER, INPUT, INSENSITIVE, INSERT, "
    "INT, INTEGER, INTERSECT, INTERVAL, INTO, IS, ISOLATION, JOIN, KEY, LANGUAGE, LAST, LEADING, LEFT, LEVEL, "
    "LIKE, LOCAL, LOWER, MATCH, MAX, MEMORY, MIN, MINUS, MINUTE, MODULE, MONTH, NAMES, NATIONAL, NATURAL, "
    "NCHAR, NEXT, NO, NOT, NULL, NULLIF, NUMERIC, OCTET_LENGTH, OF, ON, ONLY, OPEN, OPTION, OR, ORDER, OUTER, "
    "OUTPUT, OVERLAPS, PAD, PARTIAL, POSITION, PRECISION, PREPARE, PRESERVE, PRIMARY, PRIOR, PRIVILEGES, "
    "PROCEDURE, PUBLIC, READ, REAL, REFERENCES, RELATIVE, RESTRICT, REVOKE, RIGHT, ROLLBACK, ROWS, SCHEMA, "
    "SCROLL, SECOND, SECTION, SELECT, SESSION, SESSION_USER, SET, SIZE, SMALLINT, SOME, SPACE, SQL, SQLCODE, "
    "SQLERROR, SQLSTATE, SUBSTRING, SUM, SYSTEM_USER, TABLE, TEMPORARY, THEN, TIME, TIMESTAMP, TIMEZONE_HOUR, "
    "TIMEZONE_MINUTE, TO, TOP, TRAILING, TRANSACTION, TRANSLATE, TRANSLATION, TRIM, TRUE, UNION, UNIQUE, "
    "UNKNOWN, UPDATE, UPPER, USAGE, USER, USING, VALUE, VALUES, VARCHAR, VARYING, VIEW, WHEN, WHENEVER, WHERE, "
    "WITH, WORK, WRITE, YEAR, ZONE, PASSWORD, BLOBBLOCKSIZE, BLOBCOMPRESSIONMODE, BLOBCOMPRESSIONALGORITHM, "
    "LASTAUTOINC, MODIFY, NEW, INDEX, NOCASE, LTRIM, RTRIM, POS, LENGTH, SYSDATE, NOW, TODATE, TOSTRING, "
    "AUTOINDEXES, NOAUTOINDEXES, INCREMENT, LASTVALUE, MAXVALUE, MINVALUE, CYCLED, NOMAXVALUE, NOMINVALUE, "
    "NOCYCLED, INITIALVALUE, STARTVALUE, RENAME, START, FLUSH, AUTOINC, MIMETOBIN, ROWNUM, IF, TRUNCATE, ABS, "
    "ACOS, ASIN, ATAN, CEIL, COS, EXP, FLOOR, LOG, POWER, RAND, ROUND, SIGN, SIN, SQR, SQRT, HALFEVEN, "
    "HALFPOS, HALFNEG, HALFDOWN, HALFUP, RNDNEG, RNDPOS, RNDDOWN, RNDUP";

// Each reserved word's identity is its 1-based position in kReservedList, and rwAny is one past
// the last (292). FindReservedWord returns rwAny for words not in the list.
TEST(ReservedWords, IdentitiesArePositionsInTheList) {
  std::vector<std::string> words;
  std::string list = kReservedList;
  // Skipping two characters passes the ", " separator. After the last word, end is the list size,
  // so start goes past it and the loop stops.
  for (size_t start = 0; start < list.size();) {
    size_t end = list.find(", ", start);
    if (end == std::string::npos) end = list.size();
    words.push_back(list.substr(start, end - start));
    start = end + 2;
  }
  ASSERT_EQ(words.size(), 291u);
  EXPECT_EQ(rwAny, 292);
  for (size_t i = 0; i < words.size(); ++i) {
    const int identity = static_cast<int>(i + 1);
    EXPECT_EQ(FindReservedWord(words[i]), identity) << words[i];
    EXPECT_EQ(ReservedWordText(identity), words[i]);
    if (words[i] == "END-EXEC") continue;  // the minus sign splits it in a text
    // Any letter case in the text; the token keeps the text as written.
    std::string lower = words[i];
    // Each character is cast to unsigned char before tolower, because passing a negative char
    // value is undefined.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    TORQLexer lexer(lower);
    ASSERT_EQ(lexer.CommandCount(), 1) << lower;
    const TToken& tok = lexer.Command(0).Tokens.at(0);
    EXPECT_EQ(tok.TokenType, tktReservedWord) << lower;
    EXPECT_EQ(tok.ReservedWord, identity) << lower;
    EXPECT_EQ(tok.Text, lower);
  }
  // LOGICAL is a column type word, not a reserved word.
  EXPECT_EQ(FindReservedWord("LOGICAL"), rwAny);
  EXPECT_EQ(rwSELECT, 179);
  EXPECT_EQ(rwRNDUP, 291);
  EXPECT_EQ(rwEND_EXEC, 74);
}

}  // namespace
}  // namespace duz
