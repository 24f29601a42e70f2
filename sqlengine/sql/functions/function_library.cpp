/*
 * Holds the table of scalar functions that name lookups resolve against, along with the CAST and
 * COALESCE evaluators and the shared NULL and domain-error helpers. Each table row pairs a name
 * and its argument-count limits with a result-type rule and a per-row evaluator. Aliases such as
 * POS and POSITION share both. FindFunction upper-cases the requested name and scans the rows in
 * order.
 */
#include "sqlengine/sql/functions/function_library.h"

#include "platform/error.h"
#include "platform/text.h"
#include "sqlengine/orq_exception.h"
#include "sqlengine/sql/functions/function_impl.h"
#include "sqlengine/sql/expr/expr_node.h"
#include "sqlengine/storage/records/field_type_catalogue.h"

namespace duz {
namespace fn {

bool AnyNull(Args args) {
  for (const TORQVariant& v : args)
    if (v.IsNull()) return true;
  return false;
}

void InvalidOperation() { throw Exception("Invalid floating point operation"); }

namespace {

void Cast(Args a, TORQVariant& r) {
  uint8_t advanced = static_cast<uint8_t>(a[1].AsInt32());
  uint8_t base = AdvancedToBaseType(advanced);
  // The id must name a type that has a storage type and must fit in one byte. A target of 300, for
  // example, narrows to 44, differs from 300 and is rejected.
  if (base == bftUnknown || a[1].AsInt32() != advanced)
    throw EORQException(Format("Cannot convert an expression to specified type: '%s'", a[1].AsString().c_str()),
                        30077, true);
  TORQVariant v(a[0]);
  v.CastTo(base);
  // A missing, NULL or zero size leaves the value uncut. Otherwise a longer string is cut to
  // `size`, so 'abcdef' with size 3 becomes 'abc'.
  int64_t size = a.size() > 2 && !a[2].IsNull() ? a[2].AsInt64() : 0;
  if (size > 0 && !v.IsNull() && IsStringType(base) && v.StringLength() > size) {
    if (IsWideStringType(base))
      v.SetAsWideString(v.AsWideString().substr(0, static_cast<size_t>(size)));
    else
      v.SetAsString(v.AsString().substr(0, static_cast<size_t>(size)));
  }
  r = std::move(v);
}

void Coalesce(Args a, TORQVariant& r) {
  for (const TORQVariant& v : a)
    if (!v.IsNull()) {
      r.Assign(v, true);
      return;
    }
  // When every argument is NULL, the result is NULL typed like the last argument; with no
  // arguments it is typed unknown.
  r.Clear(a.empty() ? uint8_t{bftUnknown} : a.back().Type());
}

uint8_t CastType(ArgTypes a) {
  // The target must be a non-NULL constant; a computed target leaves the type unknown.
  if (!a[1].Constant || a[1].Constant->IsNull()) return aftUnknown;
  return static_cast<uint8_t>(a[1].Constant->AsInt32());
}

uint8_t CoalesceType(ArgTypes a) {
  if (a.empty()) return aftUnknown;
  auto t = static_cast<TAdvancedFieldType>(a[0].AdvancedType);
  // Argument types are folded left to right, and the fold stops as soon as it yields aftUnknown.
  for (size_t i = 1; i < a.size() && t != aftUnknown; ++i)
    t = FoldResultType(t, static_cast<TAdvancedFieldType>(a[i].AdvancedType));
  return t;
}

template <uint8_t T>
uint8_t Fixed(ArgTypes) {
  return T;
}

// Lookup returns the first row whose name matches, so a repeated name would hide any later row.
const TORQFunction kFunctions[] = {
    {"UPPER", 1, 1, StringOfArgument, Upper},
    {"LOWER", 1, 1, StringOfArgument, Lower},
    {"TRIM", 1, 1, StringOfArgument, Trim},
    {"LTRIM", 1, 1, StringOfArgument, LTrim},
    {"RTRIM", 1, 1, StringOfArgument, RTrim},
    {"SUBSTRING", 2, 3, SubstringType, Substring},
    {"LENGTH", 1, 1, Fixed<aftInteger>, Length},
    {"POS", 2, 2, Fixed<aftInteger>, Pos},
    {"POSITION", 2, 2, Fixed<aftInteger>, Pos},
    {"EXTRACT", 2, 2, Fixed<aftInteger>, Extract},
    {"TODATE", 2, 2, ToDateType, ToDate},
    {"TOSTRING", 2, 2, Fixed<aftString>, ToString},
    {"CAST", 2, 3, CastType, Cast},
    {"COALESCE", 1, -1, CoalesceType, Coalesce},
    {"MIMETOBIN", 1, 1, Fixed<aftBlob>, MimeToBin},
    {"ABS", 1, 1, NumberOfArgument, Abs},
    {"ACOS", 1, 1, Fixed<aftDouble>, Acos},
    {"ASIN", 1, 1, Fixed<aftDouble>, Asin},
    {"ATAN", 1, 1, Fixed<aftDouble>, Atan},
    {"CEIL", 1, 1, Fixed<aftInteger>, Ceil},
    {"COS", 1, 1, Fixed<aftDouble>, Cos},
    {"EXP", 1, 1, Fixed<aftDouble>, Exp},
    {"FLOOR", 1, 1, Fixed<aftInteger>, Floor},
    {"LOG", 1, 1, Fixed<aftDouble>, Log},
    {"POWER", 2, 2, Fixed<aftDouble>, Power},
    {"RAND", 1, 1, Fixed<aftInteger>, Rand},
    {"ROUND", 1, 3, RoundType, Round},
    {"SIGN", 1, 1, Fixed<aftInteger>, Sign},
    {"SIN", 1, 1, Fixed<aftDouble>, Sin},
    {"SQR", 1, 1, NumberOfArgument, Sqr},
    {"SQRT", 1, 1, Fixed<aftDouble>, Sqrt},
    {"SYSDATE", 0, 0, Fixed<aftDateTime>, CurrentTimestamp},
    {"NOW", 0, 0, Fixed<aftDateTime>, CurrentTimestamp},
    {"CURRENT_TIMESTAMP", 0, 0, Fixed<aftDateTime>, CurrentTimestamp},
    {"CURRENT_DATE", 0, 0, Fixed<aftDate>, CurrentDate},
    {"CURRENT_TIME", 0, 0, Fixed<aftTime>, CurrentTime},
};

}  // namespace
}  // namespace fn

const TORQFunction* FindFunction(std::string_view name) {
  std::string upper = AsciiUpperCase(name);
  for (const TORQFunction& f : fn::kFunctions)
    if (upper == f.Name) return &f;
  return nullptr;
}

}  // namespace duz
