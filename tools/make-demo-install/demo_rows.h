// Rows of the demo's tables, in the column order of their CREATE TABLE, as
// the dataset framework's values (texts in Windows-1252).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dataset/date_time.h"
#include "dataset/variant.h"
#include "platform/text.h"

namespace duz::demo {

using Row = std::vector<Variant>;

struct TableRows {
  std::string Table;
  std::vector<Row> Rows;
};

inline Variant Text(std::string_view utf8) { return Variant(Utf8ToCp1252(utf8)); }
inline Variant Day(int year, int month, int day) { return Variant::DateTime(EncodeDate(year, month, day)); }
inline Variant Clock(int hour, int minute) { return Variant::DateTime(EncodeTime(hour, minute, 0, 0)); }

}  // namespace duz::demo
