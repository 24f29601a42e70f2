#include "sqlengine/storage/blob/blob_header.h"

#include "platform/byte_order.h"

namespace duz {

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
