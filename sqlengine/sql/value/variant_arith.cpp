// Arithmetic of values: the left value (this) is converted to the common
// arithmetic type of both operands and updated in place.
#include <cmath>
#include <limits>

#include "platform/error.h"
#include "sqlengine/orq_exception.h"
#include "sqlengine/sql/value/common_type.h"
#include "sqlengine/sql/value/orq_variant.h"

namespace duz {

using namespace orq;
namespace {

// Raises the engine error for an operand that is not numeric; op names the operator in the
// message, and each operation passes its own code (30124 for +, 30126 for *, 30127 for /).
[[noreturn]] void NotNumeric(const char* op, int number) {
  throw EORQException(Format("Not numeric argument in numeric operator '%s'", op), number, true);
}

[[noreturn]] void DivisionError(const char* what) {
  throw EORQException(Format("Division error: %s", what), 30128, true);
}

// Integer arithmetic wraps around in the type's width, as the machine does.
int64_t WrapAdd(int64_t a, int64_t b) {
  // Adding as uint64_t keeps overflow defined: INT64_MAX + 1 comes back as INT64_MIN.
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t WrapMul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

}  // namespace

// NULL operands are handled before any type is looked at, so a NULL never raises the not-numeric
// error.
void TORQVariant::Add(const TORQVariant& right) {
  if (right.IsNull()) {
    // A string keeps its text: 'a' + NULL is 'a'.
    if (!IsStringType(type_)) SetNull();
    return;
  }
  // A NULL string on the left takes the right value's type, size and bytes, so NULL + 'a' gives
  // 'a'. A NULL of any other type stays NULL.
  if (IsNull()) {
    if (IsStringType(type_)) Assign(right, true);
    return;
  }
  // bftUnknown means the two types have no common arithmetic type.
  uint8_t type = CommonArithmeticType(type_, right.type_);
  if (type == bftUnknown) NotNumeric("+", 30124);
  // Only a right operand of another type is converted, and into a local copy, so right itself
  // never changes. The left side is then cast in place.
  TORQVariant converted;
  const TORQVariant* r = &right;
  if (right.type_ != type) {
    converted.ConvertFrom(right, type);
    r = &converted;
  }
  CastTo(type);
  switch (type) {
    case bftChar:
    // String addition concatenates: 'ab' + 'c' is 'abc'.
    case bftVarchar: StoreAnsi(type, AsString() + r->AsString()); break;
    case bftWideChar:
    case bftWideVarchar: StoreWide(type, AsWideString() + r->AsWideString()); break;
    case bftSignedInt8:
    case bftSignedInt16:
    case bftSignedInt32:
    case bftSignedInt64:
    case bftUnsignedInt8:
    case bftUnsignedInt16:
    case bftUnsignedInt32: StoreInteger(type, WrapAdd(IntValue(true), r->IntValue(true))); break;
    case bftSingle:
    case bftDouble:
    case bftExtended:
    case bftCurrency: StoreFloat(type, FloatValue() + r->FloatValue()); break;
    // Dates add their day numbers: day 10 plus 5 is day 15.
    case bftDate: StoreInteger(type, WrapAdd(IntValue(true), r->IntValue(true))); break;
    case bftTime: {
      // A sum past midnight wraps around: a time of day stays below one day.
      int64_t ms = (static_cast<int64_t>(AsTime()) + r->AsTime()) % kMSecsPerDay;
      StoreInteger(type, ms);
      break;
    }
    // Milliseconds are added first and whole days carried. For example, 64 800 000 ms (18:00) plus
    // 28 800 000 ms (08:00) gives 93 600 000 ms, which is one more day and 3 600 000 ms (01:00).
    case bftDateTime: {
      TORQTimeStamp x = AsTimeStamp(), y = r->AsTimeStamp();
      int64_t ms = static_cast<int64_t>(x.Time) + y.Time;
      int64_t days = static_cast<int64_t>(x.Date) + y.Date + ms / kMSecsPerDay;
      StoreStamp({static_cast<int32_t>(days), static_cast<int32_t>(ms % kMSecsPerDay)});
      break;
    }
    // For booleans, + is a logical OR.
    case bftBoolean: StoreBoolean(AsBoolean() || r->AsBoolean(), -1); break;
    default: NotNumeric("+", 30124);
  }
}

void TORQVariant::Multiply(const TORQVariant& right) {
  if (IsNull() || right.IsNull()) {
    SetNull();
    return;
  }
  uint8_t type = CommonArithmeticType(type_, right.type_);
  // Strings, dates and times are rejected here even when they have a common type.
  bool numeric = IsIntegerType(type) || IsFloatType(type) || type == bftCurrency || type == bftBoolean;
  if (!numeric) NotNumeric("*", 30126);
  TORQVariant converted;
  const TORQVariant* r = &right;
  if (right.type_ != type) {
    converted.ConvertFrom(right, type);
    r = &converted;
  }
  CastTo(type);
  if (IsIntegerType(type))
    StoreInteger(type, WrapMul(IntValue(true), r->IntValue(true)));
  else if (type == bftBoolean)
    StoreBoolean(AsBoolean() || r->AsBoolean(), -1);
  else
    StoreFloat(type, FloatValue() * r->FloatValue());
}

void TORQVariant::Divide(const TORQVariant& right) {
  if (IsNull() || right.IsNull()) {
    SetNull();
    return;
  }
  uint8_t type = CommonArithmeticType(type_, right.type_);
  // Unlike multiplication, division does not accept booleans.
  bool numeric = IsIntegerType(type) || IsFloatType(type) || type == bftCurrency;
  if (!numeric) NotNumeric("/", 30127);
  TORQVariant converted;
  const TORQVariant* r = &right;
  if (right.type_ != type) {
    converted.ConvertFrom(right, type);
    r = &converted;
  }
  CastTo(type);
  if (IsIntegerType(type)) {
    // Integer division truncates toward zero: 7 / 2 is 3.
    int64_t a = IntValue(true), b = r->IntValue(true);
    if (b == 0) DivisionError("Division by zero");
    // Dividing by -1 goes through WrapMul because INT64_MIN / -1 overflows in C++. The wrapped
    // product gives INT64_MIN back.
    StoreInteger(type, b == -1 ? WrapMul(a, -1) : a / b);
    return;
  }
  long double a = FloatValue(), b = r->FloatValue();
  // A zero divisor always raises. 0/0 and NaN/0 are reported as an invalid operation, and any
  // other dividend as division by zero.
  if (b == 0) DivisionError(a == 0 || std::isnan(a) ? "Invalid floating point operation" : "Floating point division by zero");
  long double q = a / b;
  StoreFloat(type, q);
  // The check reads the stored value back rather than q, so it sees the result as held in type. An
  // infinite result from finite operands raises overflow, while an infinite operand passes
  // through.
  if (std::isfinite(a) && std::isfinite(b) && !std::isfinite(FloatValue())) DivisionError("Floating point overflow");
}

// A NULL stays NULL and keeps its type.
void TORQVariant::Negate() {
  if (IsNull()) return;
  switch (type_) {
    case bftSignedInt8:
    case bftSignedInt16:
    case bftSignedInt32:
    case bftSignedInt64: StoreInteger(type_, WrapMul(IntValue(true), -1)); break;
    // An unsigned type cannot hold the negated value: it moves to the next
    // wider signed type, so that a - b with an unsigned b stays right.
    case bftUnsignedInt8: StoreInteger(bftSignedInt16, -IntValue(true)); break;
    case bftUnsignedInt16: StoreInteger(bftSignedInt32, -IntValue(true)); break;
    case bftUnsignedInt32: StoreInteger(bftSignedInt64, -IntValue(true)); break;
    case bftSingle:
    case bftDouble:
    case bftExtended:
    case bftCurrency: StoreFloat(type_, -FloatValue()); break;
    // Negating a date negates its day number: day 15 becomes -15.
    case bftDate: StoreInteger(bftDate, -static_cast<int64_t>(AsDate())); break;
    case bftBoolean: StoreBoolean(!AsBoolean(), -1); break;
    default:
      throw EORQException(Format("Cannot invert value with not numeric type '%s'", BaseTypeName(type_)), 30123, true);
  }
}

}  // namespace duz
