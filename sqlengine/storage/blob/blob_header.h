// On-page structures of BLOB storage: the 6-byte reference a stored record
// holds, the 22-byte BLOB header and the 10-byte page-list locator of a
// large BLOB.
#pragma once

#include <cstddef>
#include <cstdint>

namespace duz {

constexpr size_t kBlobReferenceSize = 6;
constexpr size_t kBlobHeaderSize = 22;
constexpr size_t kBlobLocatorSize = 10;
// Stored bytes of a large BLOB start after its header and locator.
constexpr size_t kLargeBlobDataOffset = kBlobHeaderSize + kBlobLocatorSize;
// Slot of a reference to a large BLOB.
constexpr int16_t kLargeBlobSlot = -1;
// Read either way: the slot value that collides with a plausible small id.
constexpr uint16_t kAmbiguousBlobSlot = 255;
// Small-BLOB ids run 0..65534; 65535 would read as the large-BLOB slot.
constexpr uint16_t kMaxSmallBlobId = 65534;

// BLOB reference, kBlobReferenceSize bytes, little-endian:
//   offset  size  field
//        0     4  page number; 0 or -1 = no BLOB data
//        4     2  slot: kLargeBlobSlot for a large BLOB, else a small-BLOB id
namespace blob_reference_at {
constexpr size_t kPageNo = 0;
constexpr size_t kSlot = 4;
}  // namespace blob_reference_at

// BLOB header, kBlobHeaderSize bytes, little-endian:
//   offset  size  field
//        0     2  small-BLOB id (unused for large BLOBs)
//        2     4  block count
//        6     8  stored size: the bytes that follow in the store
//       14     8  uncompressed size
namespace blob_header_at {
constexpr size_t kId = 0;
constexpr size_t kBlockCount = 2;
constexpr size_t kStoredSize = 6;
constexpr size_t kUncompressedSize = 14;
}  // namespace blob_header_at

// Page-list locator of a large BLOB, kBlobLocatorSize bytes, little-endian:
//   offset  size  field
//        0     4  page where the list of data pages starts
//        4     2  offset of the list in that page's data area
//        6     4  number of data pages
namespace blob_locator_at {
constexpr size_t kPageNo = 0;
constexpr size_t kOffset = 4;
constexpr size_t kPageCount = 6;
}  // namespace blob_locator_at

struct TORQBlobReference {
  int32_t PageNo = -1;
  int16_t Slot = -1;

  // Page 0 or -1 means the field holds no BLOB data.
  bool Empty() const { return PageNo == 0 || PageNo == -1; }
  bool operator==(const TORQBlobReference&) const = default;

  static TORQBlobReference Load(const uint8_t* p);
  void Store(uint8_t* p) const;
};

struct TORQBlobHeader {
  int16_t Id = 0;  // small BLOBs only
  int32_t BlockCount = 0;
  int64_t StoredSize = 0;
  int64_t UncompressedSize = 0;

  static TORQBlobHeader Load(const uint8_t* p);
  void Store(uint8_t* p) const;
};

struct TORQBlobLocator {
  int32_t PageNo = -1;
  uint16_t Offset = 0;  // in that page's data area
  int32_t PageCount = 0;

  static TORQBlobLocator Load(const uint8_t* p);
  void Store(uint8_t* p) const;
};

}  // namespace duz
