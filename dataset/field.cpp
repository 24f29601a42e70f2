/*
 * Converts a field's value between its native record form and strings, integers, floats, booleans,
 * date-times and variants. Every read goes through GetData and every write through SetData, which
 * pass the work to the dataset's GetFieldData and SetFieldData hooks. The private readers decode
 * the native buffer by field type, and SetIntegral and SetDateTimeValue encode it. The public As
 * and SetAs accessors dispatch on type groups, and cross-type conversions go through text or
 * float. BLOB content never uses the native buffer and travels through streams the dataset
 * creates. TFields finds fields by name, without regard to case, or by definition number.
 */
#include "dataset/field.h"

#include <cmath>
#include <cstring>

#include "dataset/convert.h"
#include "dataset/dataset.h"
#include "dataset/db_consts.h"
#include "dataset/db_error.h"
#include "platform/text.h"

namespace duz {

namespace {

// These type-group predicates choose each accessor's conversion path; IsText covers the 8-bit
// types plus ftWideString but not memo BLOBs.
bool IsIntegral(TFieldType t) {
  return t == ftSmallint || t == ftWord || t == ftInteger || t == ftAutoInc || t == ftLargeint;
}
bool IsFloat(TFieldType t) { return t == ftFloat || t == ftCurrency || t == ftBCD; }
bool IsDateTimeType(TFieldType t) { return t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp; }
bool IsText(TFieldType t) { return IsStringType(t) || t == ftWideString; }
bool IsBytes(TFieldType t) { return t == ftBytes || t == ftVarBytes; }

// Copies a T from the start of the buffer with memcpy, so alignment does not matter; every caller
// here passes an 8-byte buffer, which fits each T used.
template <typename T>
T Load(const std::vector<char>& b) {
  T v;
  std::memcpy(&v, b.data(), sizeof v);
  return v;
}

// ftInteger and ftAutoInc take the default int32 range; ftWord, for example, gives 0 to 65535.
void IntegralRange(TFieldType t, int64_t& lo, int64_t& hi) {
  switch (t) {
    case ftSmallint: lo = INT16_MIN, hi = INT16_MAX; break;
    case ftWord: lo = 0, hi = UINT16_MAX; break;
    case ftLargeint: lo = INT64_MIN, hi = INT64_MAX; break;
    default: lo = INT32_MIN, hi = INT32_MAX; break;
  }
}

}  // namespace

// fieldNo_, index_ and offset_ keep their defaults until TDataSet, a friend, sets them.
TField::TField(TDataSet& dataSet, std::string name, TFieldType type, int size, TFieldKind kind)
    : dataSet_(&dataSet), name_(std::move(name)), type_(type), size_(size), kind_(kind) {}

// Both error helpers throw through DatabaseError and never return, so value-returning accessors
// may end with them.
void TField::AccessError(const char* typeName) const {
  DatabaseError(Format(dbmsg::kFieldAccessError, name_.c_str(), typeName));
}

void TField::RangeError(const std::string& value, const std::string& min, const std::string& max) const {
  DatabaseError(Format(dbmsg::kFieldRangeError, value.c_str(), name_.c_str(), min.c_str(), max.c_str()));
}

// An inactive dataset reads as null without reaching the hook; the const_cast is there because the
// hook takes a non-const field.
bool TField::GetData(void* buffer) const {
  if (!dataSet_->Active()) return false;
  return dataSet_->GetFieldData(const_cast<TField&>(*this), buffer);
}

void TField::SetData(const void* buffer) {
  const TDataSetState s = dataSet_->State();
  // Only these states accept writes; any other state raises the not-editing error before the hook
  // is called.
  switch (s) {
    case dsEdit:
    case dsInsert:
    case dsSetKey:
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc:
      break;
    default:
      DatabaseError(dbmsg::kNotEditing);
  }
  // Read-only blocks only data fields and only outside the set-key, filter and calc-fields states;
  // calculated fields are never blocked here.
  if (readOnly_ && kind_ == fkData && s != dsSetKey && s != dsFilter && s != dsCalcFields)
    DatabaseError(Format(dbmsg::kFieldReadOnly, name_.c_str()));
  // AfterSetFieldData runs only once SetFieldData has returned; if the hook throws, it is skipped.
  dataSet_->SetFieldData(*this, buffer);
  dataSet_->AfterSetFieldData(*this);
}

// A nullptr buffer asks the hook only whether a value is present.
bool TField::IsNull() const { return !GetData(nullptr); }

// A BLOB has no native value to null, so it is emptied by writing empty content through a blob
// stream.
void TField::Clear() {
  if (IsBlob())
    WriteBlob(std::string());
  else
    SetData(nullptr);
}

// ---- native reads

int64_t TField::GetIntegral(bool& isNull) const {
  // Eight bytes hold the widest integral form, so one buffer serves every type before it is
  // decoded by width.
  std::vector<char> b(8);
  isNull = !GetData(b.data());
  if (isNull) return 0;
  // ftWord is decoded as unsigned, so a stored 65535 reads as 65535 and not -1.
  switch (type_) {
    case ftSmallint: return Load<int16_t>(b);
    case ftWord: return Load<uint16_t>(b);
    case ftLargeint: return Load<int64_t>(b);
    default: return Load<int32_t>(b);
  }
}

// All float types store an 8-byte double, so the hook writes straight into v.
double TField::GetFloatValue(bool& isNull) const {
  double v = 0;
  isNull = !GetData(&v);
  return isNull ? 0 : v;
}

TDateTime TField::GetDateTimeValue(bool& isNull) const {
  std::vector<char> b(8);
  isNull = !GetData(b.data());
  if (isNull) return 0;
  TTimeStamp stamp;
  switch (type_) {
    case ftDate:
      stamp.Date = Load<int32_t>(b);
      if (stamp.Date <= 0) return 0;  // an unset or damaged day number reads as day zero
      return TimeStampToDateTime(stamp);
    case ftTime:
      // The stored value is milliseconds since midnight, paired with kDateDelta as the day so
      // TimeStampToDateTime can convert it.
      stamp.Date = kDateDelta;
      stamp.Time = Load<int32_t>(b);
      return TimeStampToDateTime(stamp);
    default: {
      const double ms = Load<double>(b);
      // The negated test also catches NaN, because every comparison with NaN is false; values
      // under one day of milliseconds read as 0.
      if (!(ms >= kMSecsPerDay && ms < 1e18)) return 0;
      return TimeStampToDateTime(MSecsToTimeStamp(ms));
    }
  }
}

// A null BLOB gives empty text without opening a stream.
std::string TField::ReadBlob() const {
  if (IsNull()) return std::string();
  auto stream = dataSet_->CreateBlobStream(const_cast<TField&>(*this), bmRead);
  return stream->ReadAll();
}

// Opening a write stream replaces the content; Flush is called before the stream is destroyed.
void TField::WriteBlob(const std::string& content) {
  auto stream = dataSet_->CreateBlobStream(*this, bmWrite);
  stream->WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
  stream->Flush();
}

// ---- native writes

void TField::SetIntegral(int64_t value) {
  // The range check comes before narrowing, so the casts below never wrap; 70000 into ftSmallint
  // raises with bounds -32768 and 32767.
  int64_t lo = 0, hi = 0;
  IntegralRange(type_, lo, hi);
  if (value < lo || value > hi) RangeError(IntToStr(value), IntToStr(lo), IntToStr(hi));
  switch (type_) {
    case ftSmallint: {
      const auto v = static_cast<int16_t>(value);
      SetData(&v);
      break;
    }
    case ftWord: {
      const auto v = static_cast<uint16_t>(value);
      SetData(&v);
      break;
    }
    case ftLargeint:
      SetData(&value);
      break;
    default: {
      const auto v = static_cast<int32_t>(value);
      SetData(&v);
      break;
    }
  }
}

void TField::SetDateTimeValue(TDateTime value) {
  const TTimeStamp stamp = DateTimeToTimeStamp(value);
  // Date and date-time values before day 1 cannot be stored; ftTime keeps only the time part, so
  // it is exempt.
  if (type_ != ftTime && stamp.Date < 1) throw EConvertError(dbmsg::kDateEncodeError);
  switch (type_) {
    case ftDate: {
      const int32_t d = stamp.Date;
      SetData(&d);
      break;
    }
    case ftTime: {
      const int32_t t = stamp.Time;
      SetData(&t);
      break;
    }
    default: {
      // Encodes the inverse of the read path: a double of milliseconds counted from day 1.
      const double ms = TimeStampToMSecs(stamp);
      SetData(&ms);
      break;
    }
  }
}

// ---- strings

std::string TField::AsString() const {
  if (IsBlob()) return ReadBlob();
  if (IsStringType(type_)) {
    // DataSize already includes the terminator, and one spare byte means strnlen, capped at
    // DataSize, always stops inside the buffer; size 10 gives DataSize 11 and a 12-byte buffer.
    std::vector<char> b(static_cast<size_t>(DataSize()) + 1, 0);
    if (!GetData(b.data())) return std::string();
    std::string text(b.data(), strnlen(b.data(), static_cast<size_t>(DataSize())));
    // For text made only of spaces, find_last_not_of returns npos, and npos + 1 wraps to 0, so
    // everything is erased.
    if (type_ == ftFixedChar) text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  if (type_ == ftWideString) {
    // That is size_ characters, a terminator and one spare, so the scan below stops at the first
    // NUL or after size_ + 1 characters.
    std::vector<char16_t> b(static_cast<size_t>(size_) + 2, 0);
    if (!GetData(b.data())) return std::string();
    size_t n = 0;
    while (n <= static_cast<size_t>(size_) && b[n] != 0) ++n;
    return Utf16ToCp1252(std::u16string_view(b.data(), n));
  }
  if (IsBytes(type_)) {
    std::vector<char> b(static_cast<size_t>(DataSize()) + 1, 0);
    if (!GetData(b.data())) return std::string();
    // ftBytes returns all size_ bytes, zeros included; for ftVarBytes the uint16 length prefix is
    // capped at size_, so the copy stays inside the buffer.
    if (type_ == ftBytes) return std::string(b.data(), static_cast<size_t>(size_));
    uint16_t len = 0;
    std::memcpy(&len, b.data(), 2);
    return std::string(b.data() + 2, std::min<size_t>(len, static_cast<size_t>(size_)));
  }
  bool isNull = false;
  if (IsIntegral(type_)) {
    const int64_t v = GetIntegral(isNull);
    return isNull ? std::string() : IntToStr(v);
  }
  if (IsFloat(type_)) {
    const double v = GetFloatValue(isNull);
    return isNull ? std::string() : FloatToStr(v);
  }
  if (type_ == ftBoolean) {
    uint16_t v = 0;
    if (!GetData(&v)) return std::string();
    // Booleans read as the message texts kTextTrue and kTextFalse, the same words SetAsString
    // accepts.
    return v ? dbmsg::kTextTrue : dbmsg::kTextFalse;
  }
  if (IsDateTimeType(type_)) {
    const TDateTime v = GetDateTimeValue(isNull);
    if (isNull) return std::string();
    if (type_ == ftDate) return DateToStr(v);
    if (type_ == ftTime) return TimeToStr(v);
    return DateTimeToStr(v);
  }
  // Types with no string form end here.
  AccessError("String");
}

void TField::SetAsString(const std::string& value) {
  if (IsBlob()) {
    WriteBlob(value);
    return;
  }
  if (IsStringType(type_)) {
    // The zeroed buffer is size_ + 1 bytes and at most size_ are copied, so the last byte stays a
    // terminator; "abcdef" into size 4 stores "abcd".
    std::vector<char> b(static_cast<size_t>(DataSize()), 0);
    std::memcpy(b.data(), value.data(), std::min(value.size(), static_cast<size_t>(size_)));
    SetData(b.data());
    return;
  }
  if (type_ == ftWideString) {
    std::u16string w = Cp1252ToUtf16(value);
    // Cut to size_ UTF-16 units, and the buffer keeps one more zeroed unit as the terminator.
    w.resize(std::min(w.size(), static_cast<size_t>(size_)));
    std::vector<char16_t> b(static_cast<size_t>(size_) + 1, 0);
    std::copy(w.begin(), w.end(), b.begin());
    SetData(b.data());
    return;
  }
  if (IsBytes(type_)) {
    std::vector<char> b(static_cast<size_t>(DataSize()), 0);
    const size_t n = std::min(value.size(), static_cast<size_t>(size_));
    if (type_ == ftBytes) {
      std::memcpy(b.data(), value.data(), n);
    } else {
      // The length prefix is n, which never exceeds size_, so it fits the uint16 and matches the
      // bytes copied.
      const auto len = static_cast<uint16_t>(n);
      std::memcpy(b.data(), &len, 2);
      std::memcpy(b.data() + 2, value.data(), n);
    }
    SetData(b.data());
    return;
  }
  // This is checked before the empty test, so empty text written to an unsupported type still
  // raises instead of clearing the field.
  if (type_ == ftUnknown || !IsSupportedFieldType(type_)) AccessError("String");
  if (value.empty()) {
    Clear();
    return;
  }
  if (IsIntegral(type_)) {
    int64_t v = 0;
    // The parsed value is then range-checked by SetIntegral against the field's own type.
    if (!TryStrToInt64(value, v)) DatabaseError(Format(dbmsg::kInvalidIntegerValue, value.c_str(), name_.c_str()));
    SetIntegral(v);
  } else if (IsFloat(type_)) {
    double v = 0;
    if (!TryStrToFloat(value, v)) DatabaseError(Format(dbmsg::kInvalidFloatValue, value.c_str(), name_.c_str()));
    SetAsFloat(v);
  } else if (type_ == ftBoolean) {
    // Any leading part of "False" or "True", without regard to case.
    const std::string f = std::string(dbmsg::kTextFalse).substr(0, value.size());
    const std::string t = std::string(dbmsg::kTextTrue).substr(0, value.size());
    // f and t are the words cut to the input's length, and the size test rejects input longer than
    // the word; "tr" sets true, "fal" sets false.
    if (value.size() <= f.size() && SameText(value, f))
      SetAsBoolean(false);
    else if (value.size() <= t.size() && SameText(value, t))
      SetAsBoolean(true);
    else
      DatabaseError(Format(dbmsg::kInvalidBoolValue, value.c_str(), name_.c_str()));
  } else if (type_ == ftDate) {
    // The date and time parsers raise their own errors on bad text; SetDateTimeValue then rejects
    // dates before day 1.
    SetDateTimeValue(StrToDate(value));
  } else if (type_ == ftTime) {
    SetDateTimeValue(StrToTime(value));
  } else {
    SetDateTimeValue(StrToDateTime(value));
  }
}

// ---- numbers

int64_t TField::AsLargeInt() const {
  bool isNull = false;
  if (IsIntegral(type_)) return GetIntegral(isNull);
  if (IsFloat(type_)) {
    // Rounds half to even before the range check: 2.5 gives 2 and 3.5 gives 4.
    const double r = RoundHalfEven(GetFloatValue(isNull));
    // -2^63 and 2^63 are exact doubles, so the bounds are exact and the cast cannot overflow; NaN
    // fails both tests and raises.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
      RangeError(FloatToStr(r), IntToStr(INT64_MIN), IntToStr(INT64_MAX));
    return static_cast<int64_t>(r);
  }
  if (IsText(type_)) {
    const std::string text = AsString();
    // Only a null field yields 0 from empty text; empty text from a non-null field goes on to the
    // parser and raises.
    if (text.empty() && IsNull()) return 0;
    int64_t v = 0;
    if (!TryStrToInt64(text, v)) DatabaseError(Format(dbmsg::kInvalidIntegerValue, text.c_str(), name_.c_str()));
    return v;
  }
  AccessError("Largeint");
}

int32_t TField::AsInteger() const {
  // The type check comes first so the error names Integer rather than Largeint.
  if (!IsIntegral(type_) && !IsFloat(type_) && !IsText(type_)) AccessError("Integer");
  const int64_t v = AsLargeInt();
  // A Largeint field holding 3000000000 passes AsLargeInt but raises here with the int32 bounds.
  if (v < INT32_MIN || v > INT32_MAX) RangeError(IntToStr(v), IntToStr(INT32_MIN), IntToStr(INT32_MAX));
  return static_cast<int32_t>(v);
}

void TField::SetAsLargeInt(int64_t value) {
  if (IsIntegral(type_))
    SetIntegral(value);
  else if (IsFloat(type_))
    SetAsFloat(static_cast<double>(value));
  else if (IsText(type_))
    SetAsString(IntToStr(value));
  else
    AccessError("Largeint");
}

void TField::SetAsInteger(int32_t value) {
  if (!IsIntegral(type_) && !IsFloat(type_) && !IsText(type_)) AccessError("Integer");
  SetAsLargeInt(value);
}

double TField::AsFloat() const {
  bool isNull = false;
  if (IsFloat(type_)) return GetFloatValue(isNull);
  if (IsIntegral(type_)) return static_cast<double>(GetIntegral(isNull));
  // A date-time field returns its TDateTime as the float value.
  if (IsDateTimeType(type_)) return GetDateTimeValue(isNull);
  if (IsText(type_)) {
    const std::string text = AsString();
    if (text.empty() && IsNull()) return 0;
    double v = 0;
    if (!TryStrToFloat(text, v)) DatabaseError(Format(dbmsg::kInvalidFloatValue, text.c_str(), name_.c_str()));
    return v;
  }
  AccessError("Float");
}

void TField::SetAsFloat(double value) {
  if (IsFloat(type_)) {
    SetData(&value);
  } else if (IsIntegral(type_)) {
    int64_t lo = 0, hi = 0;
    IntegralRange(type_, lo, hi);
    const double r = RoundHalfEven(value);
    // hi + 1 is exact in a double for every integer type (2^63 for Largeint)
    if (!(r >= static_cast<double>(lo) && r < static_cast<double>(hi) + 1.0))
      RangeError(FloatToStr(value), IntToStr(lo), IntToStr(hi));
    // After the rounded value passes the check, SetIntegral checks it again against the same
    // range; 32767.4 rounds to 32767 and fits ftSmallint.
    SetIntegral(static_cast<int64_t>(r));
  } else if (IsDateTimeType(type_)) {
    SetDateTimeValue(value);
  } else if (IsText(type_)) {
    SetAsString(FloatToStr(value));
  } else {
    AccessError("Float");
  }
}

// Currency shares the float path; the separate checks make the error name Currency.
double TField::AsCurrency() const {
  if (!IsFloat(type_) && !IsIntegral(type_) && !IsText(type_)) AccessError("Currency");
  return AsFloat();
}

void TField::SetAsCurrency(double value) {
  if (!IsFloat(type_) && !IsIntegral(type_) && !IsText(type_)) AccessError("Currency");
  SetAsFloat(value);
}

// ---- booleans and dates

bool TField::AsBoolean() const {
  if (type_ == ftBoolean) {
    uint16_t v = 0;
    // Any nonzero 16-bit value reads as true, and null reads as false.
    return GetData(&v) && v != 0;
  }
  if (IsText(type_)) {
    const std::string text = AsString();
    // True only for text beginning with T, t, Y or y; empty or null text is false.
    return !text.empty() && (text[0] == 'T' || text[0] == 't' || text[0] == 'Y' || text[0] == 'y');
  }
  AccessError("Boolean");
}

void TField::SetAsBoolean(bool value) {
  if (type_ == ftBoolean) {
    const uint16_t v = value ? 1 : 0;
    SetData(&v);
  } else if (IsText(type_)) {
    // Writes "T" or "F", which AsBoolean reads back as true or false.
    SetAsString(value ? "T" : "F");
  } else {
    AccessError("Boolean");
  }
}

TDateTime TField::AsDateTime() const {
  bool isNull = false;
  if (IsDateTimeType(type_)) return GetDateTimeValue(isNull);
  if (IsText(type_)) {
    const std::string text = AsString();
    // Empty text, null included, gives 0; any other text is parsed and may raise.
    return text.empty() ? 0 : StrToDateTime(text);
  }
  AccessError("DateTime");
}

void TField::SetAsDateTime(TDateTime value) {
  if (IsDateTimeType(type_))
    SetDateTimeValue(value);
  else if (IsText(type_))
    SetAsString(DateTimeToStr(value));
  else
    AccessError("DateTime");
}

// ---- variants

Variant TField::AsVariant() const {
  // With null ruled out here, the isNull flags the later reads set are not consulted.
  if (IsNull()) return Variant::Null();
  // Memo BLOBs become string variants and the other BLOBs become byte variants.
  if (IsBlob()) return IsMemoType(type_) ? Variant(ReadBlob()) : Variant::Bytes(ReadBlob());
  if (IsStringType(type_)) return Variant(AsString());
  if (type_ == ftWideString) {
    // UTF-16 goes straight into a wide variant, unlike AsString, which converts it to 8-bit text.
    std::vector<char16_t> b(static_cast<size_t>(size_) + 2, 0);
    GetData(b.data());
    size_t n = 0;
    while (n <= static_cast<size_t>(size_) && b[n] != 0) ++n;
    return Variant(std::u16string(b.data(), n));
  }
  if (IsBytes(type_)) return Variant::Bytes(AsString());
  bool isNull = false;
  switch (type_) {
    // ftWord is widened to an int32 variant, so values above 32767 keep their sign.
    case ftSmallint: return Variant(static_cast<int16_t>(GetIntegral(isNull)));
    case ftWord:
    case ftInteger:
    case ftAutoInc: return Variant(static_cast<int32_t>(GetIntegral(isNull)));
    case ftLargeint: return Variant(GetIntegral(isNull));
    case ftBoolean: return Variant(AsBoolean());
    case ftFloat:
    case ftCurrency:
    case ftBCD: return Variant(GetFloatValue(isNull));
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: return Variant::DateTime(GetDateTimeValue(isNull));
    default: AccessError("Variant");
  }
}

void TField::SetAsVariant(const Variant& value) {
  if (value.IsClear()) {
    Clear();
    return;
  }
  // Copied and cut to size_ UTF-16 units, as in SetAsString, with the buffer keeping a terminator.
  if (type_ == ftWideString && value.Type() == VarType::OleStr) {
    std::u16string w = value.AsWideString();  // straight, without the 8-bit detour
    w.resize(std::min(w.size(), static_cast<size_t>(size_)));
    std::vector<char16_t> b(static_cast<size_t>(size_) + 1, 0);
    std::copy(w.begin(), w.end(), b.begin());
    SetData(b.data());
    return;
  }
  // Text variants and text fields both go through SetAsString, so "12" written to an integer field
  // is parsed and range-checked there.
  if (value.IsText() || IsText(type_)) {
    SetAsString(value.AsString());
    return;
  }
  // BLOB and byte fields take the variant's bytes as an 8-bit string.
  if (IsBlob() || IsBytes(type_)) {
    SetAsString(value.AsBytes());
  } else if (IsIntegral(type_)) {
    SetAsLargeInt(value.AsInt64());
  } else if (type_ == ftBoolean) {
    SetAsBoolean(value.AsBoolean());
  } else if (IsFloat(type_)) {
    SetAsFloat(value.AsFloat());
  } else if (IsDateTimeType(type_)) {
    SetAsDateTime(value.AsDateTime());
  } else {
    AccessError("Variant");
  }
}

// ---- BLOBs

std::unique_ptr<TStream> TField::CreateBlobStream(TBlobStreamMode mode) {
  return dataSet_->CreateBlobStream(*this, mode);
}

int64_t TField::BlobSize() {
  // A null BLOB is size 0 without opening a stream; otherwise a read stream reports the size.
  if (IsNull()) return 0;
  return CreateBlobStream(bmRead)->Size();
}

void TField::LoadFromStream(TStream& stream) {
  if (!IsBlob()) AccessError("Blob");
  // Reads from the stream's current position to its end and replaces the whole content.
  WriteBlob(stream.ReadRest());
}

void TField::SaveToStream(TStream& stream) {
  if (!IsBlob()) AccessError("Blob");
  const std::string content = ReadBlob();
  // Appends at the destination stream's current position.
  stream.WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
}

// ---- field list

TField* TFields::FindField(const std::string& name) const {
  // Linear scan in field-list order; the first name that matches without regard to case wins.
  for (const auto& f : items_)
    if (SameText(f->FieldName(), name)) return f.get();
  return nullptr;
}

TField& TFields::FieldByName(const std::string& name) const {
  TField* f = FindField(name);
  if (!f) DatabaseError(Format(dbmsg::kFieldNotFound, name.c_str()));
  return *f;
}

TField* TFields::FieldByNumber(int fieldNo) const {
  for (const auto& f : items_)
    if (f->FieldKind() == fkData && f->FieldNo() == fieldNo) return f.get();
  return nullptr;
}

}  // namespace duz
