// TORQVariant <-> the data-access layer's Variant.
#include <gtest/gtest.h>

#include "sqlengine/sql/value/data_variant_convert.h"
#include "value_builders.h"

namespace duz {
namespace {

using namespace duz::testing;

// With an untyped target, the Variant's own kind decides the resulting base type, and AsString
// confirms the value came through. Currency, date-time and bytes come from named constructors
// because they share C++ types with other kinds. Note that bytes become a BLOB and an OLE string
// becomes a wide varchar.
TEST(DataVariantConvert, FromVariantIntoAnUntypedValue) {
  struct Row {
    const char* Name;
    Variant Source;
    uint8_t Type;
    const char* Text;
  } rows[] = {
      {"ShortInt", Variant(int8_t{-5}), bftSignedInt8, "-5"},
      {"Smallint", Variant(int16_t{-300}), bftSignedInt16, "-300"},
      {"Integer", Variant(int32_t{70000}), bftSignedInt32, "70000"},
      {"Int64", Variant(int64_t{5000000000LL}), bftSignedInt64, "5000000000"},
      {"Byte", Variant(uint8_t{200}), bftUnsignedInt8, "200"},
      {"Word", Variant(uint16_t{65000}), bftUnsignedInt16, "65000"},
      {"LongWord", Variant(uint32_t{4000000000u}), bftUnsignedInt32, "4000000000"},
      {"Single", Variant(1.5f), bftSingle, "1.5"},
      {"Double", Variant(2.25), bftDouble, "2.25"},
      {"Currency", Variant::Currency(12.5), bftCurrency, "12.5"},
      {"Date", Variant::DateTime(46365.9375), bftDateTime, "09/12/2026 22:30:00"},
      {"Boolean", Variant(true), bftBoolean, "True"},
      {"String", Variant("caf\xE9"), bftVarchar, "caf\xE9"},
      {"OleStr", Variant(std::u16string(u"caf\u00e9")), bftWideVarchar, "caf\xE9"},
      {"Bytes", Variant::Bytes("\x01\x02"), bftBlob, "\x01\x02"},
  };
  for (const Row& r : rows) {
    TORQVariant v;
    // v is default-constructed, so AssignFromVariant has no declared type to convert into.
    AssignFromVariant(v, r.Source);
    EXPECT_EQ(+v.Type(), +r.Type) << r.Name;
    EXPECT_EQ(v.AsString(), r.Text) << r.Name;
  }
}

// A target that already has a type keeps it and converts the incoming value into it. The text "42"
// becomes int16 42. A date-time serial assigned to a date-typed target prints only its date part.
TEST(DataVariantConvert, TypedTargetsKeepTheirTypeAndNullsClear) {
  TORQVariant field(bftSignedInt16);
  AssignFromVariant(field, Variant("42"));
  EXPECT_EQ(+field.Type(), +bftSignedInt16);
  EXPECT_EQ(field.AsInt16(), 42);

  TORQVariant date(bftDate);
  AssignFromVariant(date, Variant::DateTime(46365.9375));
  EXPECT_EQ(date.AsString(), "09/12/2026");

  // A null Variant clears the value but keeps the declared int16 type. An empty Variant() also
  // makes an int32 value null.
  AssignFromVariant(field, Variant::Null());
  EXPECT_TRUE(field.IsNull());
  EXPECT_EQ(+field.Type(), +bftSignedInt16);
  TORQVariant empty = I32(3);
  AssignFromVariant(empty, Variant());
  EXPECT_TRUE(empty.IsNull());

  // Array variants have no mapping. ErrorOf yields the message raised inside the lambda, which is
  // compared whole.
  TORQVariant any;
  EXPECT_EQ(ErrorOf([&] { AssignFromVariant(any, Variant::Array({Variant(1)})); }),
            "Unsupported Variant Type Array Variant");
}

// The reverse direction, where the base type picks the Variant kind. Extended becomes Double, CLOB
// becomes String, BLOB becomes Bytes, and a null of any type becomes Null with empty text.
TEST(DataVariantConvert, ToVariantByType) {
  struct Row {
    const char* Name;
    TORQVariant Value;
    VarType Kind;
    const char* Text;
  } rows[] = {
      {"NULL", Null(bftSignedInt32), VarType::Null, ""},
      {"fixed string", Str("ab", bftChar), VarType::String, "ab"},
      {"CLOB", Bytes("memo", bftClob), VarType::String, "memo"},
      {"wide", Wide(u"\u00e9"), VarType::OleStr, "\xE9"},
      {"int8", Int(bftSignedInt8, -1), VarType::ShortInt, "-1"},
      {"int16", Int(bftSignedInt16, -2), VarType::Smallint, "-2"},
      {"int32", I32(3), VarType::Integer, "3"},
      {"int64", Int(bftSignedInt64, 4), VarType::Int64, "4"},
      {"uint8", Int(bftUnsignedInt8, 5), VarType::Byte, "5"},
      {"uint16", Int(bftUnsignedInt16, 6), VarType::Word, "6"},
      {"uint32", Int(bftUnsignedInt32, 7), VarType::LongWord, "7"},
      {"single", Sgl(0.5f), VarType::Single, "0.5"},
      {"extended", Ext(0.25L), VarType::Double, "0.25"},
      {"date", Date(2026, 12, 9), VarType::Date, "09/12/2026"},
      {"boolean", Bool(true), VarType::Boolean, "True"},
      {"currency", Cur(1.25), VarType::Currency, "1.25"},
      {"BLOB", Bytes("xy", bftBlob), VarType::Bytes, "xy"},
  };
  for (const Row& r : rows) {
    Variant v = ToVariant(r.Value);
    EXPECT_EQ(v.Type(), r.Kind) << r.Name;
    EXPECT_EQ(VarToStr(v), r.Text) << r.Name;
  }
  // Time is the fraction of a day. 22:30 is 1350 of 1440 minutes, which is 0.9375, and a time-only
  // value has whole part 0. Likewise noon adds 0.5 to the day number 46365.
  EXPECT_DOUBLE_EQ(ToVariant(Time(22, 30)).AsDateTime(), 0.9375);
  EXPECT_DOUBLE_EQ(ToVariant(Stamp(2026, 12, 9, 12, 0)).AsDateTime(), 46365.5);
}

}  // namespace
}  // namespace duz
