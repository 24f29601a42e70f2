// ABS, SQR, CEIL, FLOOR, SIGN, RAND, the real-valued functions, POWER, ROUND.
#include <algorithm>
#include <cmath>

#include "platform/error.h"
#include "platform/system.h"
#include "sqlengine/sql/functions/function_impl.h"
#include "platform/text.h"
#include "sqlengine/storage/records/field_type_catalogue.h"
#include "sqlengine/sql/expr/round.h"

namespace duz::fn {
namespace {

// Integers, floats and currency count as numbers. ABS, SQR and their type rule keep such a type
// and turn anything else into a double.
bool IsNumber(uint8_t base) { return IsIntegerType(base) || IsFloatType(base) || base == bftCurrency; }

// A whole number as a 32-bit integer result; beyond its range there is none.
void SetWhole(TORQVariant& r, double v) {
  // Written as a negated range test so that NaN, for which both comparisons are false, is rejected
  // as well.
  if (!(v >= -2147483648.0 && v <= 2147483647.0)) InvalidOperation();
  r.SetAsInt32(static_cast<int32_t>(v));
}

// A real-valued function: NULL in, NULL out; a result that is not a number
// for a number is outside the function's domain.
template <class F>
void Real(Args a, TORQVariant& r, F f) {
  r.Clear(bftDouble);
  if (AnyNull(a)) return;
  double x = a[0].AsDouble();
  double y = f(x);
  // A NaN from a non-NaN argument is a domain error, e.g. ACOS(2). An infinity from a finite
  // argument is an overflow, e.g. EXP(1000).
  if (std::isnan(y) && !std::isnan(x)) InvalidOperation();
  if (std::isinf(y) && std::isfinite(x)) throw Exception("Floating point overflow");
  r.SetAsDouble(y);
}

// A mode word (HALFEVEN .. RNDUP, any letter case) or its number 1-9.
int RoundMode(const TORQVariant& m) {
  static const char* const kNames[] = {"HALFEVEN", "HALFPOS", "HALFNEG", "HALFDOWN", "HALFUP",
                                       "RNDNEG",   "RNDPOS",  "RNDDOWN", "RNDUP"};
  if (IsStringType(m.Type())) {
    std::string word = AsciiUpperCase(m.AsString());
    // Words map in enum order, so HALFEVEN gives 1 and RNDUP gives 9. Integers outside 1..9 and
    // values of any other type fall through to the error.
    for (int i = 0; i < 9; ++i)
      if (word == kNames[i]) return rmHalfEven + i;
  } else if (IsIntegerType(m.Type()) && m.AsInt64() >= rmHalfEven && m.AsInt64() <= rmRndUp) {
    return m.AsInt32();
  }
  throw Exception(Format("Unknown rounding mode: '%s'", m.AsString().c_str()));
}

}  // namespace

void Abs(Args a, TORQVariant& r) {
  const TORQVariant& x = a[0];
  uint8_t type = IsNumber(x.Type()) ? x.Type() : uint8_t{bftDouble};
  r.Clear(type);
  if (x.IsNull()) return;
  if (IsIntegerType(type)) {
    r.Assign(x);
    // Integers are negated only when negative and then cast back to the argument's type. Other
    // numbers go through the extended value instead.
    if (x.AsInt64() < 0) {
      r.Negate();
      r.CastTo(type);
    }
  } else {
    r.SetAsExtended(std::fabs(x.AsExtended()));
  }
}

void Sqr(Args a, TORQVariant& r) {
  const TORQVariant& x = a[0];
  uint8_t type = IsNumber(x.Type()) ? x.Type() : uint8_t{bftDouble};
  r.Clear(type);
  if (x.IsNull()) return;
  r.SetType(type);
  r.SetAsExtended(x.AsExtended());
  TORQVariant same(r);
  // Squaring multiplies the value by a copy of itself, keeping the type set just above.
  r.Multiply(same);
}

void Ceil(Args a, TORQVariant& r) {
  r.Clear(bftSignedInt32);
  if (!AnyNull(a)) SetWhole(r, std::ceil(a[0].AsDouble()));
}

void Floor(Args a, TORQVariant& r) {
  r.Clear(bftSignedInt32);
  if (!AnyNull(a)) SetWhole(r, std::floor(a[0].AsDouble()));
}

void Sign(Args a, TORQVariant& r) {
  r.Clear(bftSignedInt32);
  if (AnyNull(a)) return;
  double x = a[0].AsDouble();
  r.SetAsInt32(x > 0 ? 1 : x < 0 ? -1 : 0);
}

// RAND(n): a whole number from 0 to n - 1.
void Rand(Args a, TORQVariant& r) {
  r.Clear(bftSignedInt32);
  if (AnyNull(a)) return;
  int64_t n = a[0].AsInt64();
  // n is capped at INT32_MAX before the random call, and zero or a negative n gives 0.
  r.SetAsInt32(n > 0 ? static_cast<int32_t>(os::Random(static_cast<uint32_t>(std::min<int64_t>(n, INT32_MAX)))) : 0);
}

void Acos(Args a, TORQVariant& r) { Real(a, r, [](double x) { return std::acos(x); }); }
void Asin(Args a, TORQVariant& r) { Real(a, r, [](double x) { return std::asin(x); }); }
void Atan(Args a, TORQVariant& r) { Real(a, r, [](double x) { return std::atan(x); }); }
void Cos(Args a, TORQVariant& r) { Real(a, r, [](double x) { return std::cos(x); }); }
void Exp(Args a, TORQVariant& r) { Real(a, r, [](double x) { return std::exp(x); }); }
void Sin(Args a, TORQVariant& r) { Real(a, r, [](double x) { return std::sin(x); }); }
void Sqrt(Args a, TORQVariant& r) { Real(a, r, [](double x) { return std::sqrt(x); }); }
// The natural logarithm; zero and negative numbers have none.
void Log(Args a, TORQVariant& r) {
  // Zero and negative numbers map to NaN, so Real reports them as invalid operations. Without
  // this, log(0) would be an infinity and would be reported as an overflow.
  Real(a, r, [](double x) { return x > 0 ? std::log(x) : NAN; });
}

void Power(Args a, TORQVariant& r) {
  r.Clear(bftDouble);
  if (AnyNull(a)) return;
  double x = a[0].AsDouble(), y = a[1].AsDouble(), p = std::pow(x, y);
  // The same domain and overflow rules as Real apply, over both arguments: POWER(-8, 0.5) is
  // invalid and POWER(10, 400) overflows.
  if (std::isnan(p) && !std::isnan(x) && !std::isnan(y)) InvalidOperation();
  if (std::isinf(p) && std::isfinite(x) && std::isfinite(y)) throw Exception("Floating point overflow");
  r.SetAsDouble(p);
}

void Round(Args a, TORQVariant& r) {
  bool whole = a.size() == 1;
  r.Clear(whole ? bftSignedInt32 : bftDouble);
  // A NULL digits or mode argument also gives NULL, since every argument is checked.
  if (AnyNull(a)) return;
  // Without a mode, ties go to even: ROUND(2.5) gives 2 and ROUND(3.5) gives 4.
  int mode = a.size() > 2 ? RoundMode(a[2]) : rmHalfEven;
  int digits = whole ? 0 : a[1].AsInt32();
  double v = RoundTo(a[0].AsDouble(), digits, mode);
  if (whole)
    SetWhole(r, v);
  else
    r.SetAsDouble(v);
}

uint8_t NumberOfArgument(ArgTypes a) {
  if (a[0].AdvancedType == aftUnknown) return aftUnknown;
  return IsNumber(AdvancedToBaseType(a[0].AdvancedType)) ? a[0].AdvancedType : uint8_t{aftDouble};
}

// Matches Round: one argument gives an integer, and a digits argument gives a double.
uint8_t RoundType(ArgTypes a) { return a.size() == 1 ? uint8_t{aftInteger} : uint8_t{aftDouble}; }

}  // namespace duz::fn
