/*
 * Stores bits in bytes, bit b at position b % 8 of byte b / 8, with setCount_ kept equal to the
 * number of set bits. Bits past size_ stay zero, which the byte-wise counts rely on.
 */
#include "sqlengine/storage/records/bits_array.h"

#include <algorithm>
#include <array>

#include "sqlengine/orq_raise.h"

namespace duz {

namespace {

// Set bits per byte value, built at compile time; for example, 11 (binary 1011) gives 3.
constexpr std::array<uint8_t, 256> MakeBitCounts() {
  std::array<uint8_t, 256> t{};
  for (int v = 0; v < 256; ++v)
    for (int b = 0; b < 8; ++b) t[static_cast<size_t>(v)] = static_cast<uint8_t>(t[static_cast<size_t>(v)] + ((v >> b) & 1));
  return t;
}
constexpr std::array<uint8_t, 256> kBitCounts = MakeBitCounts();

}  // namespace

void TORQBitsArray::Resize(int32_t bits) {
  if (bits < 0) bits = 0;
  if (bits < size_) {
    // Clear the bits that go, so a later growth finds them clear.
    for (int32_t b = bits; b < size_; ++b)
      if (Get(b)) Set(b, false);
  }
  // New bytes are zero-filled. For example, 10 bits shrunk to 3 keep one byte.
  bytes_.resize(static_cast<size_t>((bits + 7) / 8), 0);
  size_ = bits;
}

bool TORQBitsArray::Get(int32_t bit) const {
  if (bit < 0 || bit >= size_) RaiseORQFmt(10394, "Invalid bit no = %d, number of bits = %d", bit, size_);
  return (bytes_[static_cast<size_t>(bit / 8)] >> (bit % 8)) & 1;
}

void TORQBitsArray::Set(int32_t bit, bool value) {
  if (bit < 0 || bit >= size_) RaiseORQFmt(10395, "Invalid bit no = %d, number of bits = %d", bit, size_);
  uint8_t& byte = bytes_[static_cast<size_t>(bit / 8)];
  const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
  const bool was = byte & mask;
  // setCount_ changes only on a real flip.
  if (was == value) return;
  if (value) {
    byte |= mask;
    ++setCount_;
  } else {
    byte &= static_cast<uint8_t>(~mask);
    --setCount_;
  }
}

void TORQBitsArray::SetAll(bool value) {
  std::fill(bytes_.begin(), bytes_.end(), value ? 0xFF : 0);
  // For example, 10 bits set to true: the last byte becomes 3, so only bits 8 and 9 are set, and
  // setCount_ is 10.
  if (value && size_ % 8) bytes_.back() = static_cast<uint8_t>((1u << (size_ % 8)) - 1);
  setCount_ = value ? size_ : 0;
}

int32_t TORQBitsArray::NthSetBit(int32_t n) const {
  if (n < 0 || n >= setCount_) return -1;
  if (setCount_ == size_) return n;  // every bit set: the position itself
  int32_t seen = 0;
  for (size_t i = 0; i < bytes_.size(); ++i) {
    const int c = kBitCounts[bytes_[i]];
    // With bytes 0x05 and 0x02 and n = 2, the first byte adds 2, the second holds the bit, and bit
    // 1 gives 9.
    if (seen + c > n) {
      for (int b = 0; b < 8; ++b)
        if (((bytes_[i] >> b) & 1) && seen++ == n) return static_cast<int32_t>(i * 8) + b;
    }
    seen += c;
  }
  return -1;
}

int32_t TORQBitsArray::SetBitsBefore(int32_t bit) const {
  if (bit < 0 || bit > size_) RaiseORQFmt(10429, "Invalid bit no = %d, number of bits = %d", bit, size_);
  if (setCount_ == size_) return bit;
  int32_t n = 0;
  for (int32_t i = 0; i < bit / 8; ++i) n += kBitCounts[bytes_[static_cast<size_t>(i)]];
  // bit may equal size_; at a multiple of 8 this step is skipped, so no byte past the end is read.
  // With 0x05, 0x02 and bit 10, the count is 2 + 1 = 3.
  if (bit % 8) n += kBitCounts[bytes_[static_cast<size_t>(bit / 8)] & ((1u << (bit % 8)) - 1)];
  return n;
}

}  // namespace duz
