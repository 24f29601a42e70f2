// TORQVariant: the SQL engine's one value type. It holds a typed raw value in
// the engine's storage representation (a base type of base_types.h), or NULL,
// converts itself to any other base type, compares itself with another value
// and does the arithmetic of expressions.
//
// Representation in the buffer (little-endian):
//   bftChar, bftVarchar          8-bit characters + a terminating zero
//   bftWideChar, bftWideVarchar  UTF-16 code units + a terminating zero unit
//   integers                     1, 2, 4, 8 bytes (two's complement / unsigned)
//   bftSingle/Double/Extended    IEEE single, double, x87 80-bit extended
//   bftDate                      i32 day number (1 = 1 January of year 1)
//   bftTime                      i32 milliseconds since midnight
//   bftDateTime                  i32 day number, then i32 milliseconds
//   BLOB types                   the whole content (CLOB 8-bit, wide CLOB UTF-16)
//   bftBoolean                   i16, 0 = false, any other value true
//   bftCurrency                  IEEE double holding the amount
//   bftBytes, bftVarBytes        raw bytes
//
// A value is NULL when its null flag is set or when it has no buffer. A
// borrowed buffer (Assign without copy, SetData without copy) belongs to
// someone else, must outlive the value, and is never freed by it.
//
// Getters convert from the stored type without changing the stored value; a
// NULL value reads as zero, empty text or false. Setters store in the value's
// current type, converting the given value to it, or take their own type when
// the value has none. Conversion failures raise EConvertError.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "sqlengine/sql/value/base_types.h"
#include "sqlengine/sql/value/date_time.h"

namespace duz {

class TORQByteStream;

// Results of Compare. The raw form tells the NULL cases apart; the plain form
// maps them onto equal, less and greater.
enum TORQCompareResult : int {
  crEqual = 0,
  crLess = 1,
  crGreater = 2,
  crNullLess = 3,     // raw: the left value is NULL
  crNullGreater = 4,  // raw: the right value is NULL
  crNullEqual = 5,    // raw: both are NULL
};

class TORQVariant {
 public:
  explicit TORQVariant(uint8_t type = bftUnknown) : type_(type) {}
  TORQVariant(const TORQVariant& other);  // a deep copy
  TORQVariant(TORQVariant&& other) noexcept;
  TORQVariant& operator=(const TORQVariant& other);
  TORQVariant& operator=(TORQVariant&& other) noexcept;
  ~TORQVariant() { FreeBuffer(); }

  uint8_t Type() const { return type_; }
  int32_t Size() const { return size_; }
  const uint8_t* Data() const { return data_; }  // nullptr without a buffer
  bool IsBorrowed() const { return borrowed_; }
  bool IsNull() const { return null_ != 0 || data_ == nullptr; }

  // Frees the buffer, takes the type, NULL.
  void Clear(uint8_t type = bftUnknown);
  // Keeps type and buffer, sets the null flag.
  void SetNull() { null_ = 255; }
  // The buffer of a non-NULL value; "Value is Null" (30016) otherwise.
  const uint8_t* CheckedData() const;

  // Raw data in the storage representation of `type`; copied, or borrowed when
  // copy is false. A null pointer gives a NULL value of that type.
  void SetData(const void* data, int32_t size, bool copy, uint8_t type);
  // Copies the raw bytes to target; "Buffer size exceeded" (20056) when
  // targetSize is below Size(). An empty string copies nothing.
  void CopyDataTo(void* target, int32_t targetSize) const;

  // Getters.
  std::string AsString() const;  // 8-bit (Windows-1252) text
  std::u16string AsWideString() const;
  int8_t AsInt8() const { return static_cast<int8_t>(IntValue(false)); }
  int16_t AsInt16() const { return static_cast<int16_t>(IntValue(false)); }
  int32_t AsInt32() const { return static_cast<int32_t>(IntValue(false)); }
  int64_t AsInt64() const { return IntValue(true); }
  uint8_t AsUInt8() const { return static_cast<uint8_t>(IntValue(false)); }
  uint16_t AsUInt16() const { return static_cast<uint16_t>(IntValue(false)); }
  uint32_t AsUInt32() const { return static_cast<uint32_t>(IntValue(true)); }
  float AsSingle() const { return static_cast<float>(FloatValue()); }
  double AsDouble() const { return static_cast<double>(FloatValue()); }
  long double AsExtended() const { return FloatValue(); }
  int32_t AsDate() const;  // day number
  int32_t AsTime() const;  // milliseconds since midnight
  TORQTimeStamp AsTimeStamp() const;
  double AsDateTime() const;  // date-time real number
  bool AsBoolean() const;
  double AsCurrency() const { return static_cast<double>(FloatValue()); }
  // The bytes a BLOB or bytes value would hold: 8-bit text as its characters,
  // wide text as UTF-16 units, BLOB and bytes types as they are, other types
  // as their text.
  std::string AsBytes() const;

  // Setters.
  void SetAsString(std::string_view value);
  void SetAsWideString(std::u16string_view value);
  void SetAsInt8(int8_t value) { SetInteger(bftSignedInt8, value); }
  void SetAsInt16(int16_t value) { SetInteger(bftSignedInt16, value); }
  void SetAsInt32(int32_t value) { SetInteger(bftSignedInt32, value); }
  void SetAsInt64(int64_t value) { SetInteger(bftSignedInt64, value); }
  void SetAsUInt8(uint8_t value) { SetInteger(bftUnsignedInt8, value); }
  void SetAsUInt16(uint16_t value) { SetInteger(bftUnsignedInt16, value); }
  void SetAsUInt32(uint32_t value) { SetInteger(bftUnsignedInt32, value); }
  void SetAsSingle(float value) { SetFloat(bftSingle, value); }
  void SetAsDouble(double value) { SetFloat(bftDouble, value); }
  void SetAsExtended(long double value) { SetFloat(bftExtended, value); }
  void SetAsDate(int32_t dayNumber);
  void SetAsTime(int32_t msecs);
  void SetAsTimeStamp(TORQTimeStamp stamp);
  void SetAsDateTime(double dateTime);  // from a date-time real number
  void SetAsBoolean(bool value);        // true is written as -1
  void SetAsCurrency(double amount) { SetFloat(bftCurrency, amount); }
  void SetAsBytes(std::string_view bytes, uint8_t type = bftBlob);

  // Takes type, size and null state of source; copies the bytes, or borrows
  // the source's buffer when copy is false.
  void Assign(const TORQVariant& source, bool copy = true);
  // Converts the stored value in place; a NULL value only changes its type.
  void CastTo(uint8_t type);
  // Used before setting a value: a NULL takes the type, a value is converted,
  // and one that cannot be converted becomes a NULL of the new type.
  void SetType(uint8_t type);
  // Characters of a string value; -1 for NULL and for other types.
  int32_t StringLength() const;

  // Arithmetic in place: this := this op right, in the common type of the two
  // (common_type.h). Subtraction is the addition of a negated value.
  void Add(const TORQVariant& right);
  void Multiply(const TORQVariant& right);
  void Divide(const TORQVariant& right);
  void Negate();

  // Compares with other in their common comparison type; 8-bit and wide
  // strings with the locale-aware comparison (case-insensitive on request,
  // partial: only as many characters as other has). Returns a
  // TORQCompareResult; NULL sorts first.
  int Compare(const TORQVariant& other, bool raw = false, bool partial = false, bool caseInsensitive = false) const;

  // Streamed form: type (1 byte), null flag (1 byte, 255 = NULL), and only
  // when not NULL the size (i32) and that many bytes of data.
  void SaveToStream(TORQByteStream& stream) const;
  void LoadFromStream(TORQByteStream& stream);

 private:
  static constexpr int32_t kInlineSize = 16;

  uint8_t* Allocate(int32_t size);  // an owned buffer of size bytes, value not NULL
  void FreeBuffer();
  void StoreRaw(uint8_t type, const void* data, int32_t size);
  void StoreAnsi(uint8_t type, std::string_view text);
  void StoreWide(uint8_t type, std::u16string_view text);
  void StoreInteger(uint8_t type, int64_t value);
  void StoreFloat(uint8_t type, long double value);
  void StoreStamp(TORQTimeStamp stamp);
  void StoreBoolean(bool value, int16_t trueValue);
  void SetInteger(uint8_t type, int64_t value);
  void SetFloat(uint8_t type, long double value);
  // Stores a value whose own type is `natural`: as is when this variant has
  // no type yet or its type takes the value directly (`accepts`), else
  // converted to this variant's type. store(target, type) writes the value.
  template <class Store>
  void SetThrough(uint8_t natural, bool accepts, Store store);
  // this := source converted to type (this is not source).
  void ConvertFrom(const TORQVariant& source, uint8_t type);

  std::string_view AnsiView() const;       // up to the terminating zero
  std::u16string WideText() const;         // up to the terminating zero unit
  std::u16string WideBlobText() const;     // the whole buffer as UTF-16
  // The first bytes of the buffer as a T (zero where the buffer is shorter).
  template <class T>
  T Read() const {
    T v{};
    if (data_) std::memcpy(&v, data_, sizeof(T) < static_cast<size_t>(size_) ? sizeof(T) : static_cast<size_t>(size_));
    return v;
  }
  int64_t IntValue(bool wide) const;
  long double FloatValue() const;

  uint8_t type_ = bftUnknown;
  uint8_t null_ = 255;
  bool borrowed_ = false;
  int32_t size_ = 0;
  int32_t capacity_ = 0;  // of an owned heap buffer; 0 when inline, borrowed or none
  uint8_t* data_ = nullptr;
  alignas(8) uint8_t inline_[kInlineSize] = {};
};

}  // namespace duz
