/*
 * Compiles a date/time picture into a list of format items and uses that list both ways. Format
 * prints a date-time by walking the items in order, and Parse reads text by walking the same items
 * with one cursor. MaxTextLength sums the widest output of each item, and ResultType tells whether
 * the picture holds date items, time items or both. The constructor matches item words longest
 * first against a fixed table and merges runs of other characters into single literal items. Parse
 * gathers the fields first, then checks their ranges and encodes a date only when year, month and
 * day are all set.
 */
#include "sqlengine/sql/value/date_formater.h"

#include <cctype>
#include <cstdio>

#include "dataset/db_error.h"
#include "platform/error.h"
#include "sqlengine/orq_exception.h"
#include "sqlengine/sql/value/base_types.h"
#include "sqlengine/sql/value/date_time.h"

namespace duz {

using namespace orq;
namespace {

// One entry of the item table: the picture word and the format kind it produces.
struct ItemWord {
  const char* Word;
  uint8_t Kind;
};

// Longest words first, so that YYYY wins over YY and HH24 over HH and H.
// MONTH has five letters: trying at most four would read it as MON, T, H.
const ItemWord kItemWords[] = {
    {"MONTH", dfMONTH}, {"YYYY", dfYYYY}, {"YEAR", dfYEAR}, {"HH12", dfHH12}, {"HH24", dfHH24}, {"AMPM", dfAMPM},
    {"MON", dfMON},     {"DDD", dfDDD},   {"DAY", dfDAY},   {"H12", dfH12},   {"H24", dfH24},   {"YY", dfYY},
    {"MM", dfMM},       {"RM", dfRM},     {"DD", dfDD},     {"DY", dfDY},     {"DW", dfDW},     {"HH", dfHH},
    {"NN", dfNN},       {"SS", dfSS},     {"Q", dfQ},       {"M", dfM},       {"D", dfD},       {"H", dfH},
    {"N", dfN},         {"S", dfS},
};

// These names are indexed by month - 1 when printing, while TextReader::Name returns index + 1
// when reading.
const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
const char* const kShortMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kRomanMonths[] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"};
// Indexed by day of the week - 1; day number 1 (1 January of year 1) is a Monday.
const char* const kDayNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const char* const kShortDayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// Compares without regard to ASCII case; a word that would run past the end of the text never
// matches.
bool MatchesAt(std::string_view text, size_t pos, std::string_view word) {
  if (pos + word.size() > text.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[pos + i])) != std::toupper(static_cast<unsigned char>(word[i])))
      return false;
  return true;
}

// Appends to the previous item when it is a literal, so "DD//MM" yields one literal "//" between
// its two items, and Parse skips the whole run at once.
void AddLiteral(std::vector<TDateFormatToken>& tokens, std::string_view text) {
  if (!tokens.empty() && tokens.back().Kind == dfLiteral)
    tokens.back().Text += text;
  else
    tokens.push_back({dfLiteral, std::string(text)});
}

// Zero-pads to the given width without truncating: Num(7, 2) gives "07", Num(2024, 2) gives
// "2024".
std::string Num(int value, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, value);
  return buf;
}

// Raised for a kind outside the enum; the picture constructor only produces table kinds and
// dfLiteral, so such kinds can only come in through the token-list constructor.
[[noreturn]] void UnknownKind() { throw Exception("Unknown DateFormatType"); }

// Reading text against the items.
struct TextReader {
  // The input being parsed, and a cursor that each read advances and that never passes the end.
  std::string_view text;
  size_t pos = 0;

  // The message quotes the whole input, not the place where it failed.
  [[noreturn]] void Mismatch() const { throw EConvertError("'" + std::string(text) + "' is not a valid date and time"); }
  bool DigitAt(size_t i) const { return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); }
  // Reads exactly count digits; a non-digit or the end of the text raises, e.g. Digits(4) on "98-"
  // fails at the '-'.
  int Digits(size_t count) {
    int v = 0;
    for (size_t i = 0; i < count; ++i) {
      if (!DigitAt(pos)) Mismatch();
      v = v * 10 + (text[pos++] - '0');
    }
    return v;
  }
  // Two digits when the character after the first is a digit too, else one.
  int OneOrTwoDigits() { return Digits(DigitAt(pos + 1) ? 2 : 1); }
  // Clamps at the end, so a skip longer than the rest of the text leaves pos at text.size().
  void Skip(size_t n) { pos = pos + n < text.size() ? pos + n : text.size(); }
  // The longest of the names found at the position (1-based), or 0.
  template <size_t N>
  int Name(const char* const (&names)[N]) {
    // The longest match wins and ties keep the earlier name; e.g. at "XII" the names I, X, XI and
    // XII are tried, and 12 is returned.
    int best = 0;
    size_t bestLength = 0;
    for (size_t i = 0; i < N; ++i) {
      std::string_view w = names[i];
      if (w.size() > bestLength && MatchesAt(text, pos, w)) {
        best = static_cast<int>(i) + 1;
        bestLength = w.size();
      }
    }
    // bestLength stays 0 when nothing matched, so pos does not move and the caller falls back on
    // skipping.
    pos += bestLength;
    return best;
  }
};

}  // namespace

// Each pass through the loop consumes a quoted literal, an item word or a single literal
// character.
TDateFormater::TDateFormater(std::string_view picture) {
  size_t i = 0;
  while (i < picture.size()) {
    char c = picture[i];
    // The literal runs to the next occurrence of the same quote character, or to the end of the
    // picture when that quote is not closed.
    if (c == '\'' || c == '"') {
      size_t end = picture.find(c, i + 1);
      if (end == std::string_view::npos) end = picture.size();
      AddLiteral(tokens_, picture.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    const ItemWord* found = nullptr;
    // The first entry that matches is taken, and the table lists longer words first, so "HH24" is
    // taken whole rather than as "HH" and "24".
    for (const ItemWord& w : kItemWords)
      if (MatchesAt(picture, i, w.Word)) {
        found = &w;
        break;
      }
    if (found) {
      size_t n = std::string_view(found->Word).size();
      // The item keeps its text as written; Parse uses its length to skip unread items.
      tokens_.push_back({found->Kind, std::string(picture.substr(i, n))});
      i += n;
    } else {
      AddLiteral(tokens_, picture.substr(i, 1));
      ++i;
    }
  }
}

// Splits the date-time into a day number and milliseconds since midnight, then appends each item's
// text in picture order.
std::string TDateFormater::Format(double dateTime) const {
  TORQTimeStamp ts = DateTimeToTimeStamp(dateTime);
  int y, m, d;
  DecodeDate(ts.Date, y, m, d);
  // E.g. 45296000 ms gives 12:34:56.
  int hour = ts.Time / 3600000, minute = ts.Time / 60000 % 60, second = ts.Time / 1000 % 60;
  // Day 8 gives (7 % 7) + 1 = 1, a Monday; day 0 gives a remainder of -1 and a result of 0, which
  // the next line turns into 7.
  int weekDay = static_cast<int>((static_cast<int64_t>(ts.Date) - 1) % 7 + 1);
  if (weekDay < 1) weekDay += 7;
  std::string out;
  for (const TDateFormatToken& t : tokens_) {
    switch (t.Kind) {
      case dfYYYY:
      case dfYEAR: out += Num(y, 4); break;
      // The double modulo keeps the result non-negative even for a negative year; 2024 gives "24".
      case dfYY: out += Num(((y % 100) + 100) % 100, 2); break;
      // Months 1-3 give quarter 1, and months 10-12 give quarter 4.
      case dfQ: out += Num((m - 1) / 3 + 1, 1); break;
      case dfMONTH: out += kMonthNames[m - 1]; break;
      case dfMON: out += kShortMonthNames[m - 1]; break;
      case dfMM: out += Num(m, 2); break;
      case dfM: out += Num(m, 1); break;
      case dfRM: out += kRomanMonths[m - 1]; break;
      case dfDDD: out += kShortDayNames[weekDay - 1]; break;
      case dfDD: out += Num(d, 2); break;
      case dfDAY: out += kDayNames[weekDay - 1]; break;
      case dfDY: out += Num(DayOfYear(ts.Date), 1); break;
      case dfDW: out += Num(weekDay, 1); break;
      case dfD: out += Num(d, 1); break;
      case dfHH12:
      // Hour mod 12, so noon and midnight both print "00".
      case dfHH: out += Num(hour % 12, 2); break;
      case dfHH24: out += Num(hour, 2); break;
      case dfH12:
      case dfH: out += Num(hour % 12, 1); break;
      case dfH24: out += Num(hour, 1); break;
      case dfNN: out += Num(minute, 2); break;
      case dfN: out += Num(minute, 1); break;
      case dfSS: out += Num(second, 2); break;
      case dfS: out += Num(second, 1); break;
      case dfAMPM: out += hour > 11 ? "PM" : "AM"; break;
      case dfLiteral: out += t.Text; break;
      default: UnknownKind();
    }
  }
  return out;
}

// Fields stay 0 until an item sets them, and a later item that sets the same field wins.
double TDateFormater::Parse(std::string_view text) const {
  TextReader r{text};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool twelveHour = false, pm = false;
  for (const TDateFormatToken& t : tokens_) {
    // The item's length in the picture is used to skip items whose value is not read.
    size_t own = t.Text.size();
    switch (t.Kind) {
      case dfYYYY:
      case dfYEAR: year = r.Digits(4); break;
      case dfYY: {
        int v = r.Digits(2);
        // The pivot is 30: "29" gives 2029 and "30" gives 1930.
        year = v < 30 ? 2000 + v : 1900 + v;
        break;
      }
      case dfQ: month = 3 * r.Digits(1) - 2; break;  // the quarter's first month
      // Names are read when they are there; otherwise the item's own length
      // is skipped.
      case dfMONTH:
        if (int v = r.Name(kMonthNames)) month = v; else r.Skip(own);
        break;
      case dfMON:
        if (int v = r.Name(kShortMonthNames)) month = v; else r.Skip(own);
        break;
      case dfRM:
        if (int v = r.Name(kRomanMonths)) month = v; else r.Skip(own);
        break;
      case dfDDD:
        // Day names are consumed but set no field; the date comes from year, month and day alone.
        if (!r.Name(kShortDayNames)) r.Skip(own);
        break;
      case dfDAY:
        if (!r.Name(kDayNames)) r.Skip(own);
        break;
      case dfMM: month = r.Digits(2); break;
      case dfM: month = r.OneOrTwoDigits(); break;
      case dfDD: day = r.Digits(2); break;
      case dfD: day = r.OneOrTwoDigits(); break;
      case dfDY:
      case dfDW:
      case dfH12:
      case dfH:
      // These items are not checked against the input: the cursor moves over as many characters as
      // the picture wrote, so "DD/MM" accepts "12-05".
      case dfLiteral: r.Skip(own); break;
      case dfHH24: hour = r.Digits(2); break;
      case dfHH12:
      case dfHH:
      // These items take one or two digits, while HH24 demands exactly two.
      case dfH24: hour = r.OneOrTwoDigits(); break;
      case dfNN: minute = r.Digits(2); break;
      case dfN: minute = r.OneOrTwoDigits(); break;
      case dfSS: second = r.Digits(2); break;
      case dfS: second = r.OneOrTwoDigits(); break;
      case dfAMPM: {
        // Takes up to the next two characters and compares them in upper case.
        std::string word(text.substr(r.pos, 2));
        std::string upper = word;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper == "PM")
          pm = true;
        else if (upper != "AM")
          throw EORQException(duz::Format("AM/PM word expected, but '%s' found", word.c_str()), 30129, true);
        // Any AM/PM item puts the hour on the twelve-hour clock, for AM as well as for PM.
        twelveHour = true;
        r.Skip(2);
        break;
      }
      default: UnknownKind();
    }
  }
  // On a twelve-hour clock 12 is the first hour of its half day.
  if (twelveHour && hour == 12) hour = 0;
  // E.g. 12:30 PM becomes 0 and then 12:30, while 12:30 AM gives 00:30.
  if (pm) hour += 12;
  // The range is checked after the PM shift, so 11 PM passes as 23, while 13 PM becomes 25 and
  // fails.
  if (hour > 23 || minute > 59 || second > 59) r.Mismatch();
  // kDateDelta is the day this code keeps when year, month or day is missing; the time is in
  // milliseconds since midnight.
  TORQTimeStamp ts{kDateDelta, ((hour * 60 + minute) * 60 + second) * 1000};
  // Only a complete date is encoded; one that TryEncodeDate rejects, such as 31/02, raises the
  // mismatch.
  if (year != 0 && month != 0 && day != 0 && !TryEncodeDate(year, month, day, ts.Date)) r.Mismatch();
  return TimeStampToDateTime(ts);
}

// Counts 9 for a month name, 12 for a day name, 4 for a year or a Roman month, and 2 for most
// numeric items; e.g. "DD/MM/YYYY" gives 2 + 1 + 2 + 1 + 4 = 10.
int32_t TDateFormater::MaxTextLength() const {
  int32_t n = 0;
  for (const TDateFormatToken& t : tokens_) {
    switch (t.Kind) {
      case dfYYYY:
      case dfYEAR:
      case dfRM: n += 4; break;
      case dfQ: n += 1; break;
      case dfMONTH: n += 9; break;
      case dfMON:
      case dfDDD:
      case dfDY: n += 3; break;
      case dfDAY: n += 12; break;
      case dfLiteral: n += static_cast<int32_t>(t.Text.size()); break;
      default: n += 2;
    }
  }
  return n;
}

uint8_t TDateFormater::ResultType() const {
  bool date = false, time = false;
  for (const TDateFormatToken& t : tokens_) {
    // Relies on the enum order: the kinds up to dfD are date items, and the kinds from dfHH12 to
    // dfAMPM are time items.
    if (t.Kind <= dfD) date = true;
    else if (t.Kind <= dfAMPM) time = true;
  }
  if (time && !date) return aftTime;
  if (date && !time) return aftDate;
  // A picture of literals only has neither kind of item and gives aftDateTime.
  return aftDateTime;
}

}  // namespace duz
