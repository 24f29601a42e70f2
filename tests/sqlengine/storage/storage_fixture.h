// Helpers for storage tests on real database files.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sqlengine/orq_exception.h"

namespace duz::test {

// Reads the file unformatted through its stream buffer, so no byte is skipped as whitespace.
inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file is truncated first, so a shorter vector leaves none of the old bytes behind.
inline void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Little-endian, with the byte at `at` as the low one: bytes 0x34 0x12 give 0x1234. The caller
// keeps at + 1 in range, because operator[] does no check.
inline uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
inline int32_t I32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is widened to uint32_t before the 24-bit shift, so bit 31 is set on an unsigned
  // value rather than a signed int.
  return static_cast<int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24));
}

inline void WriteI32(std::vector<uint8_t>& b, size_t at, int32_t v) {
  // The little-endian counterpart of I32. Byte i takes bits 8i to 8i+7 of v read as unsigned, so
  // -1 writes four 0xFF bytes.
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// The native number of the EORQException fn raises, or 0 when none.
template <typename Fn>
int NativeErrorOf(Fn&& fn) {
  try {
    fn();
  } catch (const EORQException& e) {
    // Exceptions of any other type pass on to the test.
    return e.NativeError();
  }
  return 0;
}

}  // namespace duz::test
