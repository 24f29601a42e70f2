/*
 * Works out how many fixed-size slots fit a record page's data area, and gives a view over one
 * data area that sets, counts and walks used slots through their bitmap bits. The view works on
 * the caller's buffer in place.
 */
#include "sqlengine/storage/records/record_page.h"

#include <bit>

#include "sqlengine/orq_raise.h"

namespace duz {

// For D = 100 and S = 10: 792 / 81 = 9 slots, taking 2 bitmap bytes and 90 slot bytes of the 100.
int32_t RecordsPerPage(int32_t dataSize, int32_t storedSize) {
  if (storedSize <= 0 || dataSize <= 1) return 0;
  // (D - 1) / (S + 1/8) computed exactly in integers: 8 (D - 1) / (8 S + 1).
  return static_cast<int32_t>((8LL * (dataSize - 1)) / (8LL * storedSize + 1));
}

TORQRecordPageView::TORQRecordPageView(uint8_t* data, int32_t dataSize, int32_t storedSize, int32_t recordsPerPage)
    : data_(data), s_(storedSize), r_(recordsPerPage), bitmapBytes_((recordsPerPage + 7) / 8) {
  // The bitmap and all slots must fit dataSize; the product is taken in 64 bits so it cannot
  // overflow.
  if (r_ <= 0 || s_ <= 0 || bitmapBytes_ + static_cast<int64_t>(r_) * s_ > dataSize)
    RaiseORQ(20140, "Invalid number of records on page");
}

void TORQRecordPageView::SetUsed(int32_t slot, bool used) {
  const uint8_t bit = static_cast<uint8_t>(1u << (slot % 8));
  if (used)
    data_[slot / 8] |= bit;
  else
    data_[slot / 8] &= static_cast<uint8_t>(~bit);
}

int32_t TORQRecordPageView::UsedCount() const { return UsedBefore(r_); }

int32_t TORQRecordPageView::UsedBefore(int32_t slot) const {
  int32_t n = 0;
  int32_t full = slot / 8;
  for (int32_t b = 0; b < full; ++b) n += std::popcount(data_[b]);
  // For slot 10: byte 0 gives slots 0 to 7, then byte 1 masked to its low two bits adds slots 8
  // and 9.
  if (slot % 8) n += std::popcount(static_cast<uint8_t>(data_[full] & ((1u << (slot % 8)) - 1)));
  return n;
}

int32_t TORQRecordPageView::FirstFree() const {
  for (int32_t s = 0; s < r_; ++s)
    if (!Used(s)) return s;
  return -1;
}

int32_t TORQRecordPageView::NextUsed(int32_t after) const {
  for (int32_t s = after + 1; s < r_; ++s)
    if (Used(s)) return s;
  return -1;
}

int32_t TORQRecordPageView::PriorUsed(int32_t before) const {
  // A start beyond capacity is clamped to it, so LastUsed can pass r_.
  for (int32_t s = (before > r_ ? r_ : before) - 1; s >= 0; --s)
    if (Used(s)) return s;
  return -1;
}

int32_t TORQRecordPageView::KthUsed(int32_t k) const {
  for (int32_t s = 0; s < r_; ++s)
    if (Used(s) && k-- == 0) return s;
  return -1;
}

}  // namespace duz
