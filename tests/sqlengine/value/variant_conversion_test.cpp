// Storage representation, getters, setters and conversions of TORQVariant.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/error.h"
#include "sqlengine/orq_exception.h"
#include "sqlengine/sql/value/extended_float.h"
#include "sqlengine/sql/value/orq_variant.h"
#include "value_builders.h"

namespace duz {
namespace {

using namespace duz::testing;
using namespace duz::orq;

// EncodeDate counts 0001-01-01 as day 1, so 1899-12-30 is day 693594 and 9999-12-31 is day
// 3652059.
TEST(DayNumbers, KnownDaysOfTheCalendar) {
  struct Row {
    int Y, M, D;
    int32_t Day;
  } rows[] = {{1, 1, 1, 1},           {1899, 12, 30, 693594}, {1970, 1, 1, 719163},
              {2000, 1, 1, 730120},   {2000, 2, 29, 730179},  {9999, 12, 31, 3652059}};
  for (const Row& r : rows) {
    EXPECT_EQ(EncodeDate(r.Y, r.M, r.D), r.Day) << r.Y << "-" << r.M << "-" << r.D;
    int y, m, d;
    DecodeDate(r.Day, y, m, d);
    // Packing year, month and day into one number, such as 20000229 for 2000-02-29, makes a failed
    // round trip print as a single readable value.
    EXPECT_EQ(y * 10000 + m * 100 + d, r.Y * 10000 + r.M * 100 + r.D);
  }
  // TryEncodeDate reports an impossible date by returning false instead of throwing. The output n
  // is not checked after a failure.
  int32_t n = 0;
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, n));  // 1900 is no leap year
  EXPECT_FALSE(TryEncodeDate(2026, 13, 1, n));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, n));
}

// A date-time real counts days from 1899-12-30. DateTimeToTimeStamp adds the whole part to day
// 693594 and turns the fraction into milliseconds. For example, 46365.5 gives day 739959 and 0.5 *
// 86400000 = 43200000 ms.
TEST(DayNumbers, DateTimeRealsAndStamps) {
  struct Row {
    double Real;
    TORQTimeStamp Stamp;
  } rows[] = {
      {0.0, {693594, 0}},
      {0.9375, {693594, 81000000}},       // 22:30
      {-1.25, {693593, 21600000}},        // the fraction counts from midnight whatever the sign
      {46365.5, {739959, 43200000}},      // 9 December 2026, noon
      {1.0 / 86400000 * 0.4, {693594, 0}},  // rounded to the nearest millisecond
  };
  // For -1.25, the whole part -1 gives day 693593. The fraction 0.25 counts forward from midnight
  // as 21600000 ms, not backward.
  for (const Row& r : rows) {
    EXPECT_EQ(DateTimeToTimeStamp(r.Real), r.Stamp) << r.Real;
  }
  // 739959 - 693594 = 46365, which ties this day number to the real 46365.5 above.
  EXPECT_EQ(EncodeDate(2026, 12, 9), 739959);
  EXPECT_DOUBLE_EQ(TimeStampToDateTime({693593, 21600000}), -1.25);
  EXPECT_DOUBLE_EQ(TimeStampToDateTime({739959, 43200000}), 46365.5);
  // 0.9999999999 rounds to the next midnight, which carries into the day.
  EXPECT_EQ(DateTimeToTimeStamp(0.99999999999), (TORQTimeStamp{693595, 0}));
}

// Each base type's bytes in the buffer.
TEST(VariantRepresentation, BytesOfEachType) {
  // Multi-byte values are little-endian: int32 0x01020304 is stored as 04 03 02 01. Strings end in
  // one zero byte and wide strings in two, while BLOB and bytes values hold exactly their content,
  // embedded zeros included. The boolean setter stores true as FF FF, and currency uses the same
  // eight bytes as a double of equal value. A date-time is the date's four bytes followed by the
  // time's four.
  struct Row {
    const char* Name;
    TORQVariant Value;
    uint8_t Type;
    const char* Bytes;
  } rows[] = {
      {"8-bit string", Str("ab"), bftVarchar, "61 62 00"},
      {"fixed string", Str("ab", bftChar), bftChar, "61 62 00"},
      {"empty string", Str(""), bftVarchar, "00"},
      {"wide string", Wide(u"a\u00e9"), bftWideVarchar, "61 00 E9 00 00 00"},
      {"int8", Int(bftSignedInt8, -2), bftSignedInt8, "FE"},
      {"int16", Int(bftSignedInt16, -2), bftSignedInt16, "FE FF"},
      {"int32", I32(0x01020304), bftSignedInt32, "04 03 02 01"},
      {"int64", Int(bftSignedInt64, -1), bftSignedInt64, "FF FF FF FF FF FF FF FF"},
      {"uint8", Int(bftUnsignedInt8, 200), bftUnsignedInt8, "C8"},
      {"uint16", Int(bftUnsignedInt16, 0xBEEF), bftUnsignedInt16, "EF BE"},
      {"uint32", Int(bftUnsignedInt32, 0xDEADBEEF), bftUnsignedInt32, "EF BE AD DE"},
      {"single", Sgl(1.5f), bftSingle, "00 00 C0 3F"},
      {"double", Dbl(1.5), bftDouble, "00 00 00 00 00 00 F8 3F"},
      {"extended", Ext(1.5L), bftExtended, "00 00 00 00 00 00 00 C0 FF 3F"},
      {"extended -0.1", Ext(-0.1L), bftExtended, "CD CC CC CC CC CC CC CC FB BF"},
      {"date 1899-12-30", Date(1899, 12, 30), bftDate, "5A 95 0A 00"},
      {"time 22:30", Time(22, 30), bftTime, "40 F6 D3 04"},
      {"date-time", Stamp(1899, 12, 30, 22, 30), bftDateTime, "5A 95 0A 00 40 F6 D3 04"},
      {"boolean true (setter)", Bool(true), bftBoolean, "FF FF"},
      {"boolean false", Bool(false), bftBoolean, "00 00"},
      {"currency", Cur(1.5), bftCurrency, "00 00 00 00 00 00 F8 3F"},
      {"blob", Bytes(std::string("a\0b", 3), bftBlob), bftBlob, "61 00 62"},
      {"varbytes", Bytes("\x01\x02", bftVarBytes), bftVarBytes, "01 02"},
  };
  // Every row must be non-NULL, of the expected type, and equal to the expected bytes one by one.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    EXPECT_FALSE(r.Value.IsNull());
    EXPECT_EQ(+r.Value.Type(), +r.Type);
    EXPECT_EQ(Hex(r.Value), r.Bytes);
  }
}

// Each round trip through the 10-byte buffer must be exact, including 1e4000L and 1e-4940L, which
// lie outside the range of double. NaN is checked with isnan because a NaN never compares equal,
// even to itself.
TEST(VariantRepresentation, ExtendedKeepsItsPrecisionAndSpecialValues) {
  for (long double x : {0.0L, 1.0L, -2.5L, 1.0L / 3.0L, 1e-4940L, 1e4000L, 123456789012345678.0L}) {
    uint8_t b[10];
    EncodeExtended(x, b);
    EXPECT_EQ(DecodeExtended(b), x);
  }
  uint8_t b[10];
  EncodeExtended(INFINITY, b);
  EXPECT_TRUE(std::isinf(DecodeExtended(b)));
  EncodeExtended(NAN, b);
  EXPECT_TRUE(std::isnan(DecodeExtended(b)));
}

// CastTo: one row per conversion rule; the result read back as text, or the
// message of the error the conversion raises.
TEST(VariantConversion, CastToFollowsTheConversionRules) {
  // Doubles print with up to 15 significant digits, so 0.1 + 0.2 prints as 0.3. From 16 integer
  // digits, or below 1E-5, they switch to exponent form: 1234567890123456 prints as
  // 1.23456789012346E15. Currency rounds to four decimals, so 1.23456 gives 1.2346.
  struct Row {
    const char* Name;
    TORQVariant Source;
    uint8_t Target;
    const char* Expected;  // AsString() of the result, or the error message
  } rows[] = {
      // numbers to text
      {"integer", I32(-10), bftVarchar, "-10"},
      {"largeint", Int(bftSignedInt64, 9000000000LL), bftChar, "9000000000"},
      {"double", Dbl(3.5), bftVarchar, "3.5"},
      {"double, 15 digits", Dbl(0.1 + 0.2), bftVarchar, "0.3"},
      {"double, large", Dbl(1e20), bftVarchar, "1E20"},
      {"double, small", Dbl(1.5e-7), bftVarchar, "1.5E-7"},
      {"double, 1E-5 still fixed", Dbl(0.00001), bftVarchar, "0.00001"},
      {"double, 15 integer digits", Dbl(123456789012345.0), bftVarchar, "123456789012345"},
      {"double, 16 integer digits", Dbl(1234567890123456.0), bftVarchar, "1.23456789012346E15"},
      {"double, negative", Dbl(-0.25), bftVarchar, "-0.25"},
      {"single", Sgl(0.1f), bftVarchar, "0.1"},
      {"extended", Ext(2.0L / 3.0L), bftVarchar, "0.666666666666667"},
      {"currency, four decimals", Cur(1.23456), bftVarchar, "1.2346"},
      {"currency, trailing zeros", Cur(12.5), bftVarchar, "12.5"},
      {"currency, whole", Cur(3), bftVarchar, "3"},
      {"boolean true", Bool(true), bftVarchar, "True"},
      {"boolean false", Bool(false), bftWideVarchar, "False"},
      {"date", Date(2026, 12, 9), bftVarchar, "09/12/2026"},
      {"time", Time(22, 30, 5), bftVarchar, "22:30:05"},
      {"date-time", Stamp(2026, 12, 9, 8, 5, 0), bftVarchar, "09/12/2026 08:05:00"},
      // text to numbers
      {"text to integer", Str(" -7 "), bftSignedInt32, "-7"},
      {"text with a fraction to integer", Str("3.5"), bftSignedInt32, "'3.5' is not a valid integer value"},
      {"text beyond 32 bits", Str("3000000000"), bftSignedInt32, "'3000000000' is not a valid integer value"},
      {"text to largeint", Str("3000000000"), bftSignedInt64, "3000000000"},
      {"text to cardinal", Str("4000000000"), bftUnsignedInt32, "4000000000"},
      {"text to double", Str("3.25"), bftDouble, "3.25"},
      {"text to double, exponent", Str("1E3"), bftDouble, "1000"},
      {"text to double, comma", Str("3,25"), bftDouble, "'3,25' is not a valid floating point value"},
      {"text to double, not a number", Str("abc"), bftDouble, "'abc' is not a valid floating point value"},
      {"text to currency", Str("12.5"), bftCurrency, "12.5"},
      {"text to extended", Str("-0.5"), bftExtended, "-0.5"},
      // text to boolean: only 1 and TRUE are true
      {"'true'", Str("true"), bftBoolean, "True"},
      {"'TRUE'", Str("TRUE"), bftBoolean, "True"},
      {"'1'", Str("1"), bftBoolean, "True"},
      {"'yes'", Str("yes"), bftBoolean, "False"},
      {"'False'", Str("False"), bftBoolean, "False"},
      // numbers among themselves
      {"double truncates", Dbl(3.9), bftSignedInt32, "3"},
      {"negative double truncates toward zero", Dbl(-3.9), bftSignedInt32, "-3"},
      {"double beyond 64 bits", Dbl(1e30), bftSignedInt64, "'1E30' is not a valid integer value"},
      {"double to boolean", Dbl(2.5), bftBoolean, "True"},
      {"zero to boolean", Dbl(0.0), bftBoolean, "False"},
      {"boolean to integer", Bool(true), bftSignedInt32, "1"},
      {"boolean to double", Bool(false), bftDouble, "0"},
      {"int32 to int8 wraps", I32(300), bftSignedInt8, "44"},
      {"uint32 to int64", Int(bftUnsignedInt32, 4000000000u), bftSignedInt64, "4000000000"},
      {"double to currency", Dbl(2.5), bftCurrency, "2.5"},
      // numbers and dates
      {"integer is a day number", I32(693594), bftDate, "30/12/1899"},
      {"double day number truncated", Dbl(693594.9), bftDate, "30/12/1899"},
      {"integer to time modulo one day", I32(90000000), bftTime, "01:00:00"},
      {"negative integer to time", I32(-1000), bftTime, "23:59:59"},
      {"double to date-time", Dbl(693594.5), bftDateTime, "30/12/1899 12:00:00"},
      {"date to integer", Date(1899, 12, 30), bftSignedInt32, "693594"},
      {"time to integer", Time(0, 0, 1), bftSignedInt32, "1000"},
      {"date-time to double", Stamp(1899, 12, 30, 12, 0), bftDouble, "693594.5"},
      {"date to date-time", Date(2026, 12, 9), bftDateTime, "09/12/2026 00:00:00"},
      {"date-time to date", Stamp(2026, 12, 9, 22, 30), bftDate, "09/12/2026"},
      {"date-time to time", Stamp(2026, 12, 9, 22, 30), bftTime, "22:30:00"},
      {"boolean to date", Bool(true), bftDate, "Cannot convert a value of type 'LOGICAL' to type 'DATE'"},
      // text to dates
      {"short date", Str("09/12/2026"), bftDate, "09/12/2026"},
      {"short date, two-digit year", Str("9/12/26"), bftDate, "09/12/2026"},
      {"short date, no such day", Str("31/02/2026"), bftDate, "'31/02/2026' is not a valid date"},
      {"short date, other order", Str("2026-12-09"), bftDate, "'2026-12-09' is not a valid date"},
      {"time", Str("22:30"), bftTime, "22:30:00"},
      {"time with PM", Str("10:30 PM"), bftTime, "22:30:00"},
      {"time with milliseconds", Str("01:02:03.5"), bftTime, "01:02:03"},
      {"time out of range", Str("24:00"), bftTime, "'24:00' is not a valid time"},
      {"date-time", Str("09/12/2026 10:30:15"), bftDateTime, "09/12/2026 10:30:15"},
      {"date alone as date-time", Str("09/12/2026"), bftDateTime, "09/12/2026 00:00:00"},
      {"no date-time", Str("soon"), bftDateTime, "'soon' is not a valid date and time"},
      // strings, wide strings, BLOBs
      {"wide to 8-bit", Wide(u"caf\u00e9 \u20ac"), bftVarchar, "caf\xE9 \x80"},
      {"8-bit to wide and back", Str("caf\xE9"), bftWideChar, "caf\xE9"},
      {"CLOB to string", Bytes("memo", bftClob), bftVarchar, "memo"},
      {"string to BLOB", Str("abc"), bftBlob, "abc"},
      {"BLOB to string", Bytes("xyz", bftBlob), bftChar, "xyz"},
      {"wide CLOB to string", Wide(u"w\u00e9"), bftWideClob, "w\xE9"},
      {"number to CLOB", I32(12), bftClob, "12"},
      {"string to bytes", Str("\x01\x02"), bftBytes, "\x01\x02"},
  };
  // CastTo changes Source in place, so the loop binds each row by non-const reference.
  for (Row& r : rows) {
    SCOPED_TRACE(r.Name);
    // The type check sits inside the lambda so that it is skipped when CastTo throws. AsString
    // reads the result only after a successful cast.
    std::string got = ErrorOf([&] {
      // Integer targets truncate toward zero and wrap to their width, so 300 to int8 gives 300 -
      // 256 = 44. A number becomes a DATE as a day number, or a TIME modulo one day: 90000000 -
      // 86400000 = 3600000 ms is 01:00:00, and -1000 + 86400000 reads 23:59:59.
      r.Source.CastTo(r.Target);
      EXPECT_EQ(+r.Source.Type(), +r.Target);
    });
    // Text conversions trim spaces and use '.' as the decimal separator. Dates are read in
    // day/month/year order, with a two-digit year 26 read as 2026. Text to boolean never fails:
    // only '1' and 'true' in any case give True.
    if (got.empty()) got = r.Source.AsString();
    EXPECT_EQ(got, r.Expected);
  }
}

TEST(VariantConversion, WideAndBlobRepresentationsAfterCasts) {
  // A CLOB holds its bytes without a terminator, so casting to a string appends one zero byte,
  // turning 61 62 63 into 61 62 63 00.
  TORQVariant clob = Bytes("abc", bftClob);
  clob.CastTo(bftVarchar);  // only gains its terminating zero
  EXPECT_EQ(Hex(clob), "61 62 63 00");
  TORQVariant wide = Str("ab");
  wide.CastTo(bftWideClob);  // UTF-16 content without a terminator
  EXPECT_EQ(Hex(wide), "61 00 62 00");
  wide.CastTo(bftWideVarchar);
  EXPECT_EQ(Hex(wide), "61 00 62 00 00 00");
  // The setter stores true as FF FF but this cast stores 01 00, so the two paths leave different
  // bytes for the same True.
  TORQVariant flag = I32(5);
  flag.CastTo(bftBoolean);  // a conversion writes true as 1
  EXPECT_EQ(Hex(flag), "01 00");
}

// Each getter converts on read without touching the stored value. After reading "42" as int32,
// int64, double and wide string, it is still a VARCHAR with bytes 34 32 00.
TEST(VariantConversion, GettersConvertWithoutChangingTheValue) {
  TORQVariant v = Str("42");
  EXPECT_EQ(v.AsInt32(), 42);
  EXPECT_EQ(v.AsInt64(), 42);
  EXPECT_DOUBLE_EQ(v.AsDouble(), 42.0);
  EXPECT_EQ(v.AsWideString(), u"42");
  EXPECT_EQ(+v.Type(), +bftVarchar);
  EXPECT_EQ(Hex(v), "34 32 00");

  TORQVariant d = Date(2026, 12, 9);
  // AsDateTime subtracts day 693594, so 2026-12-09, day 739959, reads as 46365.0. A TIME has no
  // day part and reads as its fraction alone: 81000000 / 86400000 = 0.9375.
  EXPECT_DOUBLE_EQ(d.AsDateTime(), 46365.0);
  EXPECT_EQ(Time(22, 30).AsDateTime(), 0.9375);  // a time of day alone
  EXPECT_EQ(Stamp(2026, 12, 9, 12, 0).AsDateTime(), 46365.5);

  TORQVariant n = Null(bftSignedInt32);  // NULL reads as zero, empty, false
  EXPECT_EQ(n.AsInt32(), 0);
  EXPECT_EQ(n.AsString(), "");
  EXPECT_FALSE(n.AsBoolean());
}

// A setter on an untyped value takes the setter's own type. On a typed value it converts into the
// current type, and it fails as CastTo would when the input does not fit.
TEST(VariantSetters, StoreInTheCurrentTypeOrTakeTheirOwn) {
  TORQVariant untyped;
  untyped.SetAsInt16(7);
  EXPECT_EQ(+untyped.Type(), +bftSignedInt16);

  TORQVariant integer(bftSignedInt32);
  integer.SetAsString("42");
  EXPECT_EQ(+integer.Type(), +bftSignedInt32);
  // 42 is 0x2A, stored little-endian in four bytes.
  EXPECT_EQ(Hex(integer), "2A 00 00 00");
  EXPECT_EQ(ErrorOf([&] { integer.SetAsString("x"); }), "'x' is not a valid integer value");

  TORQVariant text(bftChar);
  text.SetAsDouble(2.5);
  EXPECT_EQ(+text.Type(), +bftChar);
  EXPECT_EQ(text.AsString(), "2.5");

  TORQVariant date(bftDate);
  date.SetAsDateTime(46365.75);  // 9 December 2026, 18:00: the date part stays
  EXPECT_EQ(date.AsDate(), EncodeDate(2026, 12, 9));

  TORQVariant stamp;
  // The untyped value becomes a date-time. -1.25 splits into day 693594 - 1 = 693593 plus a
  // quarter day, 21600000 ms.
  stamp.SetAsDateTime(-1.25);
  EXPECT_EQ(stamp.AsTimeStamp(), (TORQTimeStamp{693593, 21600000}));

  TORQVariant flag(bftBoolean);
  flag.SetAsBoolean(true);
  EXPECT_EQ(Hex(flag), "FF FF");

  TORQVariant small(bftSignedInt8);
  // Only the low byte is kept: 258 - 256 = 2.
  small.SetAsInt32(258);
  EXPECT_EQ(Hex(small), "02");

  // A new value of the same size reuses the buffer.
  TORQVariant big = Str(std::string(100, 'x'));
  // Both strings take 100 characters plus a terminator, 101 bytes, so the setter writes into the
  // same buffer.
  const uint8_t* before = big.Data();
  big.SetAsString(std::string(100, 'y'));
  EXPECT_EQ(big.Data(), before);
  EXPECT_EQ(big.AsString(), std::string(100, 'y'));
}

TEST(VariantState, NullClearAndCheckedAccess) {
  TORQVariant v = I32(5);
  v.SetNull();  // keeps type and buffer
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(+v.Type(), +bftSignedInt32);
  EXPECT_NE(v.Data(), nullptr);
  // CheckedData throws on a NULL even though Data() still returns the kept buffer.
  EXPECT_EQ(ErrorOf([&] { v.CheckedData(); }), "Value is Null - Native error: 30016");
  v.SetAsInt32(6);
  EXPECT_FALSE(v.IsNull());
  // 6 sits in the low byte of the little-endian int32.
  EXPECT_EQ(v.CheckedData()[0], 6);
  // Clear, unlike SetNull, drops the buffer and switches the type, leaving a NULL DATE whose
  // Data() is null.
  v.Clear(bftDate);
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.Data(), nullptr);
  EXPECT_EQ(+v.Type(), +bftDate);
}

// Assign with false shares the source buffer instead of copying it. The size 41 is the 40
// characters plus the terminator.
TEST(VariantState, AssignCopiesOrBorrows) {
  TORQVariant source = Str(std::string(40, 'q'));
  TORQVariant borrowed;
  borrowed.Assign(source, false);
  EXPECT_TRUE(borrowed.IsBorrowed());
  EXPECT_EQ(borrowed.Data(), source.Data());
  EXPECT_EQ(borrowed.Size(), 41);

  TORQVariant copied;
  copied.Assign(source, true);
  EXPECT_FALSE(copied.IsBorrowed());
  EXPECT_NE(copied.Data(), source.Data());
  EXPECT_EQ(copied.AsString(), source.AsString());

  // Setting a value on a borrowing value takes a buffer of its own and leaves
  // the lender alone.
  borrowed.SetAsString("mine");
  EXPECT_FALSE(borrowed.IsBorrowed());
  EXPECT_EQ(source.AsString(), std::string(40, 'q'));

  TORQVariant fromNull = I32(1);
  // Assigning a NULL copies both the NULL state and the source's DOUBLE type, replacing the
  // INTEGER 1.
  fromNull.Assign(Null(bftDouble), true);
  EXPECT_TRUE(fromNull.IsNull());
  EXPECT_EQ(+fromNull.Type(), +bftDouble);
}

// SetData takes a pointer, a byte count, a copy flag and a type. With the flag false the value
// reads the caller's memory directly, even at an unaligned address, so changing record[1] from 42
// to 43 shows through.
TEST(VariantState, RawDataCopiedOrBorrowed) {
  uint8_t record[6] = {0xAA, 0x2A, 0x00, 0x00, 0x00, 0xBB};
  {
    TORQVariant field;
    field.SetData(record + 1, 4, false, bftSignedInt32);  // unaligned, borrowed
    EXPECT_EQ(field.AsInt32(), 42);
    record[1] = 43;
    EXPECT_EQ(field.AsInt32(), 43);
  }  // destroying the value leaves the record alone (ASan would report a free)
  EXPECT_EQ(record[5], 0xBB);

  uint8_t wide[7] = {0, 'h', 0, 'i', 0, 0, 0};
  TORQVariant w;
  w.SetData(wide + 1, 6, false, bftWideVarchar);  // odd address
  EXPECT_EQ(w.AsWideString(), u"hi");

  TORQVariant copy;
  // The copy is taken while record[1] holds 43, so the later write of 1 does not reach it.
  copy.SetData(record + 1, 4, true, bftSignedInt32);
  record[1] = 1;
  EXPECT_EQ(copy.AsInt32(), 43);

  uint8_t target[4] = {9, 9, 9, 9};
  // "abcd" needs five bytes with its terminator but target has four, so CopyDataTo throws. "abc"
  // plus its zero fits exactly, and memcmp checks all four bytes.
  EXPECT_EQ(ErrorOf([&] { Str("abcd").CopyDataTo(target, 4); }), "Buffer size exceeded - Native error: 20056");
  Str("abc").CopyDataTo(target, 4);
  EXPECT_EQ(std::memcmp(target, "abc", 4), 0);
  uint8_t untouched[1] = {7};
  Str("").CopyDataTo(untouched, 0);  // an empty string yields nothing
  EXPECT_EQ(untouched[0], 7);

  TORQVariant none;
  // A null pointer yields a NULL value, even with a size and the copy flag set.
  none.SetData(nullptr, 4, true, bftSignedInt32);
  EXPECT_TRUE(none.IsNull());
  // Type code 30 is rejected as unknown with native error 30289.
  EXPECT_EQ(ErrorOf([&] { none.SetData(record, 4, true, 30); }), "Unknown DataType: 'Unknown' - Native error: 30289");
}

// CastTo on a NULL switches only the type. A failed CastTo keeps the old value and type, while
// SetType turns a value it cannot convert into a NULL of the new type.
TEST(VariantState, CastToAndSetTypeOnNullAndUnconvertibleValues) {
  TORQVariant n = Null(bftVarchar);
  n.CastTo(bftDate);  // a NULL only changes its type
  EXPECT_TRUE(n.IsNull());
  EXPECT_EQ(+n.Type(), +bftDate);

  TORQVariant bad = Str("abc");
  EXPECT_EQ(ErrorOf([&] { bad.CastTo(bftSignedInt32); }), "'abc' is not a valid integer value");
  EXPECT_EQ(bad.AsString(), "abc");  // a failed cast leaves the value as it was
  bad.SetType(bftSignedInt32);       // SetType resets it to a NULL instead
  EXPECT_TRUE(bad.IsNull());
  EXPECT_EQ(+bad.Type(), +bftSignedInt32);

  TORQVariant good = Str("12");
  good.SetType(bftSignedInt16);
  EXPECT_EQ(good.AsInt16(), 12);
  // "12" becomes SMALLINT 12, stored as 0x0C in two little-endian bytes.
  EXPECT_EQ(Hex(good), "0C 00");

  // CastTo and SetType report unknown type codes with the same message and native number.
  EXPECT_EQ(ErrorOf([&] { good.CastTo(0); }), "Unknown DataType: 'Unknown' - Native error: 30289");
  EXPECT_EQ(ErrorOf([&] { good.SetType(25); }), "Unknown DataType: 'Unknown' - Native error: 30289");
}

TEST(VariantState, CopyAndMoveKeepTheValue) {
  // The loop variable is a copy because initializer_list elements are const. Each value then
  // passes through the copy constructor, the move constructor and move assignment.
  for (TORQVariant v : {I32(5), Str(std::string(50, 'z')), Null(bftDate)}) {
    TORQVariant copy(v);
    TORQVariant moved(std::move(copy));
    // Raw comparison is used so that two NULLs give crNullEqual instead of failing the equality
    // check.
    EXPECT_EQ(moved.Compare(v, true), v.IsNull() ? crNullEqual : crEqual);
    TORQVariant assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.AsString(), v.AsString());
    EXPECT_EQ(+assigned.Type(), +v.Type());
  }
}

// StringLength counts characters, not bytes, so the three-character wide string gives 3. It
// returns -1 for a NULL, for non-string types and for a CLOB.
TEST(VariantState, StringLength) {
  EXPECT_EQ(Str("abc").StringLength(), 3);
  EXPECT_EQ(Str("abc", bftChar).StringLength(), 3);
  EXPECT_EQ(Wide(u"\u00e9t\u00e9").StringLength(), 3);
  EXPECT_EQ(Str("").StringLength(), 0);
  EXPECT_EQ(Null(bftVarchar).StringLength(), -1);
  EXPECT_EQ(I32(123).StringLength(), -1);
  EXPECT_EQ(Bytes("abc", bftClob).StringLength(), -1);
}

// BaseTypeDataSize adds room for a terminator to declared lengths: CHAR 10 takes 11 bytes,
// WIDECHAR 10 takes (10 + 1) * 2 = 22 and WIDESTRING 5 takes 12. BYTES and VARBYTES 16 take 17,
// while BLOB and both CLOB types take 10 bytes here.
TEST(BaseTypes, RecordDataSizesAndNames) {
  struct Row {
    uint8_t Type;
    int32_t Declared, Size;
    const char* Name;
  } rows[] = {
      {bftChar, 10, 11, "CHAR"},          {bftWideChar, 10, 22, "WIDECHAR"},  {bftVarchar, 30, 31, "STRING"},
      {bftWideVarchar, 5, 12, "WIDESTRING"}, {bftSignedInt8, 0, 1, "SHORTINT"}, {bftSignedInt16, 0, 2, "SMALLINT"},
      {bftSignedInt32, 0, 4, "INTEGER"},  {bftSignedInt64, 0, 8, "LARGEINT"}, {bftUnsignedInt8, 0, 1, "BYTE"},
      {bftUnsignedInt16, 0, 2, "WORD"},   {bftUnsignedInt32, 0, 4, "CARDINAL"}, {bftSingle, 0, 4, "SINGLE"},
      {bftDouble, 0, 8, "FLOAT"},         {bftExtended, 0, 10, "EXTENDED"},  {bftDate, 0, 4, "DATE"},
      {bftTime, 0, 4, "TIME"},            {bftDateTime, 0, 8, "DATETIME"},   {bftBlob, 0, 10, "BLOB"},
      {bftClob, 0, 10, "MEMO"},           {bftWideClob, 0, 10, "WIDEMEMO"},  {bftBoolean, 0, 2, "LOGICAL"},
      {bftCurrency, 0, 8, "CURRENCY"},    {bftBytes, 16, 17, "BYTES"},       {bftVarBytes, 16, 17, "VARBYTES"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(BaseTypeDataSize(r.Type, r.Declared), r.Size) << r.Name;
    // These names are the ones the error messages use, such as LOGICAL for bftBoolean and STRING
    // for bftVarchar.
    EXPECT_STREQ(BaseTypeName(r.Type), r.Name);
  }
  // Type codes outside the table raise native error 30050 here, not the 30289 raised by CastTo,
  // SetType and SetData.
  EXPECT_EQ(ErrorOf([] { BaseTypeDataSize(0, 0); }), "Unknown DataType: 'Unknown' - Native error: 30050");
  EXPECT_EQ(ErrorOf([] { BaseTypeDataSize(40, 0); }), "Unknown DataType: 'Unknown' - Native error: 30050");
}

}  // namespace
}  // namespace duz
