// MimeToBin: the bytes a Base64 (MIME) text encodes.
#pragma once

#include <string>
#include <string_view>

namespace duz {

// Characters outside the Base64 alphabet (line breaks inside a literal that
// spans lines, blanks) are skipped; the "=" padding gives no byte and ends
// the data; an incomplete last group contributes the whole bytes it holds.
std::string MimeToBytes(std::string_view text);

}  // namespace duz
