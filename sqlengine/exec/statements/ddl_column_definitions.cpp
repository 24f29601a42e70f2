// The element list of CREATE TABLE and ALTER TABLE ADD / MODIFY.
#include <charconv>
#include <cstdint>

#include "platform/text.h"
#include "sqlengine/exec/statements/ddl_table_manipulation.h"
#include "sqlengine/orq_raise.h"
#include "sqlengine/storage/records/field_type_catalogue.h"

namespace duz {

namespace {

// Passed as the end code to the failures of ParseElements, ParseIndexElement and
// ParseColumnDefinition; AUTOINC options and column attributes use their own end codes.
constexpr int kEndOfColumn = 30237;

// Types declared with a size: strings and byte strings.
bool IsSizedType(int t) { return (t >= aftChar && t <= aftWideString) || t == aftBytes || t == aftVarBytes; }

// The counter type an integer type word chooses inside AUTOINC( ... ).
uint8_t AutoIncCounterType(int t) {
  // Each plain integer type maps to its AUTOINC counter type, and a type that already is an
  // AUTOINC type passes through unchanged. Anything else gives 0, which ParseAutoIncOptions
  // rejects with 30295.
  switch (t) {
    case aftShortint: return aftAutoIncShortint;
    case aftSmallint: return aftAutoIncSmallint;
    case aftInteger: return aftAutoInc;
    case aftLargeint: return aftAutoIncLargeint;
    case aftByte: return aftAutoIncByte;
    case aftWord: return aftAutoIncWord;
    case aftCardinal: return aftAutoIncCardinal;
    default: return IsAutoIncType(t) ? static_cast<uint8_t>(t) : 0;
  }
}

// Algorithm names of compressed BLOBs.
bool CompressionAlgorithm(const std::string& name, uint8_t& id) {
  // Matching ignores case, and the id is the position in kNames, so NONE gives 0 and PPM gives 3.
  // On no match, `id` is left as it was and false is returned.
  const std::string upper = AsciiUpperCase(name);
  static const char* const kNames[] = {"NONE", "ZLIB", "BZIP", "PPM"};
  for (uint8_t i = 0; i < 4; ++i)
    if (upper == kNames[i]) {
      id = i;
      return true;
    }
  return false;
}

// Wraps a text in a variant; parsed defaults are always stored in this text form.
TORQVariant TextValue(const std::string& text) {
  TORQVariant v;
  v.SetAsString(text);
  return v;
}

// Wraps a parsed MINVALUE or MAXVALUE bound in a variant.
TORQVariant Int64Value(int64_t value) {
  TORQVariant v;
  v.SetAsInt64(value);
  return v;
}

}  // namespace

void TORQDDLTableManipulation::ParseDDLNamedTable() {
  // Reads the table name, using the error codes that the DDL statements share.
  ParseNamedTable(Table, DDLNamedTableCodes());
}

// Returns false without consuming anything when the next token is not IF. After IF, both NOT and
// EXISTS are required, and each one fails with its own code.
bool TORQDDLTableManipulation::ParseIfNotExists(int notCode, int existsCode) {
  if (!Is(rwIF)) return false;
  Next();
  ExpectWord(rwNOT, notCode);
  ExpectWord(rwEXISTS, existsCode);
  return true;
}

// typeOptional is true only for ALTER TABLE MODIFY, where a column may restate attributes without
// its type.
void TORQDDLTableManipulation::ParseElements(bool typeOptional) {
  ExpectKind(tktLeftParenthesis, "(", 30226, kEndOfColumn);
  // An element that starts with PRIMARY, UNIQUE or INDEX is a table-level index; anything else is
  // a column. ListContinues decides whether a ',' brings another element.
  for (;;) {
    if (Is(rwPRIMARY) || Is(rwUNIQUE) || Is(rwINDEX))
      ParseIndexElement();
    else
      ParseColumnDefinition(typeOptional);
    if (!ListContinues(30229, "')' or ',' symbol expected, but '%s' found at line %d, column %d", kEndOfColumn))
      return;
  }
}

void TORQDDLTableManipulation::ParseIndexElement() {
  TORQIndex index;
  if (Is(rwPRIMARY)) {
    index.Primary = true;
    Next();
    if (Is(rwKEY)) Next();
  } else if (Is(rwUNIQUE)) {
    index.Unique = true;
    Next();
    // After UNIQUE the INDEX word may be left out, but only when an index name or '(' follows
    // directly.
    if (Is(rwINDEX))
      Next();
    else if (!IsKind(tktLeftParenthesis) && !IsName(false))
      Fail(30267, "'INDEX' keyword expected, but '%s' found at line %d, column %d", kEndOfColumn);
  } else {
    // Reached only when ParseElements saw INDEX, so the word needs no check.
    Next();  // INDEX
  }
  // The name is optional; an unnamed index is named by TORQIndex::EffectiveName when
  // AddIndexDefinition adds it.
  if (!IsKind(tktLeftParenthesis)) {
    if (!IsName(true)) Fail(30269, "index name expected, but '%s' found at line %d, column %d", kEndOfColumn);
    index.Name = token_.Text;
    Next();
  }
  if (!IsKind(tktLeftParenthesis))
    Fail(30273, "'(' symbol expected, but '%s' found at line %d, column %d", kEndOfColumn);
  ParseIndexColumns(index, false, kEndOfColumn);
  Indexes.push_back(std::move(index));
}

void TORQDDLTableManipulation::ParseColumnDefinition(bool typeOptional) {
  TSQLFieldDef field;
  // IF NOT EXISTS comes before the column name. With it, ALTER TABLE ADD skips a column that
  // already exists instead of raising 30351.
  field.IfNotExists = ParseIfNotExists(30488, 30489);
  if (!IsName(true)) Fail(30227, "Field name expected, but '%s' found at line %d, column %d", kEndOfColumn);
  field.Name = token_.Text;
  Next();
  // With typeOptional, the type counts as absent when the name is followed by the end of input,
  // ',', ')' or a word that starts an attribute. For example, MODIFY (Price NOT NULL) leaves
  // field.Type unset.
  const bool typeGiven = !(typeOptional && (AtEnd() || IsKind(tktComma) || IsKind(tktRightParenthesis) ||
                                            Is(rwNOT) || Is(rwNULL) || Is(rwDEFAULT) || Is(rwMINVALUE) ||
                                            Is(rwMAXVALUE) || Is(rwNOMINVALUE) || Is(rwNOMAXVALUE) ||
                                            Is(rwPRIMARY) || Is(rwUNIQUE) || Is(rwBLOBBLOCKSIZE) ||
                                            Is(rwBLOBCOMPRESSIONMODE) || Is(rwBLOBCOMPRESSIONALGORITHM)));
  if (typeGiven) {
    // A type word may be an unquoted name, a bracketed name or a reserved word; a quoted string is
    // rejected.
    if (!(IsKind(tktString) && IsName(false)) && !IsKind(tktBracketedString) && !IsKind(tktReservedWord))
      Fail(30228, "Field type expected, but '%s' found at line %d, column %d", kEndOfColumn);
    // SQLNameToAdvancedType gives 0 for a name it does not know.
    const uint8_t type = SQLNameToAdvancedType(token_.Text);
    if (type == 0)
      RaiseORQFmt(30232, "Unknown field type '%s' at line %d, column %d", token_.Text.c_str(), Line(), Column());
    field.Type = type;
    Next();
    if (IsSizedType(type)) {
      if (!IsKind(tktLeftParenthesis))
        Fail(30233, "'(' symbol expected, but '%s' found at line %d, column %d", kEndOfColumn);
      Next();
      // from_chars must consume the whole token and the value must fit int32_t. For example,
      // CHAR(20) gives size 20, while a token too large for int32_t fails with 30235.
      int32_t size = 0;
      const char* end = token_.Text.data() + token_.Text.size();
      auto [p, ec] = std::from_chars(token_.Text.data(), end, size);
      if (!IsKind(tktInt) || ec != std::errc() || p != end)
        Fail(30235, "Decimal constant expected, but '%s' found at line %d, column %d", kEndOfColumn);
      field.Size = size;
      Next();
      if (!IsKind(tktRightParenthesis))
        Fail(30236, "')' or ',' symbol expected, but '%s' found at line %d, column %d", kEndOfColumn);
      Next();
    } else if (IsAutoIncType(type) && IsKind(tktLeftParenthesis)) {
      ParseAutoIncOptions(field);
    }
  }
  while (!AtEnd() && !IsKind(tktComma) && !IsKind(tktRightParenthesis)) ParseColumnAttribute(field);
  Fields.push_back(std::move(field));
}

// An optional sign token comes before an unsigned integer token. The range is checked on the
// magnitude, and a negative sign allows one more, so INT64_MIN can be written.
int64_t TORQDDLTableManipulation::ParseInt64(int code, int endCode) {
  bool negative = false;
  if (IsSymbol("-") || IsSymbol("+")) {
    negative = IsSymbol("-");
    Next();
  }
  uint64_t magnitude = 0;
  const char* end = token_.Text.data() + token_.Text.size();
  auto [p, ec] = std::from_chars(token_.Text.data(), end, magnitude);
  // For example, -9223372036854775808 gives a magnitude of 2^63, which equals the negative limit.
  // The same digits without '-' exceed the limit and fail.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (!IsKind(tktInt) || ec != std::errc() || p != end || magnitude > limit)
    Fail(code, "Integer expected, but '%s' found at line %d, column %d", endCode);
  Next();
  // For a negative value, 0 - magnitude wraps in uint64_t. Converting it gives the negative value,
  // including INT64_MIN for a magnitude of 2^63.
  return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

void TORQDDLTableManipulation::ParseAutoIncOptions(TSQLFieldDef& field) {
  constexpr int kEnd = 30290;
  // Only a field typed exactly aftAutoInc may name a counter type inside its options. This is
  // computed once, before the options change field.Type.
  const bool plain = field.Type == aftAutoInc;
  // Skips the '(' that ParseColumnDefinition saw.
  Next();
  for (;;) {
    if (Is(rwINCREMENT)) {
      Next();
      field.AutoIncIncrement = ParseInt64(30291, kEnd);
    } else if (Is(rwINITIALVALUE) || Is(rwSTARTVALUE)) {
      Next();
      field.AutoIncInitialValue = ParseInt64(30291, kEnd);
    } else if (Is(rwMINVALUE)) {
      Next();
      field.AutoIncMinValue = ParseInt64(30291, kEnd);
    } else if (Is(rwMAXVALUE)) {
      Next();
      field.AutoIncMaxValue = ParseInt64(30291, kEnd);
    } else if (Is(rwNOMINVALUE) || Is(rwNOMAXVALUE) || Is(rwCYCLED) || Is(rwNOCYCLED)) {
      if (Is(rwNOMINVALUE)) field.AutoIncMinValue = 0;
      if (Is(rwNOMAXVALUE)) field.AutoIncMaxValue = INT64_MAX;
      if (Is(rwCYCLED) || Is(rwNOCYCLED)) field.AutoIncCycled = Is(rwCYCLED);
      Next();
    } else if ((IsName(false) || IsKind(tktReservedWord)) && SQLNameToAdvancedType(token_.Text) != 0) {
      const uint8_t counter = AutoIncCounterType(SQLNameToAdvancedType(token_.Text));
      if (!plain || counter == 0)
        RaiseORQFmt(30295, "Unsupported Autoinc DataType (%s) found at line %d, column %d", token_.Text.c_str(),
                    Line(), Column());
      field.Type = counter;
      Next();
    } else {
      FailUnexpected(IsKind(tktReservedWord) ? 30293 : 30294, kEnd);
    }
    if (!ListContinues(30294, "Unexpected token '%s' found at line %d, column %d", kEnd)) return;
  }
}

void TORQDDLTableManipulation::ParseColumnAttribute(TSQLFieldDef& field) {
  constexpr int kEnd = 30300;
  // A column-level PRIMARY KEY or UNIQUE becomes an unnamed one-column index on this column. It is
  // appended after the indexes already parsed, so indexes stay in declaration order.
  auto columnIndex = [&](bool primary) {
    TORQIndex index;
    index.Primary = primary;
    index.Unique = !primary;
    index.Fields.push_back({field.Name, false, false});
    Indexes.push_back(std::move(index));
  };
  if (Is(rwNOT)) {
    Next();
    if (!Is(rwNULL)) Fail(2011, "'NULL' expected (for NOT NULL), but '%s' found at line %d, column %d", kEnd);
    field.Required = true;
    Next();
  } else if (Is(rwNULL)) {
    field.Required = false;
    Next();
  } else if (Is(rwDEFAULT)) {
    ParseDefault(field);
  } else if (Is(rwMINVALUE) || Is(rwMAXVALUE)) {
    // Bounds are kept as variants. NOMINVALUE and NOMAXVALUE below store a null variant, which
    // ApplyConstraints treats as no bound.
    const bool min = Is(rwMINVALUE);
    Next();
    (min ? field.MinValue : field.MaxValue) = Int64Value(ParseInt64(30292, kEnd));
  } else if (Is(rwNOMINVALUE) || Is(rwNOMAXVALUE)) {
    (Is(rwNOMINVALUE) ? field.MinValue : field.MaxValue) = TORQVariant();
    Next();
  } else if (Is(rwPRIMARY)) {
    Next();
    if (Is(rwKEY)) Next();
    columnIndex(true);
  } else if (Is(rwUNIQUE)) {
    Next();
    columnIndex(false);
  } else if (Is(rwBLOBBLOCKSIZE) || Is(rwBLOBCOMPRESSIONMODE)) {
    const bool blockSize = Is(rwBLOBBLOCKSIZE);
    Next();
    const int64_t n = ParseInt64(30292, kEnd);
    // BLOBBLOCKSIZE must lie in 1..INT32_MAX and BLOBCOMPRESSIONMODE in 0..9. For example, mode 10
    // fails with 30294 after its number has been consumed.
    if (blockSize) {
      if (n <= 0 || n > INT32_MAX) FailUnexpected(30294, kEnd);
      field.BlobBlockSize = static_cast<int32_t>(n);
    } else {
      if (n < 0 || n > 9) FailUnexpected(30294, kEnd);
      field.BlobCompressionMode = static_cast<uint8_t>(n);
    }
  } else if (Is(rwBLOBCOMPRESSIONALGORITHM)) {
    Next();
    uint8_t id = 0;
    // The word must be NONE, ZLIB, BZIP or PPM in any case; the stored id is its position in that
    // list.
    if (!(IsName(false) || IsKind(tktReservedWord)) || !CompressionAlgorithm(token_.Text, id))
      FailUnexpected(30294, kEnd);
    field.BlobCompression = id;
    Next();
  } else {
    // Any other token is reported as a missing ')' or ',' that should have closed the element.
    Fail(30229, "')' or ',' symbol expected, but '%s' found at line %d, column %d", kEndOfColumn);
  }
}

void TORQDDLTableManipulation::ParseDefault(TSQLFieldDef& field) {
  constexpr int kEnd = 30297;
  // Raises before consuming DEFAULT when the column already has a default.
  if (field.Default) RaiseORQFmt(30299, "default value for column '%s' declared twice", field.Name.c_str());
  Next();
  if (AtEnd()) FailEnd(kEnd);
  // A date or time word counts whether it is written bare or as a quoted string in any case. The
  // stored value is the word's reserved-word text.
  static constexpr uint16_t kDateWords[] = {rwNOW, rwCURRENT_TIMESTAMP, rwCURRENT_TIME, rwCURRENT_DATE, rwSYSDATE};
  for (uint16_t word : kDateWords) {
    const std::string name(ReservedWordText(word));
    if (Is(word) || (IsKind(tktQuotedString) && AsciiUpperCase(token_.Text) == name)) {
      // Evaluated when a record is inserted.
      field.Default = TextValue(name);
      Next();
      return;
    }
  }
  if (IsKind(tktQuotedString)) {
    // An expression text that yields the string: inner double quotes doubled.
    std::string text = "\"";
    // Worked example: the quoted token a"b becomes the text "a""b", including the outer quotes.
    for (char c : token_.Text) text += c == '"' ? std::string("\"\"") : std::string(1, c);
    field.Default = TextValue(text + "\"");
    Next();
    return;
  }
  // Any other default is parsed as an expression and evaluated once, here. Its result is stored as
  // text, or as null when the result is null.
  const TToken start = token_;
  auto e = NewExpression();
  bool ok = e->ParseValue(lexer_);
  // ParseValue reads lexer_ itself, so the command's current token is brought back in step before
  // anything else is read.
  Resync();
  if (ok) {
    try {
      const TORQVariant& value = e->Evaluate();
      field.Default = value.IsNull() ? TORQVariant() : TextValue(value.AsString());
    } catch (const Exception&) {
      ok = false;
    }
  }
  // A parse failure and an evaluation failure raise the same error, naming the first token of the
  // value.
  if (!ok)
    RaiseORQFmt(30297, "Error parsing parameter '%s' at line %d, column %d", start.Text.c_str(), start.LineNum,
                start.ColumnNum);
}

}  // namespace duz
