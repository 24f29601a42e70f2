/*
 * Reads and writes the three BLOB structures field by field, at the offsets of blob_header.h,
 * through little-endian helpers, so the page bytes do not depend on struct padding or host byte
 * order. Each Load reads a structure from p and each Store writes it back at the same offsets; p
 * must point to at least that structure's size in bytes.
 */
#include "sqlengine/storage/blob/blob_header.h"

#include "platform/byte_order.h"

namespace duz {

TORQBlobReference TORQBlobReference::Load(const uint8_t* p) {
  // The slot is stored as an unsigned 16-bit field, so kLargeBlobSlot (-1) is written as FFFF and
  // read back as -1.
  return {le::GetI32(p + blob_reference_at::kPageNo), static_cast<int16_t>(le::GetU16(p + blob_reference_at::kSlot))};
}

void TORQBlobReference::Store(uint8_t* p) const {
  le::PutI32(p + blob_reference_at::kPageNo, PageNo);
  le::PutU16(p + blob_reference_at::kSlot, static_cast<uint16_t>(Slot));
}

TORQBlobHeader TORQBlobHeader::Load(const uint8_t* p) {
  TORQBlobHeader h;
  // The id round-trips the same way through an unsigned field.
  h.Id = static_cast<int16_t>(le::GetU16(p + blob_header_at::kId));
  h.BlockCount = le::GetI32(p + blob_header_at::kBlockCount);
  h.StoredSize = le::GetI64(p + blob_header_at::kStoredSize);
  h.UncompressedSize = le::GetI64(p + blob_header_at::kUncompressedSize);
  return h;
}

void TORQBlobHeader::Store(uint8_t* p) const {
  le::PutU16(p + blob_header_at::kId, static_cast<uint16_t>(Id));
  le::PutI32(p + blob_header_at::kBlockCount, BlockCount);
  le::PutI64(p + blob_header_at::kStoredSize, StoredSize);
  le::PutI64(p + blob_header_at::kUncompressedSize, UncompressedSize);
}

TORQBlobLocator TORQBlobLocator::Load(const uint8_t* p) {
  return {le::GetI32(p + blob_locator_at::kPageNo), le::GetU16(p + blob_locator_at::kOffset),
          le::GetI32(p + blob_locator_at::kPageCount)};
}

void TORQBlobLocator::Store(uint8_t* p) const {
  le::PutI32(p + blob_locator_at::kPageNo, PageNo);
  le::PutU16(p + blob_locator_at::kOffset, Offset);
  le::PutI32(p + blob_locator_at::kPageCount, PageCount);
}

}  // namespace duz
