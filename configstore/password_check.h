// The text a store keeps to recognise its password: SHA-0 of the password
// bytes written in the store's Base64 variant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace duz::cove {

// Standard alphabet, 3-byte groups (a short last group zero-filled), each
// group's 6-bit digits from the top, stopping once the remaining digits are
// all zero; then "==" (length mod 3 = 1) or "=" (length mod 3 = 2).
// 0x41 0x00 0x00 -> "QQ"; "abc" -> "YWJj".
std::string StoreBase64(const uint8_t* data, size_t length);

std::string PasswordCheckText(std::string_view password);

}  // namespace duz::cove
