// Little-endian integers (the platform's) and fixed-size NUL-terminated texts
// inside byte arrays, as every structure of a store file holds them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/byte_order.h"

namespace duz::cove {

using le::GetF64;
using le::GetI16;
using le::GetI32;
using le::GetI64;
using le::GetU16;
using le::PutF64;
using le::PutI32;
using le::PutI64;
using le::PutU16;

// The text of a fixed array ends at the first NUL or at the array's end.
inline std::string GetText(const uint8_t* p, size_t size) {
  size_t n = 0;
  while (n < size && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}
// Writes text cut to size - 1 bytes, NUL-terminated, the rest zero-filled.
inline void PutText(uint8_t* p, size_t size, std::string_view text) {
  if (size == 0) return;
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(p, text.data(), n);
  std::memset(p + n, 0, size - n);
}

}  // namespace duz::cove
