/*
 * Tests for Variant: which kind each constructor gives, and conversions to text, numbers,
 * booleans, dates and bytes. The error cases check the exact message of the cast error. They cover
 * half-to-even rounding, boolean true as -1, four-decimal currency, and equality that needs both
 * the same kind and the same value.
 */
#include <gtest/gtest.h>

#include "dataset/date_time.h"
#include "dataset/db_error.h"
#include "dataset/variant.h"

namespace duz {
namespace {

// Returns the cast error's message, or "(no error)" if f throws nothing. Other exception types
// pass through.
std::string CastError(const std::function<void()>& f) {
  try {
    f();
  } catch (const EVariantTypeCastError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(Variant, KindsOfTheConstructors) {
  EXPECT_EQ(Variant().Type(), VarType::Empty);
  EXPECT_EQ(Variant::Null().Type(), VarType::Null);
  EXPECT_EQ(Variant(true).Type(), VarType::Boolean);
  EXPECT_EQ(Variant(int16_t{1}).Type(), VarType::Smallint);
  EXPECT_EQ(Variant(1).Type(), VarType::Integer);
  EXPECT_EQ(Variant(int64_t{1}).Type(), VarType::Int64);
  EXPECT_EQ(Variant(uint16_t{1}).Type(), VarType::Word);
  EXPECT_EQ(Variant(1.0).Type(), VarType::Double);
  EXPECT_EQ(Variant("x").Type(), VarType::String);
  EXPECT_EQ(Variant(u"x").Type(), VarType::OleStr);
  EXPECT_EQ(Variant::Currency(1).Type(), VarType::Currency);
  EXPECT_EQ(Variant::DateTime(1).Type(), VarType::Date);
  EXPECT_EQ(Variant::Bytes("x").Type(), VarType::Bytes);
  EXPECT_STREQ(VarTypeName(VarType::Bytes), "Array Byte");
}

// The currency case rounds to four decimals, 1.23456 to 1.2346. The date text puts the day before
// the month.
TEST(Variant, ToText) {
  const std::pair<Variant, const char*> cases[] = {
      {Variant(), ""},
      {Variant(true), "True"},
      {Variant(false), "False"},
      {Variant(-12), "-12"},
      {Variant(uint32_t{4000000000u}), "4000000000"},
      {Variant(2.5), "2.5"},
      {Variant::Currency(1.23456), "1.2346"},
      {Variant::DateTime(EncodeDate(2026, 12, 9) + 0.5), "09/12/2026 12:00:00"},
      {Variant(u"\u00e9t\u20ac"), "\xE9t\x80"},  // to Windows-1252
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(value.AsString(), text);
  EXPECT_EQ(VarToStr(Variant::Null()), "");
  // VarToStr maps Null to empty text, while AsString on Null raises the cast error.
  EXPECT_EQ(CastError([] { Variant::Null().AsString(); }), "Could not convert variant of type (Null) into type (String)");
}

TEST(Variant, ToNumbers) {
  EXPECT_EQ(Variant("42").AsInteger(), 42);
  // Rounding is half to even: 2.5 gives 2 and 3.5 gives 4, and currency -3.5 gives -4. True
  // converts to -1.
  EXPECT_EQ(Variant(" 2.5 ").AsInteger(), 2);  // half to even
  EXPECT_EQ(Variant("true").AsInteger(), -1);
  EXPECT_EQ(Variant(true).AsInteger(), -1);
  EXPECT_EQ(Variant(3.5).AsInt64(), 4);
  EXPECT_EQ(Variant::Currency(2.5).AsInteger(), 2);
  EXPECT_EQ(Variant::Currency(-3.5).AsInteger(), -4);
  EXPECT_EQ(Variant("1.5").AsFloat(), 1.5);
  EXPECT_EQ(Variant::Currency(0.1).AsFloat(), 0.1);
  EXPECT_EQ(Variant(7).AsCurrency(), 7);
  EXPECT_EQ(Variant().AsInteger(), 0);
  EXPECT_EQ(CastError([] { Variant("x1").AsInteger(); }), "Could not convert variant of type (String) into type (Integer)");
  EXPECT_EQ(CastError([] { Variant::Null().AsFloat(); }), "Could not convert variant of type (Null) into type (Double)");
  // 1 shifted left by 40 does not fit an Integer, so the message says Overflow rather than Could
  // not convert.
  EXPECT_EQ(CastError([] { Variant(int64_t{1} << 40).AsInteger(); }),
            "Overflow while converting variant of type (Int64) into type (Integer)");
  EXPECT_EQ(CastError([] { Variant(1e300).AsInt64(); }),
            "Overflow while converting variant of type (Double) into type (Int64)");
  // The overflow happens in Currency's own constructor, with no conversion call.
  EXPECT_EQ(CastError([] { Variant::Currency(1e300); }),
            "Overflow while converting variant of type (Double) into type (Currency)");
}

TEST(Variant, ToBooleanAndDate) {
  EXPECT_TRUE(Variant("TRUE").AsBoolean());
  EXPECT_FALSE(Variant("false").AsBoolean());
  // Numeric text counts as true when nonzero. Words other than true and false raise the cast
  // error.
  EXPECT_TRUE(Variant("2").AsBoolean());
  EXPECT_FALSE(Variant(0.0).AsBoolean());
  EXPECT_EQ(CastError([] { Variant("yes").AsBoolean(); }), "Could not convert variant of type (String) into type (Boolean)");
  EXPECT_EQ(Variant("02/01/2026").AsDateTime(), EncodeDate(2026, 1, 2));
  EXPECT_EQ(Variant(3).AsDateTime(), 3);
  EXPECT_EQ(CastError([] { Variant(true).AsDateTime(); }), "Could not convert variant of type (Boolean) into type (Date)");
  EXPECT_EQ(CastError([] { Variant("tomorrow").AsDateTime(); }),
            "Could not convert variant of type (String) into type (Date)");
}

TEST(Variant, BytesAndArrays) {
  EXPECT_EQ(Variant::Bytes(std::string("\0a", 2)).AsBytes(), std::string("\0a", 2));
  EXPECT_EQ(Variant("ab").AsBytes(), "ab");
  EXPECT_EQ(CastError([] { Variant(1).AsBytes(); }), "Could not convert variant of type (Integer) into type (Array Byte)");
  // An array holds its items but converts to neither text nor a number.
  const Variant a = Variant::Array({Variant(1), Variant("x")});
  EXPECT_EQ(a.Items().size(), 2u);
  EXPECT_THROW(a.AsString(), EVariantTypeCastError);
  EXPECT_THROW(a.AsInteger(), EVariantTypeCastError);
}

TEST(Variant, EqualityIsByKindAndValue) {
  EXPECT_EQ(Variant(1), Variant(1));
  // Equal numbers of different kinds compare unequal, and Null differs from Empty.
  EXPECT_NE(Variant(1), Variant(int64_t{1}));
  EXPECT_NE(Variant(1), Variant("1"));
  EXPECT_EQ(Variant::Null(), Variant::Null());
  EXPECT_NE(Variant::Null(), Variant());
  // Currency scales by 10000, so 1.5 is stored as 15000.
  EXPECT_EQ(Variant::Currency(1.5), Variant::CurrencyScaled(15000));
}

}  // namespace
}  // namespace duz
