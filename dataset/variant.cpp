/*
 * Implements Variant, a tagged value whose kind decides which field holds the data. int_ holds
 * integer kinds, Boolean and scaled Currency; float_ holds floats and dates; text_ holds 8-bit
 * text and bytes; wide_ holds UTF-16 text. Each As... conversion switches on the kind and routes
 * text through the framework's parse and format functions. Failures are reported through CastError
 * or OverflowError, which throw EVariantTypeCastError naming both kinds. Several conversions build
 * on others: AsInteger on AsInt64, AsCurrencyScaled on AsFloat, and AsWideString on AsString.
 */
#include "dataset/variant.h"

#include <cmath>

#include "dataset/convert.h"
#include "dataset/db_consts.h"
#include "dataset/db_error.h"
#include "platform/text.h"

namespace duz {

const char* VarTypeName(VarType type) {
  switch (type) {
    case VarType::Empty: return "Empty";
    case VarType::Null: return "Null";
    case VarType::Smallint: return "Smallint";
    case VarType::Integer: return "Integer";
    case VarType::Single: return "Single";
    case VarType::Double: return "Double";
    case VarType::Currency: return "Currency";
    case VarType::Date: return "Date";
    case VarType::OleStr: return "OleStr";
    case VarType::Boolean: return "Boolean";
    case VarType::ShortInt: return "ShortInt";
    case VarType::Byte: return "Byte";
    case VarType::Word: return "Word";
    case VarType::LongWord: return "LongWord";
    case VarType::Int64: return "Int64";
    case VarType::String: return "String";
    case VarType::Array: return "Array Variant";
    case VarType::Bytes: return "Array Byte";
  }
  // A value of the enum outside the listed kinds gives "Unknown".
  return "Unknown";
}

// Boolean is stored as 0 or 1, and the numeric readers turn the 1 into -1.
Variant::Variant(bool value) : type_(VarType::Boolean), int_(value ? 1 : 0) {}
Variant::Variant(int8_t value) : type_(VarType::ShortInt), int_(value) {}
Variant::Variant(uint8_t value) : type_(VarType::Byte), int_(value) {}
Variant::Variant(int16_t value) : type_(VarType::Smallint), int_(value) {}
Variant::Variant(uint16_t value) : type_(VarType::Word), int_(value) {}
Variant::Variant(int32_t value) : type_(VarType::Integer), int_(value) {}
Variant::Variant(uint32_t value) : type_(VarType::LongWord), int_(value) {}
Variant::Variant(int64_t value) : type_(VarType::Int64), int_(value) {}
Variant::Variant(float value) : type_(VarType::Single), float_(value) {}
Variant::Variant(double value) : type_(VarType::Double), float_(value) {}
Variant::Variant(const char* text) : type_(VarType::String), text_(text ? text : "") {}
Variant::Variant(std::string text) : type_(VarType::String), text_(std::move(text)) {}
Variant::Variant(const char16_t* text) : type_(VarType::OleStr), wide_(text ? text : u"") {}
Variant::Variant(std::u16string text) : type_(VarType::OleStr), wide_(std::move(text)) {}

Variant Variant::Null() {
  Variant v;
  v.type_ = VarType::Null;
  return v;
}

Variant Variant::CurrencyScaled(int64_t tenThousandths) {
  Variant v;
  v.type_ = VarType::Currency;
  v.int_ = tenThousandths;
  return v;
}

Variant Variant::Currency(double amount) {
  // Amounts are kept as ten-thousandths rounded half to even, so 1.23456 becomes 12346.
  const double scaled = RoundHalfEven(amount * 10000.0);
  // The test is negated so that NaN also fails it. The Double copy makes the overflow message name
  // Double as the source kind.
  if (!(std::fabs(scaled) < 9.2e18)) {
    Variant d(amount);
    d.OverflowError(VarType::Currency);
  }
  return CurrencyScaled(static_cast<int64_t>(scaled));
}

Variant Variant::DateTime(TDateTime value) {
  Variant v;
  v.type_ = VarType::Date;
  v.float_ = value;
  return v;
}

Variant Variant::Bytes(std::string bytes) {
  Variant v;
  v.type_ = VarType::Bytes;
  v.text_ = std::move(bytes);
  return v;
}

Variant Variant::Array(std::vector<Variant> items) {
  Variant v;
  v.type_ = VarType::Array;
  v.items_ = std::move(items);
  return v;
}

bool Variant::IsOrdinal() const {
  switch (type_) {
    case VarType::Smallint:
    case VarType::Integer:
    case VarType::ShortInt:
    case VarType::Byte:
    case VarType::Word:
    case VarType::LongWord:
    case VarType::Int64:
    case VarType::Boolean:
      return true;
    default:
      return false;
  }
}

bool Variant::IsNumeric() const {
  return (IsOrdinal() && type_ != VarType::Boolean) || type_ == VarType::Single || type_ == VarType::Double ||
         type_ == VarType::Currency;
}

void Variant::CastError(VarType target) const {
  throw EVariantTypeCastError(Format(dbmsg::kVarTypeCast, VarTypeName(type_), VarTypeName(target)));
}

void Variant::OverflowError(VarType target) const {
  throw EVariantTypeCastError(Format(dbmsg::kVarOverflow, VarTypeName(type_), VarTypeName(target)));
}

bool Variant::AsBoolean() const {
  if (IsOrdinal()) return int_ != 0;
  switch (type_) {
    case VarType::Empty: return false;
    case VarType::Single:
    case VarType::Double:
    case VarType::Date: return float_ != 0;
    case VarType::Currency: return int_ != 0;
    case VarType::String:
    case VarType::OleStr: {
      const std::string text = AsString();
      // Text is first matched against the kTextTrue and kTextFalse words, then parsed as a number
      // where any non-zero value is true. So "2.5" gives true and "abc" raises.
      if (SameText(text, dbmsg::kTextTrue)) return true;
      if (SameText(text, dbmsg::kTextFalse)) return false;
      double d = 0;
      if (TryStrToFloat(text, d)) return d != 0;
      CastError(VarType::Boolean);
    }
    default: CastError(VarType::Boolean);
  }
}

int64_t Variant::AsInt64() const {
  // Boolean true, stored as 1, becomes -1 here.
  if (IsOrdinal()) return type_ == VarType::Boolean ? -int_ : int_;
  auto fromDouble = [this](double d) -> int64_t {
    const double r = RoundHalfEven(d);
    // The range test is negated so that NaN and infinities also raise overflow.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) OverflowError(VarType::Int64);
    return static_cast<int64_t>(r);
  };
  switch (type_) {
    case VarType::Empty: return 0;
    case VarType::Single:
    case VarType::Double:
    case VarType::Date: return fromDouble(float_);
    case VarType::Currency: {
      // round half to even on the four decimals
      int64_t q = int_ / 10000, r = int_ % 10000;
      // Division truncates toward zero and r keeps the sign of int_. So 25000 (2.5) gives 2, 35000
      // (3.5) gives 4, and -35000 gives -4.
      if (r > 5000 || (r == 5000 && (q & 1))) ++q;
      if (r < -5000 || (r == -5000 && (q & 1))) --q;
      return q;
    }
    case VarType::String:
    case VarType::OleStr: {
      const std::string text = AsString();
      int64_t i = 0;
      // Integer text is tried first so that large values keep full precision instead of passing
      // through double.
      if (TryStrToInt64(text, i)) return i;
      double d = 0;
      if (TryStrToFloat(text, d)) return fromDouble(d);
      if (SameText(text, dbmsg::kTextTrue)) return -1;
      if (SameText(text, dbmsg::kTextFalse)) return 0;
      CastError(VarType::Int64);
    }
    default: CastError(VarType::Int64);
  }
}

int32_t Variant::AsInteger() const {
  if (type_ == VarType::Null || type_ == VarType::Array || type_ == VarType::Bytes) CastError(VarType::Integer);
  int64_t v = 0;
  // Any failure from AsInt64, overflow included since it throws the same exception type, is
  // reported as a cast to Integer. The range check below then raises overflow for values such as
  // 3000000000.
  try {
    v = AsInt64();
  } catch (const EVariantTypeCastError&) {
    CastError(VarType::Integer);
  }
  if (v < INT32_MIN || v > INT32_MAX) OverflowError(VarType::Integer);
  return static_cast<int32_t>(v);
}

double Variant::AsFloat() const {
  if (IsOrdinal()) return static_cast<double>(type_ == VarType::Boolean ? -int_ : int_);
  switch (type_) {
    case VarType::Empty: return 0;
    case VarType::Single:
    case VarType::Double:
    case VarType::Date: return float_;
    // A scaled value of 12345 gives 1.2345.
    case VarType::Currency: return static_cast<double>(int_) / 10000.0;
    case VarType::String:
    case VarType::OleStr: {
      const std::string text = AsString();
      double d = 0;
      if (TryStrToFloat(text, d)) return d;
      if (SameText(text, dbmsg::kTextTrue)) return -1;
      if (SameText(text, dbmsg::kTextFalse)) return 0;
      CastError(VarType::Double);
    }
    default: CastError(VarType::Double);
  }
}

int64_t Variant::AsCurrencyScaled() const {
  if (type_ == VarType::Currency) return int_;
  if (IsOrdinal()) {
    const int64_t v = type_ == VarType::Boolean ? -int_ : int_;
    // The check comes before the multiplication so the product can't overflow. Ordinals are exact,
    // so 7 gives 70000 without a round trip through double.
    if (v > INT64_MAX / 10000 || v < INT64_MIN / 10000) OverflowError(VarType::Currency);
    return v * 10000;
  }
  double d = 0;
  // Other kinds go through AsFloat, and its failures are reported as a cast to Currency.
  try {
    d = AsFloat();
  } catch (const EVariantTypeCastError&) {
    CastError(VarType::Currency);
  }
  const double scaled = RoundHalfEven(d * 10000.0);
  if (!(std::fabs(scaled) < 9.2e18)) OverflowError(VarType::Currency);
  return static_cast<int64_t>(scaled);
}

double Variant::AsCurrency() const { return static_cast<double>(AsCurrencyScaled()) / 10000.0; }

TDateTime Variant::AsDateTime() const {
  switch (type_) {
    case VarType::Empty: return 0;
    case VarType::Date: return float_;
    // Boolean is refused even though it is ordinal. Other numeric kinds are taken as TDateTime
    // values through AsFloat.
    case VarType::Boolean: CastError(VarType::Date);
    case VarType::String:
    case VarType::OleStr: {
      TDateTime d = 0;
      if (TryStrToDateTime(AsString(), d)) return d;
      CastError(VarType::Date);
    }
    default:
      if (IsNumeric()) return AsFloat();
      CastError(VarType::Date);
  }
}

std::string Variant::AsString() const {
  // Boolean is excluded here so it prints as the true/false words rather than 1.
  if (IsOrdinal() && type_ != VarType::Boolean) return IntToStr(int_);
  switch (type_) {
    case VarType::Empty: return "";
    case VarType::Boolean: return int_ ? dbmsg::kTextTrue : dbmsg::kTextFalse;
    case VarType::Single:
    case VarType::Double: return FloatToStr(float_);
    case VarType::Currency: return CurrToStr(static_cast<double>(int_) / 10000.0);
    case VarType::Date: return DateTimeToStr(float_);
    case VarType::String:
    case VarType::Bytes: return text_;
    case VarType::OleStr: return Utf16ToCp1252(wide_);
    default: CastError(VarType::String);
  }
}

std::u16string Variant::AsWideString() const {
  if (type_ == VarType::OleStr) return wide_;
  // Null and Array are refused with OleStr as the target. Other kinds go through AsString and are
  // widened from Windows-1252.
  if (type_ == VarType::Null || type_ == VarType::Array) CastError(VarType::OleStr);
  return Cp1252ToUtf16(AsString());
}

// Only text kinds, bytes and Empty convert; numbers raise rather than being formatted.
std::string Variant::AsBytes() const {
  switch (type_) {
    case VarType::Empty: return "";
    case VarType::Bytes:
    case VarType::String: return text_;
    case VarType::OleStr: return Utf16ToCp1252(wide_);
    default: CastError(VarType::Bytes);
  }
}

bool Variant::operator==(const Variant& other) const {
  // Kinds must match, so Integer 1 and Int64 1 are unequal. The default case compares int_, which
  // covers the integer kinds, Boolean and Currency.
  if (type_ != other.type_) return false;
  switch (type_) {
    case VarType::Empty:
    case VarType::Null: return true;
    case VarType::Single:
    case VarType::Double:
    case VarType::Date: return float_ == other.float_;
    case VarType::String:
    case VarType::Bytes: return text_ == other.text_;
    case VarType::OleStr: return wide_ == other.wide_;
    // Arrays compare element by element through this same operator.
    case VarType::Array: return items_ == other.items_;
    default: return int_ == other.int_;
  }
}

std::string VarToStr(const Variant& value) { return value.IsClear() ? std::string() : value.AsString(); }

}  // namespace duz
