/*
 * Maps a token kind's number to its enumerator name for diagnostics, using a table laid out in the
 * enum's order.
 */
#include "sqlengine/sql/lexer/token.h"

namespace duz {

std::string_view TokenTypeName(int type) {
  static constexpr std::string_view kNames[] = {
      "tktNone", "tktString", "tktQuotedString", "tktBracketedString", "tktInt", "tktFloat",
      "tktReservedWord", "tktParameter", "tktLeftParenthesis", "tktRightParenthesis", "tktComma", "tktDot"};
  // Negative ids and ids past tktDot (11) give "unknown" instead of reading outside the table.
  if (type < 0 || type >= static_cast<int>(std::size(kNames))) return "unknown";
  return kNames[type];
}

}  // namespace duz
