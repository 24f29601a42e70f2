// The three version comparisons and the number conversions behind them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/update/version_tests.h"

namespace duz::app {
namespace {

// Each case maps text to the version times 10000 as an integer, with ties going to the even
// neighbour. "5.60015" is 56001.5 ten-thousandths and goes up to the even 56002. "5.60005" is
// 56000.5 and goes down to the even 56000. Anything past the half, as in "5.600050001", rounds up
// to 56001. A comma also works as the decimal mark, and surrounding spaces are ignored.
TEST(VersionToFixed4, KeepsFourDecimalsRoundingHalfToEven) {
  struct Case {
    const char* text;
    int64_t expected;
  } cases[] = {
      {"5.6", 56000},      {"5,6", 56000},     {"5.60001", 56000}, {"5.60004", 56000}, {"5.60005", 56000},
      {"5.60015", 56002},  {"5.60006", 56001}, {"5.600050001", 56001}, {" 5.6 ", 56000}, {"-1.5", -15000},
      {"5", 50000},        {"56e-1", 56000},   {"0.00005", 0},     {".5", 5000},       {"5.", 50000},
      {"0.000000000000000000001", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(VersionToFixed4(c.text), c.expected) << c.text;
}

TEST(VersionConversion, RejectsTextThatIsNoNumber) {
  // Besides malformed text, a number too large for the 64-bit result is rejected with the same
  // message.
  for (const char* text : {"", "abc", "5.6.1", "5.6a", "1e", ".", "+", "5 6", "99999999999999999999"}) {
    SCOPED_TRACE(text);
    try {
      VersionToFixed4(text);
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), std::string("'") + text + "' is not a valid floating point value");
    }
  }
  EXPECT_THROW(VersionToFloat("5.6.1"), EConvertError);
  // VersionToFloat also rejects an exponent that overflows a double.
  EXPECT_THROW(VersionToFloat("1e999"), EConvertError);
}

TEST(VersionTests, EachRuleDecidesItsOwnWay) {
  struct Case {
    const char* version;
    bool fixed, floating, text;
  } cases[] = {
      {"5.6", true, true, true},        {"5.5", true, true, true},        {"5.7", false, false, false},
      {"5.60", true, true, false},      {"5.60001", true, false, false},  {"5,6", true, true, true},
      {"10.0", false, false, true},     {"5.59", true, true, true},       {"5.6 ", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(FixedVersionAtMost56(c.version), c.fixed);
    EXPECT_EQ(FloatVersionAtMost56(c.version), c.floating);
    EXPECT_EQ(TextVersionAtMost56(c.version), c.text);
  }
}

// Bytes above 0x7F sort after ASCII, as unsigned bytes.
TEST(VersionTests, TextRuleComparesUnsignedBytes) {
  EXPECT_FALSE(TextVersionAtMost56("\xE9"));
  // "5" alone is a prefix of "5.6", so it compares as smaller.
  EXPECT_TRUE(TextVersionAtMost56("5"));
}

}  // namespace
}  // namespace duz::app
