/*
 * Produces the store's password check text: PasswordCheckText hashes the password with SHA-0 and
 * writes the 20-byte digest through StoreBase64.
 */
#include "configstore/password_check.h"

#include "crypto/hash.h"

namespace duz::cove {

std::string StoreBase64(const uint8_t* data, size_t length) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < length; i += 3) {
    uint32_t group = uint32_t(data[i]) << 16;
    if (i + 1 < length) group |= uint32_t(data[i + 1]) << 8;
    if (i + 2 < length) group |= data[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) {
      // Because a zero rest ends the group at once, trailing zero digits are dropped from every
      // group, not only the last one.
      uint32_t rest = group & ((1u << (shift + 6)) - 1);  // this digit and all lower ones
      if (rest == 0) break;
      out += kAlphabet[(group >> shift) & 63];
    }
  }
  if (length % 3 == 1) out += "==";
  if (length % 3 == 2) out += "=";
  return out;
}

std::string PasswordCheckText(std::string_view password) {
  crypto::Digest20 digest = crypto::Sha0(password);
  // A 20-byte digest leaves 20 mod 3 = 2, so the text ends in a single "=".
  return StoreBase64(digest.data(), digest.size());
}

}  // namespace duz::cove
