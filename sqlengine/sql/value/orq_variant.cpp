/*
 * Implements TORQVariant, a typed value held as raw bytes in one of three places: a small inline
 * array, a heap block it owns, or memory it only borrows. Allocate, FreeBuffer and the Store
 * functions decide which of these data_ points to. The readers (IntValue, FloatValue, AsString,
 * AsTimeStamp and the rest) decode those bytes according to type_ and convert between types.
 * Setters go through SetThrough, which stores directly when the value has no type yet or its type
 * takes the data; otherwise it builds a temporary of the natural type and converts it with
 * ConvertFrom. CastTo and SetType change a value's type through the same conversions.
 */
#include "sqlengine/sql/value/orq_variant.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "dataset/db_error.h"
#include "platform/error.h"
#include "platform/text.h"
#include "sqlengine/orq_exception.h"
#include "sqlengine/sql/value/extended_float.h"
#include "sqlengine/sql/value/number_text.h"

namespace duz {

using namespace orq;

// StoreInteger writes bytes least significant first, while other paths such as StoreFloat copy
// host-order values. The two agree only on little-endian hosts.
static_assert(std::endian::native == std::endian::little, "values are stored in host order, which must be little-endian");

namespace {

[[noreturn]] void NoConversion(uint8_t from, uint8_t to) {
  throw EConvertError(Format("Cannot convert a value of type '%s' to type '%s'", BaseTypeName(from), BaseTypeName(to)));
}

[[noreturn]] void UnknownType(uint8_t type) {
  throw EORQException(Format("Unknown DataType: '%s'", BaseTypeName(type)), 30289, true);
}

// Truncation toward zero into a 64-bit integer; a number outside its range
// (or NaN) has no integer value.
int64_t TruncToInt64(long double v) {
  long double t = std::trunc(v);
  // Written as a negation so that NaN, which fails every comparison, is rejected too. The range is
  // -2^63 up to but not including 2^63, so 1E19 throws.
  if (!(t >= -9223372036854775808.0L && t < 9223372036854775808.0L))
    throw EConvertError("'" + FloatToText(v, 15) + "' is not a valid integer value");
  return static_cast<int64_t>(t);
}

// Keeps the low 32 bits: 4294967297 gives 1, and -1 stays -1.
int32_t WrapToInt32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

int32_t NumberToTime(int64_t v) {
  // Folds any count into one day, moving negatives upward: -1 gives 86399999, and 86400001 gives
  // 1.
  int64_t ms = v % kMSecsPerDay;
  if (ms < 0) ms += kMSecsPerDay;
  return static_cast<int32_t>(ms);
}

}  // namespace

// ---- buffer management -----------------------------------------------------

TORQVariant::TORQVariant(const TORQVariant& other) { Assign(other, true); }

TORQVariant::TORQVariant(TORQVariant&& other) noexcept
    : type_(other.type_), null_(other.null_), borrowed_(other.borrowed_), size_(other.size_),
      capacity_(other.capacity_), data_(other.data_) {
  // An inline value must be copied, since other.inline_ goes away with other. Heap and borrowed
  // pointers are simply taken over.
  if (other.data_ == other.inline_) {
    std::memcpy(inline_, other.inline_, kInlineSize);
    data_ = inline_;
  }
  // Leaves the source null with no buffer, so its destruction frees nothing; its type_ is kept.
  other.data_ = nullptr;
  other.capacity_ = 0;
  other.borrowed_ = false;
  other.size_ = 0;
  other.null_ = 255;
}

TORQVariant& TORQVariant::operator=(const TORQVariant& other) {
  if (this != &other) Assign(other, true);
  return *this;
}

TORQVariant& TORQVariant::operator=(TORQVariant&& other) noexcept {
  if (this == &other) return *this;
  // Releases this value's own heap block before adopting the source's.
  FreeBuffer();
  type_ = other.type_;
  null_ = other.null_;
  borrowed_ = other.borrowed_;
  size_ = other.size_;
  capacity_ = other.capacity_;
  data_ = other.data_;
  if (other.data_ == other.inline_) {
    std::memcpy(inline_, other.inline_, kInlineSize);
    data_ = inline_;
  }
  other.data_ = nullptr;
  other.capacity_ = 0;
  other.borrowed_ = false;
  other.size_ = 0;
  other.null_ = 255;
  return *this;
}

void TORQVariant::FreeBuffer() {
  // Frees only a heap block this value owns; borrowed and inline storage are left alone. size_ and
  // null_ are not touched.
  if (data_ && !borrowed_ && data_ != inline_) std::free(data_);
  data_ = nullptr;
  capacity_ = 0;
  borrowed_ = false;
}

// Returns a buffer of size bytes and marks the value non-null, leaving type_ for the caller to set
// after writing.
uint8_t* TORQVariant::Allocate(int32_t size) {
  if (size < 0) size = 0;
  // A borrowed pointer is dropped, never freed.
  if (borrowed_) {
    data_ = nullptr;
    borrowed_ = false;
  }
  // Up to kInlineSize bytes live in the object itself, and any owned heap block is released.
  if (size <= kInlineSize) {
    if (data_ != inline_) FreeBuffer();
    data_ = inline_;
  } else if (data_ == inline_ || data_ == nullptr || capacity_ < size) {
    // A new value of the same size (or smaller) reuses the owned buffer.
    auto* p = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
    // The new block is obtained before the old one is freed, so a failed malloc leaves the old
    // buffer in place. With capacity 100, a size of 80 reuses the block, while 120 replaces it.
    if (!p) throw std::bad_alloc();
    FreeBuffer();
    data_ = p;
    capacity_ = size;
  }
  size_ = size;
  null_ = 0;
  return data_;
}

void TORQVariant::Clear(uint8_t type) {
  FreeBuffer();
  type_ = type;
  size_ = 0;
  null_ = 255;
}

const uint8_t* TORQVariant::CheckedData() const {
  // A null value throws instead of exposing data_.
  if (IsNull()) throw EORQException("Value is Null", 30016);
  return data_;
}

void TORQVariant::SetData(const void* data, int32_t size, bool copy, uint8_t type) {
  if (!IsValidBaseType(type)) UnknownType(type);
  // A null pointer or a negative size gives a null value of the requested type.
  if (!data || size < 0) {
    Clear(type);
    return;
  }
  if (copy) {
    StoreRaw(type, data, size);
    return;
  }
  // The data is not copied: data_ refers to the caller's memory, which FreeBuffer never releases.
  // That memory must outlive this reference.
  FreeBuffer();
  data_ = static_cast<uint8_t*>(const_cast<void*>(data));
  borrowed_ = true;
  size_ = size;
  type_ = type;
  null_ = 0;
}

void TORQVariant::CopyDataTo(void* target, int32_t targetSize) const {
  if (IsNull()) return;
  // Null values and empty strings write nothing, leaving the target as it was.
  if (IsStringType(type_) && StringLength() == 0) return;
  if (targetSize < size_) throw EORQException("Buffer size exceeded", 20056);
  std::memcpy(target, data_, static_cast<size_t>(size_));
}

void TORQVariant::Assign(const TORQVariant& source, bool copy) {
  if (this == &source) return;
  if (source.IsNull()) {
    Clear(source.type_);
    return;
  }
  // With copy false this value borrows source's bytes, so source must stay alive and unchanged
  // while this value refers to them.
  if (copy)
    StoreRaw(source.type_, source.data_, source.size_);
  else
    SetData(source.data_, source.size_, false, source.type_);
}

// ---- storing ---------------------------------------------------------------

void TORQVariant::StoreRaw(uint8_t type, const void* data, int32_t size) {
  // data may point into this value's own buffer (a conversion of itself).
  auto at = reinterpret_cast<uintptr_t>(data), own = reinterpret_cast<uintptr_t>(data_);
  // If data lies inside this value's own inline or heap buffer, Allocate could free or reuse that
  // buffer. The bytes are therefore copied out first and the store retried.
  if (data_ && !borrowed_ && at >= own && at < own + static_cast<uintptr_t>(size_)) {
    std::string copy(static_cast<const char*>(data), static_cast<size_t>(size));
    StoreRaw(type, copy.data(), size);
    return;
  }
  uint8_t* p = Allocate(size);
  if (size > 0) std::memcpy(p, data, static_cast<size_t>(size));
  type_ = type;
}

void TORQVariant::StoreAnsi(uint8_t type, std::string_view text) {
  std::string copy(text);  // text may view this value's buffer
  // One extra byte holds the terminating NUL: "abc" takes 4 bytes.
  uint8_t* p = Allocate(static_cast<int32_t>(copy.size() + 1));
  std::memcpy(p, copy.data(), copy.size());
  p[copy.size()] = 0;
  type_ = type;
}

void TORQVariant::StoreWide(uint8_t type, std::u16string_view text) {
  std::u16string copy(text);
  // Two zero bytes terminate the UTF-16 units: u"ab" takes 6 bytes.
  uint8_t* p = Allocate(static_cast<int32_t>(2 * (copy.size() + 1)));
  std::memcpy(p, copy.data(), 2 * copy.size());
  p[2 * copy.size()] = 0;
  p[2 * copy.size() + 1] = 0;
  type_ = type;
}

void TORQVariant::StoreInteger(uint8_t type, int64_t v) {
  uint8_t* p = Allocate(FixedBaseTypeSize(type));
  auto u = static_cast<uint64_t>(v);
  // Writes the low bytes least significant first, truncating to the type's width: 300 stored into
  // a 1-byte type gives 44.
  for (int i = 0; i < size_; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
  type_ = type;
}

void TORQVariant::StoreFloat(uint8_t type, long double v) {
  uint8_t* p = Allocate(FixedBaseTypeSize(type));
  // Currency and Double are both stored as an 8-byte double; Extended uses the 10-byte layout.
  if (type == bftSingle) {
    float f = static_cast<float>(v);
    std::memcpy(p, &f, 4);
  } else if (type == bftExtended) {
    EncodeExtended(v, p);
  } else {
    double d = static_cast<double>(v);
    std::memcpy(p, &d, 8);
  }
  type_ = type;
}

void TORQVariant::StoreStamp(TORQTimeStamp stamp) {
  uint8_t* p = Allocate(8);
  // The date goes in bytes 0-3 and the time in bytes 4-7, where AsTimeStamp reads them.
  std::memcpy(p, &stamp.Date, 4);
  std::memcpy(p + 4, &stamp.Time, 4);
  type_ = bftDateTime;
}

void TORQVariant::StoreBoolean(bool value, int16_t trueValue) {
  uint8_t* p = Allocate(2);
  // SetAsBoolean stores -1 and ConvertFrom stores 1; the readers treat any nonzero value as true.
  int16_t v = value ? trueValue : 0;
  std::memcpy(p, &v, 2);
  type_ = bftBoolean;
}

// ---- reading ---------------------------------------------------------------

std::string_view TORQVariant::AnsiView() const {
  if (!data_) return {};
  const char* s = reinterpret_cast<const char*>(data_);
  // Stops at the first NUL or at size_, whichever comes first.
  return {s, strnlen(s, static_cast<size_t>(size_))};
}

std::u16string TORQVariant::WideText() const {
  // Copied unit by unit: a borrowed record buffer need not be 2-byte aligned.
  std::u16string out;
  if (!data_) return out;
  for (int32_t i = 0; i + 1 < size_; i += 2) {
    // Builds each unit from two bytes, low byte first; a trailing odd byte is ignored.
    char16_t c = static_cast<char16_t>(data_[i] | (data_[i + 1] << 8));
    if (c == 0) break;
    out += c;
  }
  return out;
}

std::u16string TORQVariant::WideBlobText() const {
  // Unlike WideText, keeps every unit including zeros, dropping only an odd final byte.
  std::u16string out(static_cast<size_t>(size_) / 2, u'\0');
  if (!out.empty()) std::memcpy(out.data(), data_, out.size() * 2);
  return out;
}

int64_t TORQVariant::IntValue(bool wide) const {
  // A null value reads as 0 rather than raising.
  if (IsNull()) return 0;
  switch (type_) {
    case bftSignedInt8: return Read<int8_t>();
    case bftSignedInt16: return Read<int16_t>();
    case bftSignedInt32: return Read<int32_t>();
    case bftSignedInt64: return Read<int64_t>();
    case bftUnsignedInt8: return Read<uint8_t>();
    case bftUnsignedInt16: return Read<uint16_t>();
    case bftUnsignedInt32: return Read<uint32_t>();
    case bftSingle:
    case bftDouble:
    case bftExtended:
    // Floats are truncated toward zero and throw outside the int64_t range.
    case bftCurrency: return TruncToInt64(FloatValue());
    // Date, time and date-time all read the first four bytes: a day number, a count of
    // milliseconds, or a date-time's Date.
    case bftDate:
    case bftTime:
    case bftDateTime: return Read<int32_t>();  // the day number of a date-time
    case bftBoolean: return Read<int16_t>() != 0 ? 1 : 0;
    default: {
      std::string text = AsString();
      // wide selects the range checked when text is parsed. It is int64_t when wide is set, and
      // int32_t for the narrower integer targets of ConvertFrom.
      return wide ? TextToInt64(text) : TextToInt32(text);
    }
  }
}

long double TORQVariant::FloatValue() const {
  if (IsNull()) return 0;
  switch (type_) {
    case bftSignedInt8:
    case bftSignedInt16:
    case bftSignedInt32:
    case bftSignedInt64:
    case bftUnsignedInt8:
    case bftUnsignedInt16:
    case bftUnsignedInt32:
    case bftDate:
    case bftTime: return static_cast<long double>(IntValue(true));
    case bftSingle: return Read<float>();
    case bftDouble:
    case bftCurrency: return Read<double>();
    // An Extended value shorter than its 10 bytes reads as 0.
    case bftExtended: return size_ >= 10 ? DecodeExtended(data_) : 0.0L;
    case bftDateTime: {
      TORQTimeStamp ts = AsTimeStamp();
      // Uses the day number itself, not days since 30 December 1899: Date 693595 with Time
      // 43200000 gives 693595.5.
      return static_cast<long double>(ts.Date) + static_cast<long double>(ts.Time) / kMSecsPerDay;
    }
    case bftBoolean: return Read<int16_t>() != 0 ? 1 : 0;
    default: return TextToFloat(AsString());
  }
}

std::string TORQVariant::AsString() const {
  if (IsNull()) return {};
  switch (type_) {
    case bftChar:
    case bftVarchar: return std::string(AnsiView());
    case bftWideChar:
    // Wide text is narrowed through Utf16ToCp1252.
    case bftWideVarchar: return Utf16ToCp1252(WideText());
    case bftSignedInt8:
    case bftSignedInt16:
    case bftSignedInt32:
    case bftSignedInt64:
    case bftUnsignedInt8:
    case bftUnsignedInt16:
    case bftUnsignedInt32: return std::to_string(IntValue(true));
    // Single keeps 7 significant digits, Double and Extended keep 15, and Currency keeps four
    // decimals.
    case bftSingle: return FloatToText(Read<float>(), 7);
    case bftDouble:
    case bftExtended: return FloatToText(FloatValue(), 15);
    case bftCurrency: return CurrencyToText(Read<double>());
    case bftDate: return DateToText(Read<int32_t>());
    case bftTime: return TimeToText(Read<int32_t>());
    case bftDateTime: return DateTimeToText(AsTimeStamp());
    case bftBoolean: return Read<int16_t>() != 0 ? "True" : "False";
    case bftWideClob: return Utf16ToCp1252(WideBlobText());
    default:  // BLOB, CLOB and bytes: the bytes as they are
      return std::string(reinterpret_cast<const char*>(data_), static_cast<size_t>(size_));
  }
}

std::u16string TORQVariant::AsWideString() const {
  if (IsNull()) return {};
  if (IsWideStringType(type_)) return std::u16string(WideText());
  if (type_ == bftWideClob) return WideBlobText();
  return Cp1252ToUtf16(AsString());
}

std::string TORQVariant::AsBytes() const {
  if (IsNull()) return {};
  if (IsWideStringType(type_)) {
    std::u16string w = WideText();
    // Returns the UTF-16 units' bytes in host order, without the terminator.
    return std::string(reinterpret_cast<const char*>(w.data()), w.size() * 2);
  }
  if (IsBlobType(type_) || IsBytesType(type_))
    return std::string(reinterpret_cast<const char*>(data_), static_cast<size_t>(size_));
  return AsString();
}

int32_t TORQVariant::AsDate() const {
  if (IsNull()) return 0;
  switch (type_) {
    case bftDate:
    case bftDateTime: return Read<int32_t>();
    // A time has no date part, so the result is 0.
    case bftTime: return 0;
    // NoConversion never returns, so Boolean does not fall through.
    case bftBoolean: NoConversion(type_, bftDate);
    // Number types become day numbers through IntValue, wrapped to 32 bits. Other types are parsed
    // as DD/MM/YYYY text.
    default: return IsNumberType(type_) ? WrapToInt32(IntValue(true)) : TextToDate(AsString());
  }
}

int32_t TORQVariant::AsTime() const {
  if (IsNull()) return 0;
  switch (type_) {
    case bftTime: return Read<int32_t>();
    case bftDateTime: return AsTimeStamp().Time;
    case bftDate: return 0;
    case bftBoolean: NoConversion(type_, bftTime);
    // An integer counts milliseconds folded into one day: 90000000 gives 3600000 (01:00:00).
    default: return IsNumberType(type_) ? NumberToTime(IntValue(true)) : TextToTime(AsString());
  }
}

TORQTimeStamp TORQVariant::AsTimeStamp() const {
  if (IsNull()) return {};
  switch (type_) {
    case bftDateTime: {
      TORQTimeStamp ts;
      // A date-time with fewer than 8 bytes reads as day 0, time 0.
      if (size_ >= 8) {
        std::memcpy(&ts.Date, data_, 4);
        std::memcpy(&ts.Time, data_ + 4, 4);
      }
      return ts;
    }
    case bftDate: return {Read<int32_t>(), 0};
    case bftTime: return {0, Read<int32_t>()};  // no day: adds to a date as a duration
    case bftBoolean: NoConversion(type_, bftDateTime);
    case bftSingle:
    case bftDouble:
    case bftExtended:
    case bftCurrency: {
      long double v = FloatValue();
      int64_t days = TruncToInt64(v);
      // The integer part is the day number and the fraction's magnitude the time: 693595.25 gives
      // Date 693595 and Time 21600000.
      int64_t ms = std::llround(std::fabs(v - static_cast<long double>(days)) * kMSecsPerDay);
      // A fraction that rounds up to a full day moves the day one step away from zero.
      if (ms >= kMSecsPerDay) {
        ms -= kMSecsPerDay;
        days += v < 0 ? -1 : 1;
      }
      return {WrapToInt32(days), static_cast<int32_t>(ms)};
    }
    // Integers give a day number at midnight. Text is read as a date with an optional time.
    default: return IsIntegerType(type_) ? TORQTimeStamp{WrapToInt32(IntValue(true)), 0} : TextToDateTime(AsString());
  }
}

double TORQVariant::AsDateTime() const {
  if (IsNull()) return 0;
  TORQTimeStamp ts = AsTimeStamp();
  // A time of day alone (day 0 is no date) is the fraction of day zero.
  if (ts.Date == 0) return static_cast<double>(ts.Time) / kMSecsPerDay;
  // Other stamps subtract kDateDelta: Date 693595 with Time 0 gives 1.0.
  return TimeStampToDateTime(ts);
}

bool TORQVariant::AsBoolean() const {
  if (IsNull()) return false;
  switch (type_) {
    case bftBoolean: return Read<int16_t>() != 0;
    case bftSignedInt8:
    case bftSignedInt16:
    case bftSignedInt32:
    case bftSignedInt64:
    case bftUnsignedInt8:
    case bftUnsignedInt16:
    case bftUnsignedInt32:
    case bftDate:
    case bftTime: return IntValue(true) != 0;
    case bftSingle:
    case bftDouble:
    case bftExtended:
    case bftCurrency: return FloatValue() != 0;
    case bftDateTime: {
      TORQTimeStamp ts = AsTimeStamp();
      // True if either part is nonzero, so only day 0 at midnight is false.
      return ts.Date != 0 || ts.Time != 0;
    }
    default: {
      std::string upper = AnsiUpperCase(AsString());
      // Only "1" and "true" in any letter case are true; every other text is false.
      return upper == "1" || upper == "TRUE";
    }
  }
}

// ---- setters ---------------------------------------------------------------

template <class Store>
void TORQVariant::SetThrough(uint8_t natural, bool accepts, Store store) {
  // An untyped value adopts the natural type. A value whose type accepts the data stores it in its
  // own type.
  if (type_ == bftUnknown || accepts) {
    store(*this, type_ == bftUnknown ? natural : type_);
    return;
  }
  // Otherwise the data goes into a temporary of the natural type and is converted to type_. For
  // example, an Int16 value given the string "42" parses it and stores 42 in 2 bytes.
  TORQVariant v;
  store(v, natural);
  ConvertFrom(v, type_);
}

void TORQVariant::SetInteger(uint8_t type, int64_t value) {
  // Any integer type accepts the value directly, and StoreInteger truncates it to that type's
  // width.
  SetThrough(type, IsIntegerType(type_), [&](TORQVariant& t, uint8_t as) { t.StoreInteger(as, value); });
}

void TORQVariant::SetFloat(uint8_t type, long double value) {
  // Only the very same float type stores directly; any other typed value converts through a
  // temporary of the given type.
  SetThrough(type, type_ == type, [&](TORQVariant& t, uint8_t as) { t.StoreFloat(as, value); });
}

void TORQVariant::SetAsString(std::string_view value) {
  SetThrough(bftVarchar, IsAnsiStringType(type_), [&](TORQVariant& t, uint8_t as) { t.StoreAnsi(as, value); });
}

void TORQVariant::SetAsWideString(std::u16string_view value) {
  SetThrough(bftWideVarchar, IsWideStringType(type_), [&](TORQVariant& t, uint8_t as) { t.StoreWide(as, value); });
}

void TORQVariant::SetAsDate(int32_t dayNumber) {
  SetThrough(bftDate, type_ == bftDate, [&](TORQVariant& t, uint8_t as) { t.StoreInteger(as, dayNumber); });
}

void TORQVariant::SetAsTime(int32_t msecs) {
  SetThrough(bftTime, type_ == bftTime, [&](TORQVariant& t, uint8_t as) { t.StoreInteger(as, msecs); });
}

void TORQVariant::SetAsTimeStamp(TORQTimeStamp stamp) {
  SetThrough(bftDateTime, type_ == bftDateTime, [&](TORQVariant& t, uint8_t) { t.StoreStamp(stamp); });
}

// The real is split by DateTimeToTimeStamp, which adds kDateDelta to its integer part.
void TORQVariant::SetAsDateTime(double dateTime) { SetAsTimeStamp(DateTimeToTimeStamp(dateTime)); }

void TORQVariant::SetAsBoolean(bool value) {
  SetThrough(bftBoolean, type_ == bftBoolean, [&](TORQVariant& t, uint8_t) { t.StoreBoolean(value, -1); });
}

void TORQVariant::SetAsBytes(std::string_view bytes, uint8_t type) {
  // Only an exact type match stores the bytes directly.
  SetThrough(type, type_ == type, [&](TORQVariant& t, uint8_t as) {
    t.StoreRaw(as, bytes.data(), static_cast<int32_t>(bytes.size()));
  });
}

// ---- conversion ------------------------------------------------------------

void TORQVariant::ConvertFrom(const TORQVariant& s, uint8_t type) {
  // A null source gives a null of the target type.
  if (s.IsNull()) {
    Clear(type);
    return;
  }
  switch (type) {
    case bftChar:
    case bftVarchar: StoreAnsi(type, s.AsString()); break;
    case bftWideChar:
    case bftWideVarchar: StoreWide(type, s.AsWideString()); break;
    case bftSignedInt8:
    case bftSignedInt16:
    case bftSignedInt32:
    case bftUnsignedInt8:
    // Narrow integer targets parse text within the int32_t range, then StoreInteger cuts the value
    // to the target width.
    case bftUnsignedInt16: StoreInteger(type, s.IntValue(false)); break;
    case bftSignedInt64:
    // These targets need the 64-bit range, since UInt32 values can exceed int32_t.
    case bftUnsignedInt32: StoreInteger(type, s.IntValue(true)); break;
    case bftSingle:
    case bftDouble:
    case bftExtended:
    case bftCurrency: StoreFloat(type, s.FloatValue()); break;
    case bftDate: StoreInteger(bftDate, s.AsDate()); break;
    case bftTime: StoreInteger(bftTime, s.AsTime()); break;
    case bftDateTime: StoreStamp(s.AsTimeStamp()); break;
    case bftBlob:
    case bftBytes:
    case bftVarBytes: {
      std::string b = s.AsBytes();
      StoreRaw(type, b.data(), static_cast<int32_t>(b.size()));
      break;
    }
    case bftClob: {
      std::string t = s.AsString();
      // Clob holds the text's bytes without a terminator.
      StoreRaw(type, t.data(), static_cast<int32_t>(t.size()));
      break;
    }
    case bftWideClob: {
      std::u16string w = s.AsWideString();
      // WideClob holds UTF-16 units without a terminator.
      StoreRaw(type, w.data(), static_cast<int32_t>(w.size() * 2));
      break;
    }
    // Converted booleans store 1 for true.
    case bftBoolean: StoreBoolean(s.AsBoolean(), 1); break;
    default: UnknownType(type);
  }
}

void TORQVariant::CastTo(uint8_t type) {
  if (!IsValidBaseType(type)) UnknownType(type);
  if (type == type_) return;
  // A null value only changes its type.
  if (IsNull()) {
    type_ = type;
    return;
  }
  TORQVariant converted;
  // Converting into a separate value leaves *this unchanged if the conversion throws.
  converted.ConvertFrom(*this, type);
  *this = std::move(converted);
}

void TORQVariant::SetType(uint8_t type) {
  if (!IsValidBaseType(type)) UnknownType(type);
  try {
    // A conversion that raises Exception leaves a null of the new type instead of propagating the
    // error.
    CastTo(type);
  } catch (const Exception&) {
    Clear(type);
  }
}

int32_t TORQVariant::StringLength() const {
  // -1 marks a null or a non-string value, so 0 always means an empty string.
  if (IsNull()) return -1;
  // The Ansi length stops at the first NUL; the wide length counts UTF-16 units.
  if (IsAnsiStringType(type_)) return static_cast<int32_t>(AnsiView().size());
  if (IsWideStringType(type_)) return static_cast<int32_t>(WideText().size());
  return -1;
}

}  // namespace duz
