// The common-type tables, cell by cell. The expected table below is the
// reference table typed in as text (rows: left operand, columns: right
// operand), independently of the data inside the engine.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sqlengine/sql/value/base_types.h"
#include "sqlengine/sql/value/common_type.h"

namespace duz {
namespace {

// Each table line is split on '|' by Cells and read by ReferenceCells. The first non-empty line is
// the header, whose first cell is only a corner label. Every later line starts with its
// left-operand label, and cell i holds the result for that left type combined with header column
// i. "-" marks a pair with no common type and maps to bftUnknown.
const char* const kReferenceTable = R"(
| left \ right | Ch | WCh | VC | WVC | i8 | i16 | i32 | i64 | u8 | u16 | u32 | sgl | dbl | ext | D | T | DT | Blob | Clob | WClob | Bool | Cur | Byt | VByt |
| Ch | Ch | WCh | VC | WVC | Ch | Ch | Ch | Ch | Ch | Ch | Ch | Ch | Ch | Ch | Ch | Ch | Ch | - | Ch | WCh | Ch | Ch | - | - |
| WCh | WCh | WCh | WCh | WVC | WCh | WCh | WCh | WCh | WCh | WCh | WCh | WCh | WCh | WCh | WCh | WCh | WCh | - | WCh | WCh | WCh | WCh | - | - |
| VC | VC | WCh | VC | WVC | VC | VC | VC | VC | VC | VC | VC | VC | VC | VC | VC | VC | VC | - | VC | WVC | VC | VC | - | - |
| WVC | WVC | WVC | WVC | WVC | WVC | WVC | WVC | WVC | WVC | WVC | WVC | WVC | WVC | WVC | WVC | WVC | WVC | - | WVC | WVC | WVC | WVC | - | - |
| i8 | Ch | WCh | VC | WVC | i8 | i16 | i32 | i64 | i16 | u16 | u32 | sgl | dbl | ext | D | T | DT | - | - | - | i8 | Cur | - | - |
| i16 | Ch | WCh | VC | WVC | i16 | i16 | i32 | i64 | i16 | u16 | u32 | sgl | dbl | ext | D | T | DT | - | - | - | i16 | Cur | - | - |
| i32 | Ch | WCh | VC | WVC | i32 | i32 | i32 | i64 | i32 | i32 | i64 | sgl | dbl | ext | D | T | DT | - | - | - | i32 | Cur | - | - |
| i64 | Ch | WCh | VC | WVC | i64 | i64 | i64 | i64 | i64 | i64 | i64 | sgl | dbl | ext | D | T | DT | - | - | - | i64 | Cur | - | - |
| u8 | Ch | WCh | VC | WVC | i16 | i16 | i32 | i64 | u8 | u16 | u32 | sgl | dbl | ext | D | T | DT | - | - | - | u8 | Cur | - | - |
| u16 | Ch | WCh | VC | WVC | i32 | i32 | i32 | i64 | u16 | u16 | u32 | sgl | dbl | ext | D | T | DT | - | - | - | u16 | Cur | - | - |
| u32 | Ch | WCh | VC | WVC | i64 | i64 | i64 | i64 | u32 | u32 | u32 | sgl | dbl | ext | D | T | DT | - | - | - | u32 | Cur | - | - |
| sgl | Ch | WCh | VC | WVC | sgl | sgl | sgl | sgl | sgl | sgl | sgl | sgl | dbl | ext | D | T | DT | - | - | - | sgl | Cur | - | - |
| dbl | Ch | WCh | VC | WVC | dbl | dbl | dbl | dbl | dbl | dbl | dbl | dbl | dbl | ext | D | T | DT | - | - | - | dbl | Cur | - | - |
| ext | Ch | WCh | VC | WVC | ext | ext | ext | ext | ext | ext | ext | ext | ext | ext | D | T | DT | - | - | - | ext | Cur | - | - |
| D | Ch | WCh | VC | WVC | D | D | D | D | D | D | D | D | D | D | D | DT | DT | - | - | - | - | - | - | - |
| T | Ch | WCh | VC | WVC | T | T | T | T | T | T | T | T | T | T | DT | T | DT | - | - | - | - | - | - | - |
| DT | Ch | WCh | VC | WVC | DT | DT | DT | DT | DT | DT | DT | DT | DT | DT | DT | DT | DT | - | - | - | - | - | - | - |
| Blob | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - |
| Clob | Ch | WCh | VC | WVC | - | - | - | - | - | - | - | - | - | - | - | - | - | - | Ch | WCh | - | - | - | - |
| WClob | WCh | WCh | WVC | WVC | - | - | - | - | - | - | - | - | - | - | - | - | - | - | WCh | WCh | - | - | - | - |
| Bool | Ch | WCh | VC | WVC | i8 | i16 | i32 | i64 | u8 | u16 | u32 | sgl | dbl | ext | - | - | - | - | - | - | Bool | - | - | - |
| Cur | Ch | WCh | VC | WVC | Cur | Cur | Cur | Cur | Cur | Cur | Cur | sgl | dbl | ext | - | - | - | - | - | - | - | Cur | - | - |
| Byt | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - |
| VByt | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - |
)";

// Maps each label used in the table text to its base-type code. Every lookup uses at(), so a
// mistyped label throws std::out_of_range and stops the test rather than silently dropping a cell.
const std::map<std::string, uint8_t>& Labels() {
  // A function-local static, built on the first call and shared by every later lookup.
  static const std::map<std::string, uint8_t> labels = {
      {"-", bftUnknown},        {"Ch", bftChar},          {"WCh", bftWideChar},      {"VC", bftVarchar},
      {"WVC", bftWideVarchar},  {"i8", bftSignedInt8},    {"i16", bftSignedInt16},   {"i32", bftSignedInt32},
      {"i64", bftSignedInt64},  {"u8", bftUnsignedInt8},  {"u16", bftUnsignedInt16}, {"u32", bftUnsignedInt32},
      {"sgl", bftSingle},       {"dbl", bftDouble},       {"ext", bftExtended},      {"D", bftDate},
      {"T", bftTime},           {"DT", bftDateTime},      {"Blob", bftBlob},         {"Clob", bftClob},
      {"WClob", bftWideClob},   {"Bool", bftBoolean},     {"Cur", bftCurrency},      {"Byt", bftBytes},
      {"VByt", bftVarBytes}};
  return labels;
}

// Splits one table line on '|' and trims the spaces around each piece. Pieces that are blank, such
// as the empty text before the leading '|', are dropped. Example: "| i8 | Ch |" gives {"i8",
// "Ch"}.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream in(line);
  std::string cell;
  while (std::getline(in, cell, '|')) {
    // b and e are the first and last non-space positions. When b is npos the piece is all spaces
    // and is skipped, so e is only used when the piece has text.
    size_t b = cell.find_first_not_of(' '), e = cell.find_last_not_of(' ');
    if (b != std::string::npos) cells.push_back(cell.substr(b, e - b + 1));
  }
  return cells;
}

// One expected cell: the type that combining Left with Right should give, all as base-type codes.
struct Cell {
  uint8_t Left, Right, Expected;
};

// The 576 cells of the reference table; fails loudly when the text is not a
// well-formed 24 x 24 table.
std::vector<Cell> ReferenceCells() {
  std::vector<Cell> out;
  std::stringstream in(kReferenceTable);
  std::string line;
  // Holds the header's right-operand types in column order. It stays empty until the header has
  // been read, which is how the header line is told apart from the data rows.
  std::vector<uint8_t> columns;
  while (std::getline(in, line)) {
    // The raw string begins and ends with a newline, so the first and last getline results are
    // empty and are skipped here.
    if (line.empty()) continue;
    std::vector<std::string> cells = Cells(line);
    if (columns.empty()) {
      for (size_t i = 1; i < cells.size(); ++i) columns.push_back(Labels().at(cells[i]));
      continue;
    }
    // A row with the wrong cell count is reported but still parsed as far as it goes. The bound i
    // <= columns.size() keeps an over-long row from indexing past columns.
    EXPECT_EQ(cells.size(), columns.size() + 1) << line;
    uint8_t left = Labels().at(cells[0]);
    for (size_t i = 1; i < cells.size() && i <= columns.size(); ++i)
      out.push_back({left, columns[i - 1], Labels().at(cells[i])});
  }
  // 24 header columns times 24 data rows. A dropped or duplicated row shows up here as a wrong
  // total.
  EXPECT_EQ(out.size(), 24u * 24u);
  return out;
}

// True for the three date-and-time kinds that get special treatment when compared with strings.
bool IsDateKind(uint8_t t) { return t == bftDate || t == bftTime || t == bftDateTime; }

// Checks each of the 576 cells against CommonArithmeticType with the operands in table order, so
// asymmetric pairs are tested in both directions. Example: row i8 with column u16 expects u16, but
// row u16 with column i8 expects i32. The unary + prints the uint8_t codes as numbers on failure
// instead of as characters.
TEST(CommonType, ArithmeticTableMatchesTheReferenceCellByCell) {
  for (const Cell& c : ReferenceCells())
    EXPECT_EQ(+CommonArithmeticType(c.Left, c.Right), +c.Expected)
        << BaseTypeName(c.Left) << " op " << BaseTypeName(c.Right);
}

// Comparison: a string against a date kind, in either order, gives the date
// kind; equal types stay (the CLOB types excepted); other cells as above.
TEST(CommonType, ComparisonTableIsTheReferenceWithItsVariation) {
  // expected starts as the arithmetic cell and is then overridden in order. Example: VC against D
  // has arithmetic cell VC and becomes D. Blob against Blob has cell "-" and becomes Blob through
  // the equal-types rule. Clob against Clob is excluded from that rule and keeps its cell Ch.
  for (const Cell& c : ReferenceCells()) {
    uint8_t expected = c.Expected;
    if (IsStringType(c.Left) && IsDateKind(c.Right)) expected = c.Right;
    if (IsDateKind(c.Left) && IsStringType(c.Right)) expected = c.Left;
    if (c.Left == c.Right && c.Left != bftClob && c.Left != bftWideClob) expected = c.Left;
    EXPECT_EQ(+CommonComparisonType(c.Left, c.Right), +expected)
        << BaseTypeName(c.Left) << " vs " << BaseTypeName(c.Right);
  }
}

// Spot checks written out directly, so they do not depend on the table parser. They cover cells
// where operand order matters and cells where comparison differs from arithmetic.
TEST(CommonType, AsymmetricCellsAndComparisonVariation) {
  struct Row {
    uint8_t Left, Right, Arithmetic, Comparison;
  } rows[] = {
      {bftSignedInt8, bftUnsignedInt16, bftUnsignedInt16, bftUnsignedInt16},
      {bftUnsignedInt16, bftSignedInt8, bftSignedInt32, bftSignedInt32},
      {bftDouble, bftCurrency, bftCurrency, bftCurrency},
      {bftCurrency, bftDouble, bftDouble, bftDouble},
      {bftVarchar, bftDate, bftVarchar, bftDate},
      {bftDateTime, bftChar, bftChar, bftDateTime},
      {bftBlob, bftBlob, bftUnknown, bftBlob},
      {bftBytes, bftBytes, bftUnknown, bftBytes},
      {bftClob, bftClob, bftChar, bftChar},
      {bftWideClob, bftWideClob, bftWideChar, bftWideChar},
      {bftBoolean, bftDate, bftUnknown, bftUnknown},
  };
  // Each row checks both functions on the same ordered pair. Example: Varchar with Date is Varchar
  // for arithmetic but Date for comparison.
  for (const Row& r : rows) {
    EXPECT_EQ(+CommonArithmeticType(r.Left, r.Right), +r.Arithmetic) << BaseTypeName(r.Left) << "," << BaseTypeName(r.Right);
    EXPECT_EQ(+CommonComparisonType(r.Left, r.Right), +r.Comparison) << BaseTypeName(r.Left) << "," << BaseTypeName(r.Right);
  }
  // Type codes outside the table give bftUnknown from both functions, whichever side they appear
  // on.
  EXPECT_EQ(+CommonArithmeticType(0, bftChar), +bftUnknown);
  EXPECT_EQ(+CommonComparisonType(bftChar, 25), +bftUnknown);
}

}  // namespace
}  // namespace duz
