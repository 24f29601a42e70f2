// The data-access layer's value (the class library's Variant): what field
// values, parameter values and lookup results travel in. Text is 8-bit
// Windows-1252 (String) or UTF-16 (OleStr); dates are TDateTime.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/date_time.h"

namespace duz {

// Kinds, numbered as the class library numbers its variant types.
enum class VarType : uint16_t {
  Empty = 0x0000,
  Null = 0x0001,
  Smallint = 0x0002,  // int16
  Integer = 0x0003,   // int32
  Single = 0x0004,
  Double = 0x0005,
  Currency = 0x0006,  // fixed point, four decimals
  Date = 0x0007,      // TDateTime
  OleStr = 0x0008,    // UTF-16 text
  Boolean = 0x000B,
  ShortInt = 0x0010,  // int8
  Byte = 0x0011,      // uint8
  Word = 0x0012,      // uint16
  LongWord = 0x0013,  // uint32
  Int64 = 0x0014,
  String = 0x0100,    // 8-bit text
  Array = 0x200C,     // array of variants (several lookup results, key lists)
  Bytes = 0x2011,     // array of bytes
};

// "Empty", "Null", "Integer", "String", "Array Byte", ...
const char* VarTypeName(VarType type);

class Variant {
 public:
  Variant() = default;  // Empty
  Variant(bool value);
  Variant(int8_t value);
  Variant(uint8_t value);
  Variant(int16_t value);
  Variant(uint16_t value);
  Variant(int32_t value);
  Variant(uint32_t value);
  Variant(int64_t value);
  Variant(float value);
  Variant(double value);
  Variant(const char* text);
  Variant(std::string text);
  Variant(const char16_t* text);
  Variant(std::u16string text);
  // Other pointers would silently become Boolean values.
  template <typename T>
  Variant(T*) = delete;

  static Variant Null();
  static Variant Currency(double amount);  // rounded to four decimals
  static Variant CurrencyScaled(int64_t tenThousandths);
  static Variant DateTime(TDateTime value);
  static Variant Bytes(std::string bytes);
  static Variant Array(std::vector<Variant> items);

  VarType Type() const { return type_; }
  bool IsNull() const { return type_ == VarType::Null; }
  bool IsEmpty() const { return type_ == VarType::Empty; }
  bool IsClear() const { return IsNull() || IsEmpty(); }  // Null or Empty
  bool IsNumeric() const;  // integer kinds, floats, currency (not Boolean)
  bool IsText() const { return type_ == VarType::String || type_ == VarType::OleStr; }
  bool IsOrdinal() const;  // integer kinds and Boolean

  // Conversions. Empty gives 0, "" or false; Null and impossible conversions
  // raise EVariantTypeCastError ("Could not convert variant of type (Null)
  // into type (Integer)"), out-of-range values "Overflow while converting
  // ...". Text converts through the framework's text conversions; True is -1
  // as a number; numbers round half to even when an integer is asked for.
  bool AsBoolean() const;
  int32_t AsInteger() const;
  int64_t AsInt64() const;
  double AsFloat() const;
  double AsCurrency() const;
  int64_t AsCurrencyScaled() const;  // amount * 10000
  TDateTime AsDateTime() const;
  std::string AsString() const;        // Windows-1252
  std::u16string AsWideString() const;
  std::string AsBytes() const;         // Bytes, or the bytes of 8-bit text
  const std::vector<Variant>& Items() const { return items_; }  // Array

  // Same kind and same value (Null equals Null); no conversion.
  bool operator==(const Variant& other) const;

 private:
  [[noreturn]] void CastError(VarType target) const;
  [[noreturn]] void OverflowError(VarType target) const;

  VarType type_ = VarType::Empty;
  int64_t int_ = 0;      // integer kinds, Boolean (0/1), Currency (scaled)
  double float_ = 0;     // Single, Double, Date
  std::string text_;     // String, Bytes
  std::u16string wide_;  // OleStr
  std::vector<Variant> items_;
};

// Text for display: Null and Empty give "", everything else AsString.
std::string VarToStr(const Variant& value);

}  // namespace duz
