// EXTRACT, TODATE, TOSTRING and the current date and time.
#include "dataset/date_time.h"
#include "platform/error.h"
#include "platform/text.h"
#include "sqlengine/sql/functions/function_impl.h"
#include "sqlengine/storage/records/field_type_catalogue.h"
#include "sqlengine/sql/value/date_formater.h"

namespace duz::fn {

void Extract(Args a, TORQVariant& r) {
  // The result is typed as a 32-bit integer before the NULL check. A NULL timestamp therefore
  // yields a typed NULL, and the part word is not validated.
  r.Clear(bftSignedInt32);
  if (a[1].IsNull()) return;
  std::string part = AsciiUpperCase(a[0].AsString());
  TORQTimeStamp ts = a[1].AsTimeStamp();
  int y = 0, m = 0, d = 0;
  if (part == "YEAR" || part == "MONTH" || part == "DAY") orq::DecodeDate(ts.Date, y, m, d);
  int32_t v;
  if (part == "YEAR") v = y;
  else if (part == "MONTH") v = m;
  else if (part == "DAY") v = d;
  else if (part == "HOUR") v = ts.Time / 3600000;
  else if (part == "MINUTE") v = ts.Time / 60000 % 60;
  else if (part == "SECOND") v = ts.Time / 1000 % 60;
  else throw Exception(Format("Invalid part of a date or time: '%s'", part.c_str()));
  r.SetAsInt32(v);
}

void ToDate(Args a, TORQVariant& r) {
  TDateFormater picture(a[1].AsString());
  // The picture's result type, mapped to its base type, types the result even when an argument is
  // NULL.
  uint8_t type = AdvancedToBaseType(picture.ResultType());
  r.Clear(type);
  if (AnyNull(a)) return;
  TORQVariant stamp;
  stamp.SetAsDateTime(picture.Parse(a[0].AsString()));
  // The parsed stamp is cast to the picture's base type before it replaces the result, so the
  // value matches the type Clear gave it.
  stamp.CastTo(type);
  r = std::move(stamp);
}

void ToString(Args a, TORQVariant& r) {
  r.Clear(bftVarchar);
  if (AnyNull(a)) return;
  r.SetAsString(TDateFormater(a[1].AsString()).Format(a[0].AsDateTime()));
}

void CurrentTimestamp(Args, TORQVariant& r) {
  r.Clear(bftDateTime);
  r.SetAsDateTime(Now());
}

void CurrentDate(Args, TORQVariant& r) {
  r.Clear(bftDate);
  r.SetAsDateTime(Now());
}

void CurrentTime(Args, TORQVariant& r) {
  r.Clear(bftTime);
  r.SetAsDateTime(Now());
}

uint8_t ToDateType(ArgTypes a) {
  // Without a constant, non-NULL picture the type cannot be known in advance, so the date-time
  // type is assumed.
  if (a.size() < 2 || !a[1].Constant || a[1].Constant->IsNull()) return aftDateTime;
  return TDateFormater(a[1].Constant->AsString()).ResultType();
}

}  // namespace duz::fn
