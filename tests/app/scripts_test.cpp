// Structure of the carried SQL texts: statement order, the split Region
// rows and their flag bitmaps, the totals query branches.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "app/scripts/region_rows.h"
#include "app/scripts/scripts.h"
#include "platform/text.h"

namespace duz::app::scripts {
namespace {

// Splits only on CR LF, so a lone LF stays inside a line. A final CR LF adds no empty element: for
// "a\r\nb\r\n", start goes 0, 3, 6 and the loop ends with {"a", "b"}. Without a final CR LF, end
// becomes the size and start passes it by 2, which also ends the loop.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

// Statements without comments, blanks collapsed, in order.
std::vector<std::string> Statements(const std::string& text) {
  std::string code;
  for (const std::string& line : Lines(text))
    if (line.rfind("--", 0) != 0) code += line + " ";
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false;
  for (char c : code) {
    // Each single quote flips the state, so a ';' inside a literal does not end a statement; a
    // doubled quote flips twice and leaves the state as it was.
    if (c == '\'') quoted = !quoted;
    if (c == ';' && !quoted) {
      // Only leading blanks are trimmed; trailing spaces stay in the statement.
      size_t b = cur.find_first_not_of(' ');
      out.push_back(cur.substr(b));
      cur.clear();
    } else {
      cur += c;
    }
  }
  // Anything after the last ';' other than blanks fails the test.
  EXPECT_EQ(cur.find_first_not_of(' '), std::string::npos) << "text after the last statement";
  return out;
}

// The first three words of a statement ("DROP TABLE Avoirs_A").
std::string Head(const std::string& statement) {
  size_t end = 0;
  // Searching starts at 0 for the first word and at end+1 after that, with words ending at a space
  // or '('. For "CREATE TABLE Avoirs_A (ID", end goes 6, 12, 21, giving "CREATE TABLE Avoirs_A".
  // With fewer than three words, end becomes npos and the whole statement is returned.
  for (int words = 0; words < 3 && end != std::string::npos; ++words) {
    end = statement.find_first_of(" (", end + (words ? 1 : 0));
  }
  return statement.substr(0, end);
}

uint32_t U32(const std::string& b, size_t at) {
  uint32_t v;
  // memcpy avoids misaligned reads; the value is in host byte order, while the BMP header fields
  // are little-endian.
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
uint16_t U16(const std::string& b, size_t at) {
  uint16_t v;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}

// Characters outside the alphabet, including '=' padding and line breaks, are skipped. Six bits
// are added per character and a byte is emitted whenever eight are held, so four characters give
// three bytes; fewer than eight leftover bits are dropped. Shifting acc left discards its high
// bits, but a byte only ever needs the low 14.
std::string DecodeBase64(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    size_t v = alphabet.find(c);
    if (v == std::string::npos) continue;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

TEST(WorkDatabaseScript, StatementsInOrder) {
  const std::string& text = WorkDatabaseScript();
  std::vector<std::string> lines = Lines(text);
  EXPECT_EQ(lines.at(0), "-- Tables Creation");
  EXPECT_EQ(lines.at(1), "-- -------------------");
  // Only the first line ending is checked: the first LF must directly follow the first CR.
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << "lines end with CR LF";

  std::vector<std::string> heads;
  for (const std::string& s : Statements(text)) heads.push_back(Head(s));
  std::vector<std::string> expected;
  // Seven tables, each dropped then created, so in the statement list index 1 is the CREATE of
  // Avoirs_A, 3 of Avoirs_V, 9 of Commandes and 13 of Params. The three Params inserts, eleven
  // ALTERs and six UPDATEs follow; Head cuts an UPDATE after SET.
  for (const char* t : {"Avoirs_A", "Avoirs_V", "Avoirs_AP", "Avoirs_VP", "Commandes", "Commandes_Produit", "Params"}) {
    expected.push_back(std::string("DROP TABLE ") + t);
    expected.push_back(std::string("CREATE TABLE ") + t);
  }
  for (int i = 0; i < 3; ++i) expected.push_back("INSERT INTO Params");
  for (const char* t : {"Produit", "Ventes", "Ventes", "Ventes", "Ventes", "Achats", "Achats", "Achats", "Achats",
                        "Achats_Produit", "Achats_Produit"})
    expected.push_back(std::string("ALTER TABLE ") + t);
  for (const char* t : {"UPDATE Config SET", "UPDATE Modes_Pay SET", "UPDATE Modes_Pay SET", "UPDATE Produit SET",
                        "UPDATE Achats_Produit SET", "UPDATE Achats_Produit SET"})
    expected.push_back(t);
  EXPECT_EQ(heads, expected);
  EXPECT_EQ(lines.back(), "-- No Thing");
}

TEST(WorkDatabaseScript, CreditNoteTablesHaveTwentyOneColumnsAndTheirIndexes) {
  std::vector<std::string> st = Statements(WorkDatabaseScript());
  auto columns = [](const std::string& create) {
    // Commas plus one gives the comma-separated items; the two index clauses are not columns. For
    // example, 22 commas give 23 items and 21 columns.
    return std::count(create.begin(), create.end(), ',') + 1 - 2;  // minus the two index clauses
  };
  EXPECT_EQ(columns(st.at(1)), 21);
  EXPECT_EQ(columns(st.at(3)), 21);
  EXPECT_NE(st.at(1).find("PRIMARY KEY Idx_ID (ID_Avoir),"), std::string::npos);
  EXPECT_NE(st.at(1).find("INDEX Idx_Fournis (ID_Fournis) )"), std::string::npos);
  EXPECT_NE(st.at(3).find("PRIMARY KEY Idx_ID (ID_Avoir),"), std::string::npos);
  EXPECT_NE(st.at(3).find("INDEX Idx_Client (ID_Client) )"), std::string::npos);
  EXPECT_NE(st.at(9).find("INDEX ID_Fournis (ID_Fournis)"), std::string::npos);
  EXPECT_EQ(st.at(13).find("INDEX"), std::string::npos) << "Params has no index";
  // The payment-mode text reaches the engine in Windows-1252.
  EXPECT_NE(WorkDatabaseScript().find("Libelle = \"Esp\xE8" "ce\" WHERE ID = 1 ;"), std::string::npos);
}

TEST(SettingsDatabaseScript, RegionRowsAreSplitAfter1024Characters) {
  const std::string& text = SettingsDatabaseScript();
  std::vector<std::string> lines = Lines(text);
  EXPECT_EQ(lines.at(0), "-- Quorvel Plus 5.7 build 1 :");
  int rows = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("INSERT INTO Region values (", 0) != 0) continue;
    ++rows;
    SCOPED_TRACE(lines[i].substr(0, 60));
    // The first line of each Region insert is exactly 1024 characters. The next line closes both
    // the literal and the statement with "'));", and since that is its only quote, the literal
    // opened on the first line carries on across the break.
    EXPECT_EQ(lines[i].size(), 1024u);
    const std::string& rest = lines.at(i + 1);
    EXPECT_EQ(rest.substr(rest.size() - 4), "'));");
    EXPECT_EQ(rest.find('\''), rest.size() - 4) << "the literal continues on the second line";
    size_t open = lines[i].find("MimeToBin('");
    ASSERT_NE(open, std::string::npos);
    // "MimeToBin('" is 11 characters, so open + 11 is the first Base64 character, which must come
    // before the cut at 1024.
    EXPECT_LT(open + 11, 1024u) << "the split falls inside the Base64 text";
  }
  EXPECT_EQ(rows, 6);
  EXPECT_NE(text.find("(1, 'Alg\xE9rie', 'DA', 'DZD'"), std::string::npos);
  EXPECT_NE(text.find("(5, 'France', '\x80', 'Euro'"), std::string::npos);
}

TEST(SettingsDatabaseScript, StatementsInOrder) {
  std::vector<std::string> st = Statements(SettingsDatabaseScript());
  // DROP and CREATE Region, 6 Region rows, 1 Grids row, 29 Params rows (indices 9 to 37), the
  // ssn_properties update, and 5 udmaj updates: 44 statements.
  ASSERT_EQ(st.size(), 2u + 6 + 1 + 29 + 1 + 5);
  EXPECT_EQ(st[0], "DROP TABLE Region");
  EXPECT_NE(st[1].find("'Decimal' CHAR(1)"), std::string::npos);
  EXPECT_NE(st[1].find("'Group' CHAR(1)"), std::string::npos);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Head(st[2 + i]), "INSERT INTO Region");
  EXPECT_EQ(st[8], "INSERT INTO Grids values (18, 'Produits', 'Liste_Produits', True, True)");
  std::vector<int> numbers;
  for (int i = 9; i < 38; ++i) {
    EXPECT_EQ(Head(st[i]), "INSERT INTO Params");
    // stoi reads the number after the first '(' and skips any leading blanks.
    numbers.push_back(std::stoi(st[i].substr(st[i].find('(') + 1)));
  }
  EXPECT_EQ(numbers.front(), 22);
  // Numbers 49 and 50 are absent: index 26 holds 48 and index 27 holds 51.
  EXPECT_EQ(numbers[26], 48);
  EXPECT_EQ(numbers[27], 51);
  EXPECT_EQ(numbers.back(), 52);
  EXPECT_EQ(st[38], "UPDATE ssn_properties SET ssn_ver = '3.7'");
  // udmaj: five columns in order, the scrambled values of 14, 19, 18 and 9 characters.
  const std::string prefix = "UpDate udmaj SET ";
  std::vector<std::pair<std::string, size_t>> got;
  for (int i = 39; i < 44; ++i) {
    ASSERT_EQ(st[i].rfind(prefix, 0), 0u) << st[i];
    size_t eq = st[i].find(" = '");
    ASSERT_NE(eq, std::string::npos) << st[i];
    ASSERT_EQ(st[i].back(), '\'') << st[i];
    // eq points at the 4-character " = '", and one more character is the closing quote, so size -
    // eq - 5 is the value's length. For "... = 'abcd'", the size is eq + 9 and the length is 4.
    got.emplace_back(st[i].substr(prefix.size(), eq - prefix.size()), st[i].size() - eq - 5);
  }
  std::vector<std::pair<std::string, size_t>> want{{"pm1sv", 14}, {"pm2pt", 4}, {"pm3d", 19}, {"pm4u", 18}, {"pm5p", 9}};
  EXPECT_EQ(got, want);
  // st[40] is the pm2pt update, whose 4-character value is '3306'.
  EXPECT_NE(st[40].find("'3306'"), std::string::npos);
}

TEST(RegionFlags, AreTwentyTwoByFourteenTwentyFourBitBitmaps) {
  for (const RegionRow& r : RegionRows()) {
    SCOPED_TRACE(r.Country);
    std::string bmp = DecodeBase64(r.FlagBase64);
    // A 54-byte header plus 952 pixel bytes makes 1006.
    ASSERT_EQ(bmp.size(), 1006u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(U32(bmp, 2), 1006u);   // file size
    EXPECT_EQ(U32(bmp, 10), 54u);    // pixel data offset
    EXPECT_EQ(U32(bmp, 14), 40u);    // info header size
    EXPECT_EQ(U32(bmp, 18), 22u);    // width
    EXPECT_EQ(U32(bmp, 22), 14u);    // height (bottom-up)
    EXPECT_EQ(U16(bmp, 26), 1u);     // planes
    EXPECT_EQ(U16(bmp, 28), 24u);    // bits per pixel
    EXPECT_EQ(U32(bmp, 30), 0u);     // no compression
    EXPECT_EQ(U32(bmp, 34), 952u);   // 14 rows of 68 bytes (66 padded to 4)
    // 1006 bytes is 335 full groups of three plus one byte, so the text is 336 groups of four
    // characters ending in two '=' signs, which DecodeBase64 skips.
    EXPECT_EQ(std::string(r.FlagBase64).size(), 1344u);
  }
}

TEST(TotalsQueries, ThreeBranchesJoinedByUnion) {
  struct Case {
    const std::string* text;
    const char* word;
    const char* key;
  } cases[] = {{&SalesTotalsQuery(), "Vente", "ID_Vente"}, {&PurchasesTotalsQuery(), "Achat", "ID_Achat"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    std::vector<std::string> lines = Lines(*c.text);
    std::vector<std::string> comments;
    int unions = 0, selects = 0, params = 0;
    for (const std::string& l : lines) {
      if (l.rfind("--", 0) == 0) comments.push_back(l);
      if (l == "UNION") ++unions;
      if (l.rfind("SELECT ", 0) == 0) ++selects;
      for (size_t p = l.find(std::string(":") + c.key); p != std::string::npos;
           p = l.find(std::string(":") + c.key, p + 1))
        ++params;
    }
    std::string w = c.word;
    EXPECT_EQ(comments, (std::vector<std::string>{"-- (1) " + w + " => Facture => TVA => Timbre ",
                                                  "-- (2) " + w + " => Facture => TVA => No Timbre",
                                                  "-- (3) " + w + " => No Facture / Facture Exo"}));
    EXPECT_EQ(unions, 2);
    EXPECT_EQ(selects, 3);
    EXPECT_EQ(params, 3);
    // Bare COUT once per branch; branch 1's Montant_Opr writes (1+(0.01)).
    size_t bare = 0;
    // The spaces on both sides count only the bare word, not COUT inside a longer name.
    for (size_t p = c.text->find(" COUT "); p != std::string::npos; p = c.text->find(" COUT ", p + 1)) ++bare;
    EXPECT_EQ(bare, 3u);
    size_t branch2 = c.text->find("-- (2)");
    // The factor must appear before the "-- (2)" marker and nowhere after it, so only branch 1
    // applies it.
    EXPECT_LT(c.text->find("(1+(0.01))"), branch2);
    EXPECT_EQ(c.text->find("(1+(0.01))", branch2), std::string::npos);
    EXPECT_NE(c.text->find("\"Esp\xE8" "ce\""), std::string::npos);
  }
}

}  // namespace
}  // namespace duz::app::scripts
