// TDateFormater: reading pictures into items, printing and reading dates and
// times with them, sizing and result types.
#include <gtest/gtest.h>

#include "sqlengine/sql/value/date_formater.h"
#include "sqlengine/sql/value/date_time.h"
#include "value_builders.h"

namespace duz {
namespace {

using namespace duz::testing;
using namespace duz::orq;

// Builds a date-time serial with the engine's own EncodeDate and Ms, so the expectations use the
// same encoding as the code under test.
double At(int y, int m, int d, int h = 0, int n = 0, int s = 0) {
  return TimeStampToDateTime({EncodeDate(y, m, d), Ms(h, n, s)});
}
// Milliseconds since midnight divided by a day's 86400000 ms. TimeOnly(22, 30) is 81000000 /
// 86400000 = 0.9375.
double TimeOnly(int h, int n, int s = 0) { return Ms(h, n, s) / 86400000.0; }

// Keywords match regardless of case ("yyyy" reads as YYYY), and the rows show the longest keyword
// wins where keywords share a prefix: MONTH over MON, DDD over DD, HH12 over HH. A lone "Y" and
// any unknown letters are literal. Quoted text also stays literal, and neighbouring literals
// merge, so "'DD' \"MM\" X" is a single literal token.
TEST(DateFormater, PictureItems) {
  struct Row {
    const char* Picture;
    std::vector<uint8_t> Kinds;
  } rows[] = {
      {"YYYYMMDD", {dfYYYY, dfMM, dfDD}},
      {"yyyy-mm-dd", {dfYYYY, dfLiteral, dfMM, dfLiteral, dfDD}},
      {"MONTH", {dfMONTH}},
      {"MON", {dfMON}},
      {"HH24:NN:SS", {dfHH24, dfLiteral, dfNN, dfLiteral, dfSS}},
      {"HH12 H12 H24 HH H", {dfHH12, dfLiteral, dfH12, dfLiteral, dfH24, dfLiteral, dfHH, dfLiteral, dfH}},
      {"DDD DAY DY DW DD D", {dfDDD, dfLiteral, dfDAY, dfLiteral, dfDY, dfLiteral, dfDW, dfLiteral, dfDD,
                              dfLiteral, dfD}},
      {"YEAR YY Q RM M", {dfYEAR, dfLiteral, dfYY, dfLiteral, dfQ, dfLiteral, dfRM, dfLiteral, dfM}},
      {"N S AMPM", {dfN, dfLiteral, dfS, dfLiteral, dfAMPM}},
      {"'DD' \"MM\" X", {dfLiteral}},
      {"Y", {dfLiteral}},
  };
  for (const Row& r : rows) {
    TDateFormater f(r.Picture);
    std::vector<uint8_t> kinds;
    // Only the kinds are compared here; the token text is checked separately below.
    for (const TDateFormatToken& t : f.Tokens()) kinds.push_back(t.Kind);
    EXPECT_EQ(kinds, r.Kinds) << r.Picture;
  }
  // The quotes are stripped and the following space joins the same literal, giving "Year: ". The
  // YYYY token's Text keeps the picture spelling.
  TDateFormater quoted("'Year:' YYYY");
  ASSERT_EQ(quoted.Tokens().size(), 2u);
  EXPECT_EQ(quoted.Tokens()[0].Text, "Year: ");  // quotes removed, literals joined
  EXPECT_EQ(quoted.Tokens()[1].Text, "YYYY");
}

// Lower-case pictures print like upper-case ones. RM prints the month in Roman numerals, and YYYY
// pads to four digits, as year 33 shows. HH12 and HH print zero-padded 12-hour values with AMPM,
// while H12 and H print unpadded. Text inside double quotes prints as written.
TEST(DateFormater, Formatting) {
  struct Row {
    const char* Picture;
    double Value;
    const char* Expected;
  } rows[] = {
      {"DD/MM/YYYY", At(2026, 12, 9), "09/12/2026"},
      {"dd/mm/yyyy", At(2026, 12, 9), "09/12/2026"},
      {"YY-M-D", At(2026, 1, 5), "26-1-5"},
      {"YEAR Q", At(2026, 12, 9), "2026 4"},
      {"Q", At(2026, 3, 31), "1"},
      {"MONTH MON", At(2026, 12, 9), "December Dec"},
      {"RM", At(2026, 12, 9), "XII"},
      {"RM", At(2026, 4, 1), "IV"},
      {"DDD DAY", At(2026, 12, 9), "Wed Wednesday"},
      {"DY", At(2026, 12, 9), "343"},
      {"DW", At(2026, 12, 9), "3"},
      {"DW", At(1, 1, 1), "1"},
      {"HH24:NN:SS", At(2026, 12, 9, 22, 30, 5), "22:30:05"},
      {"HH12:NN AMPM", At(2026, 12, 9, 22, 30), "10:30 PM"},
      {"HH:NN AMPM", TimeOnly(9, 5), "09:05 AM"},
      {"HH:NN AMPM", TimeOnly(12, 0), "00:00 PM"},
      {"H24.N.S", TimeOnly(9, 5, 7), "9.5.7"},
      {"H12 H", TimeOnly(13, 0), "1 1"},
      {"'Year:' YYYY", At(2026, 12, 9), "Year: 2026"},
      {"\"DD\"-DD", At(2026, 12, 9), "DD-09"},
      {"YYYY", At(33, 1, 1), "0033"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(TDateFormater(r.Picture).Format(r.Value), r.Expected) << r.Picture;
  }
}

// Two-digit years pivot: 26 and 29 land in the 2000s, while 31 lands in the 1900s. D and M accept
// one or two digits. Month names, Roman months and AM/PM words match regardless of case. Under
// AMPM, 12 AM reads as hour 0 and 12 PM as hour 12.
TEST(DateFormater, Parsing) {
  struct Row {
    const char* Picture;
    const char* Text;
    double Expected;
  } rows[] = {
      {"DD/MM/YY", "09/12/26", At(2026, 12, 9)},
      {"DD/MM/YY", "09/12/31", At(1931, 12, 9)},
      {"DD/MM/YY", "09/12/29", At(2029, 12, 9)},
      {"DD/MM/YYYY", "09/12/2026", At(2026, 12, 9)},
      {"D/M/YYYY", "9/3/2026", At(2026, 3, 9)},
      {"D/M/YYYY", "19/11/2026", At(2026, 11, 19)},
      {"YYYY-MM-DD HH24:NN:SS", "2026-12-09 22:30:05", At(2026, 12, 9, 22, 30, 5)},
      {"HH:NN AMPM", "10:30 PM", TimeOnly(22, 30)},
      {"HH:NN AMPM", "10:30 am", TimeOnly(10, 30)},
      {"HH:NN AMPM", "12:15 AM", TimeOnly(0, 15)},
      {"HH:NN AMPM", "12:15 PM", TimeOnly(12, 15)},
      {"H24:N:S", "7:5:3", TimeOnly(7, 5, 3)},
      {"DD MONTH YYYY", "09 December 2026", At(2026, 12, 9)},
      {"DD MON YYYY", "09 dec 2026", At(2026, 12, 9)},
      {"DD RM YYYY", "09 XII 2026", At(2026, 12, 9)},
      {"DAY DD/MM/YYYY", "Wednesday 09/12/2026", At(2026, 12, 9)},
      {"D Q YYYY", "1 2 2026", At(2026, 4, 1)},
      {"MM/YYYY", "12/2026", 0.0},  // no day: 30 December 1899
      {"'on' DD/MM/YYYY", "on 09/12/2026", At(2026, 12, 9)},
  };
  for (const Row& r : rows) {
    EXPECT_DOUBLE_EQ(TDateFormater(r.Picture).Parse(r.Text), r.Expected) << r.Picture << " <- " << r.Text;
  }
}

// DD needs two digits, so "9/" is rejected. An impossible day (31/02), an hour of 25 and text that
// ends early are also rejected, each quoting the whole input. A bad AM/PM word is quoted on its
// own, and is empty when the text ends before it.
TEST(DateFormater, ParsingErrors) {
  struct Row {
    const char* Picture;
    const char* Text;
    const char* Message;
  } rows[] = {
      {"HH:NN AMPM", "10:30 XM", "AM/PM word expected, but 'XM' found - Native error: 30129"},
      {"HH:NN AMPM", "10:30", "AM/PM word expected, but '' found - Native error: 30129"},
      {"DD/MM/YYYY", "9/12/2026", "'9/12/2026' is not a valid date and time"},
      {"DD/MM/YYYY", "31/02/2026", "'31/02/2026' is not a valid date and time"},
      {"DD/MM/YYYY", "09/12/", "'09/12/' is not a valid date and time"},
      {"HH24:NN", "25:00", "'25:00' is not a valid date and time"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(ErrorOf([&] { TDateFormater(r.Picture).Parse(r.Text); }), r.Message) << r.Picture;
  }
  // A formater built straight from a token list with kind 99, outside the known kinds, makes both
  // Format and Parse raise the same error.
  TDateFormater corrupt({{99, "x"}});
  EXPECT_EQ(ErrorOf([&] { corrupt.Format(0); }), "Unknown DateFormatType");
  EXPECT_EQ(ErrorOf([&] { corrupt.Parse("x"); }), "Unknown DateFormatType");
}

// Format followed by Parse must give back the same serial at midnight, one second past noon and
// one second before midnight. This holds for 24-hour, 12-hour and unpadded pictures;
// EXPECT_DOUBLE_EQ allows a 4-ULP difference.
TEST(DateFormater, RoundTripThroughText) {
  for (const char* picture : {"DD/MM/YYYY HH24:NN:SS", "YYYY-MM-DD HH12:NN:SS AMPM", "D.M.YY H24:N:S"}) {
    TDateFormater f(picture);
    for (double v : {At(2026, 12, 9, 0, 0, 0), At(2026, 12, 9, 12, 0, 1), At(1999, 1, 31, 23, 59, 59)})
      EXPECT_DOUBLE_EQ(f.Parse(f.Format(v)), v) << picture << " " << f.Format(v);
  }
}

// MaxTextLength is the widest text a picture can print. "DY MON DDD YEAR" is 3+1+3+1+3+1+4 = 16,
// and "HH24:NN AMPM" is 2+1+2+1+2 = 8. ResultType is date when only date items appear and time
// when only time items appear. Mixed items, a literal alone or an empty picture give date-time.
TEST(DateFormater, MaxTextLengthAndResultType) {
  struct Row {
    const char* Picture;
    int32_t Length;
    uint8_t Type;
  } rows[] = {
      {"DD/MM/YYYY", 10, aftDate},
      {"MONTH DAY RM Q", 29, aftDate},
      {"DY MON DDD YEAR", 16, aftDate},
      {"HH24:NN AMPM", 8, aftTime},
      {"H H12 H24 S N", 14, aftTime},
      {"DD HH", 5, aftDateTime},
      {"'text'", 4, aftDateTime},
      {"", 0, aftDateTime},
  };
  for (const Row& r : rows) {
    TDateFormater f(r.Picture);
    EXPECT_EQ(f.MaxTextLength(), r.Length) << r.Picture;
    EXPECT_EQ(+f.ResultType(), +r.Type) << r.Picture;
  }
}

}  // namespace
}  // namespace duz
