// Reproducible, incompressible test data: the same seed gives the same bytes
// on every run and machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace duz::test {

inline std::string PseudoRandomBytes(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 7;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

}  // namespace duz::test
