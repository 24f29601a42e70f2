/*
 * Decodes Base64 text into bytes, gathering six bits per alphabet character and emitting a byte
 * whenever eight or more are pending.
 */
#include "sqlengine/sql/functions/mime.h"

#include <cstdint>

namespace duz {

std::string MimeToBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3 / 4);
  uint32_t bits = 0;
  int count = 0;
  for (char ch : text) {
    int v;
    if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
    else if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 26;
    else if (ch >= '0' && ch <= '9') v = ch - '0' + 52;
    else if (ch == '+') v = 62;
    else if (ch == '/') v = 63;
    else if (ch == '=') break;
    else continue;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      // For "TWE=": after T and W, 12 bits are pending and (1238 >> 4) gives byte 77; E leaves
      // byte 97; "=" stops, giving "Ma".
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

}  // namespace duz
