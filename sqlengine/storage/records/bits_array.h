// A growable bit array (bit i is bit i mod 8 of byte i div 8) that keeps its
// number of set bits, and the record bitmap a filtered cursor keeps over
// record numbers, stale once the table's change counter moves on.
#pragma once

#include <cstdint>
#include <vector>

namespace duz {

class TORQBitsArray {
 public:
  int32_t Size() const { return size_; }
  int32_t SetCount() const { return setCount_; }
  // New bits are clear; shrinking drops the bits beyond.
  void Resize(int32_t bits);
  // "Invalid bit no = %d, number of bits = %d" outside the array.
  bool Get(int32_t bit) const;
  void Set(int32_t bit, bool value);
  void SetAll(bool value);
  // Position of the n-th set bit (0-based n), -1 when there are fewer.
  int32_t NthSetBit(int32_t n) const;
  // Set bits before the position.
  int32_t SetBitsBefore(int32_t bit) const;

 private:
  std::vector<uint8_t> bytes_;
  int32_t size_ = 0;
  int32_t setCount_ = 0;
};

class TORQRecordBitmap {
 public:
  TORQBitsArray& Bits() { return bits_; }
  const TORQBitsArray& Bits() const { return bits_; }
  // Remembers the table's change counter the bitmap was filled at.
  void MarkFilled(int32_t tableChangeCounter) {
    changeCounter_ = tableChangeCounter;
    filled_ = true;
  }
  bool IsStale(int32_t tableChangeCounter) const { return !filled_ || changeCounter_ != tableChangeCounter; }

 private:
  TORQBitsArray bits_;
  int32_t changeCounter_ = 0;
  bool filled_ = false;
};

}  // namespace duz
