// Base64 (MIME) decoding as MimeToBin does it.
#pragma once

#include <string>
#include <string_view>

namespace duz {

// Characters outside the Base64 alphabet (line breaks, blanks) are skipped;
// the "=" padding gives no byte, and neither does an incomplete last group.
std::string MimeDecode(std::string_view text);

}  // namespace duz
