// The six countries of the settings database's Region table, with their
// flags as Base64 text of 22 x 14, 24-bit BMP files (1006 bytes each).
#pragma once

#include <array>

namespace duz::app::scripts {

struct RegionRow {
  int Id;
  const char* Country;  // UTF-8
  const char* Money;    // UTF-8
  const char* Symbol;
  const char* Decimal;
  const char* Separator;
  const char* Thousend;
  const char* Group;
  const char* FlagBase64;
};

const std::array<RegionRow, 6>& RegionRows();

}  // namespace duz::app::scripts
