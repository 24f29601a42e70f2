/*
 * Holds the fixed rows of the Region table, built once in a function-local static. The flag
 * constants come from an include placed inside an anonymous namespace, so they are private to this
 * file.
 */
#include "app/scripts/region_rows.h"

namespace duz::app::scripts {
namespace {
#include "app/scripts/flags/flag_bitmaps.inc"
}  // namespace

const std::array<RegionRow, 6>& RegionRows() {
  static const std::array<RegionRow, 6> rows{{
      {1, "Algérie", "DA", "DZD", "2", ".", "3", " ", kFlagAlgeria},
      {2, "Tunisie", "DT", "TND", "3", ".", "3", " ", kFlagTunisia},
      {3, "Maroque", "DM", "MDH", "2", ".", "3", " ", kFlagMorocco},
      {4, "Libye", "DL", "LDN", "2", ".", "3", " ", kFlagLibya},
      {5, "France", "€", "Euro", "3", ".", "3", " ", kFlagFrance},
      {6, "Canada", "CAD", "$ Canadian", "3", ".", "3", " ", kFlagCanada},
  }};
  return rows;
}

}  // namespace duz::app::scripts
