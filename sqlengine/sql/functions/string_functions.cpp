// UPPER, LOWER, TRIM, LTRIM, RTRIM, SUBSTRING, LENGTH, POS, MimeToBin.
#include <algorithm>

#include "platform/text.h"
#include "sqlengine/sql/functions/function_impl.h"
#include "sqlengine/storage/records/field_type_catalogue.h"
#include "sqlengine/sql/expr/mime.h"

namespace duz::fn {
namespace {

// The string type a text result keeps: the argument's own string type, else
// an 8-bit varying string.
uint8_t TextTypeOf(const TORQVariant& v) { return IsStringType(v.Type()) ? v.Type() : uint8_t{bftVarchar}; }

// Applies f to the argument's text and stores the result in the text type.
template <class F>
void MapText(Args a, TORQVariant& r, F f) {
  // The result is cleared to the chosen type before the null test, so a null argument still leaves
  // a result of the right string type.
  uint8_t type = TextTypeOf(a[0]);
  r.Clear(type);
  if (a[0].IsNull()) return;
  // The function always works on 8-bit text; a wide result is converted from code page 1252 to
  // UTF-16 afterwards.
  std::string text = f(a[0].AsString());
  if (IsWideStringType(type))
    r.SetAsWideString(Cp1252ToUtf16(text));
  else
    r.SetAsString(text);
}

// Every byte up to the space counts as blank, control characters included; the unsigned cast keeps
// bytes above 127 from being taken as blanks.
bool Blank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string TrimLeft(std::string s) {
  s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), Blank));
  return s;
}
std::string TrimRight(std::string s) {
  // base() of the reverse iterator points just past the last non-blank, so everything from there
  // on is erased; an all-blank string ends empty.
  s.erase(std::find_if_not(s.rbegin(), s.rend(), Blank).base(), s.end());
  return s;
}

}  // namespace

void Upper(Args a, TORQVariant& r) {
  MapText(a, r, [](const std::string& s) { return AnsiUpperCase(s); });
}
void Lower(Args a, TORQVariant& r) {
  MapText(a, r, [](const std::string& s) { return AnsiLowerCase(s); });
}
void Trim(Args a, TORQVariant& r) {
  MapText(a, r, [](const std::string& s) { return TrimRight(TrimLeft(s)); });
}
void LTrim(Args a, TORQVariant& r) {
  MapText(a, r, [](const std::string& s) { return TrimLeft(s); });
}
void RTrim(Args a, TORQVariant& r) {
  MapText(a, r, [](const std::string& s) { return TrimRight(s); });
}

void Substring(Args a, TORQVariant& r) {
  bool wide = IsWideStringType(a[0].Type());
  r.Clear(wide ? bftWideVarchar : bftVarchar);
  if (AnyNull(a)) return;
  std::u16string text = a[0].AsWideString();
  // SUBSTRING('abcdef', 3, 2) gives start 2 and part "cd"; a start of 0 or -5 reads from the first
  // character.
  int64_t start = std::max<int64_t>(a[1].AsInt64(), 1) - 1;  // 1-based; below 1 counts as 1
  int64_t size = static_cast<int64_t>(text.size());
  int64_t count = a.size() > 2 ? a[2].AsInt64() : size;
  std::u16string part;
  // A start past the end or a count of zero or less gives an empty part; substr itself shortens a
  // count that runs past the end.
  if (start < size && count > 0) part = text.substr(static_cast<size_t>(start), static_cast<size_t>(count));
  if (wide)
    r.SetAsWideString(part);
  else
    r.SetAsString(Utf16ToCp1252(part));
}

void Length(Args a, TORQVariant& r) {
  r.Clear(bftSignedInt32);
  const TORQVariant& v = a[0];
  int32_t n = 0;
  // A null argument gives 0, not null; a value that is not a string is measured by the length of
  // its UTF-16 text.
  if (!v.IsNull()) n = IsStringType(v.Type()) ? v.StringLength() : static_cast<int32_t>(v.AsWideString().size());
  r.SetAsInt32(n);
}

void Pos(Args a, TORQVariant& r) {
  r.Clear(bftSignedInt32);
  if (AnyNull(a)) return;
  std::u16string sub = a[0].AsWideString(), text = a[1].AsWideString();
  size_t at = sub.empty() ? std::u16string::npos : text.find(sub);
  // Positions are 1-based, and 0 means not found or an empty search string: POS('c', 'abc') gives
  // 3.
  r.SetAsInt32(at == std::u16string::npos ? 0 : static_cast<int32_t>(at) + 1);
}

void MimeToBin(Args a, TORQVariant& r) {
  r.Clear(bftBlob);
  if (a[0].IsNull()) return;
  r.SetAsBytes(MimeDecode(a[0].AsString()), bftBlob);
}

uint8_t StringOfArgument(ArgTypes a) {
  uint8_t base = AdvancedToBaseType(a[0].AdvancedType);
  // A string argument keeps its own declared type; any other argument gives aftString.
  return IsStringType(base) ? a[0].AdvancedType : uint8_t{aftString};
}

uint8_t SubstringType(ArgTypes a) {
  return IsWideStringType(AdvancedToBaseType(a[0].AdvancedType)) ? uint8_t{aftWideString} : uint8_t{aftString};
}

}  // namespace duz::fn
