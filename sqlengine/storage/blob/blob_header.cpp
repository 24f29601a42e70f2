#include "sqlengine/storage/blob/blob_header.h"

#include "sqlengine/storage/byte_order.h"

namespace duz {

namespace le {
int64_t GetI64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return static_cast<int64_t>(v);
}
void PutI64(uint8_t* p, int64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
}
}  // namespace le

TORQBlobReference TORQBlobReference::Load(const uint8_t* p) {
  return {le::GetI32(p), static_cast<int16_t>(le::GetU16(p + 4))};
}

void TORQBlobReference::Store(uint8_t* p) const {
  le::PutI32(p, PageNo);
  le::PutU16(p + 4, static_cast<uint16_t>(Slot));
}

TORQBlobHeader TORQBlobHeader::Load(const uint8_t* p) {
  TORQBlobHeader h;
  h.Id = static_cast<int16_t>(le::GetU16(p));
  h.BlockCount = le::GetI32(p + 2);
  h.StoredSize = le::GetI64(p + 6);
  h.UncompressedSize = le::GetI64(p + 14);
  return h;
}

void TORQBlobHeader::Store(uint8_t* p) const {
  le::PutU16(p, static_cast<uint16_t>(Id));
  le::PutI32(p + 2, BlockCount);
  le::PutI64(p + 6, StoredSize);
  le::PutI64(p + 14, UncompressedSize);
}

TORQBlobLocator TORQBlobLocator::Load(const uint8_t* p) { return {le::GetI32(p), le::GetU16(p + 4), le::GetI32(p + 6)}; }

void TORQBlobLocator::Store(uint8_t* p) const {
  le::PutI32(p, PageNo);
  le::PutU16(p + 4, Offset);
  le::PutI32(p + 6, PageCount);
}

}  // namespace duz
