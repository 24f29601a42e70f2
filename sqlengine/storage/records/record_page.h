// The data area of a record page (page type 10): a slot bitmap of ceil(R / 8)
// bytes (bit s mod 8 of byte s div 8 set = slot s holds a record), then R
// slots of S bytes. R = trunc((D - 1) / (S + 0.125)) for a data area of D
// bytes: S bytes per slot plus one bitmap bit, with a byte of slack.
#pragma once

#include <cstdint>

namespace duz {

constexpr uint16_t kRecordPageType = 10;

// 0 when a record of storedSize bytes does not fit a data area of dataSize.
int32_t RecordsPerPage(int32_t dataSize, int32_t storedSize);

class TORQRecordPageView {
 public:
  // "Invalid number of records on page" when bitmap and slots would not fit.
  TORQRecordPageView(uint8_t* data, int32_t dataSize, int32_t storedSize, int32_t recordsPerPage);

  int32_t Capacity() const { return r_; }
  bool Used(int32_t slot) const { return (data_[slot / 8] >> (slot % 8)) & 1; }
  void SetUsed(int32_t slot, bool used);
  uint8_t* Slot(int32_t slot) const { return data_ + bitmapBytes_ + static_cast<int64_t>(slot) * s_; }

  int32_t UsedCount() const;
  // -1 when none.
  int32_t FirstFree() const;
  int32_t FirstUsed() const { return NextUsed(-1); }
  int32_t LastUsed() const { return PriorUsed(r_); }
  int32_t NextUsed(int32_t after) const;
  int32_t PriorUsed(int32_t before) const;
  // The k-th (0-based) used slot, -1 when the page holds fewer.
  int32_t KthUsed(int32_t k) const;
  // Used slots before the given one.
  int32_t UsedBefore(int32_t slot) const;

 private:
  uint8_t* data_;
  int32_t s_;
  int32_t r_;
  int32_t bitmapBytes_;
};

}  // namespace duz
