// The blocks at the start of a database file: main header, crypto block,
// lock block and next-object-id word, and the search for a database image
// stored after other data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace duz {

constexpr char kDatabaseSignature[] = "ORQSTONEDATABASE";  // 16 chars, stored without terminator
constexpr size_t kSignatureSize = 16;
constexpr uint16_t kMainHeaderSize = 76;
constexpr uint16_t kCryptoBlockSize = 280;
constexpr uint16_t kLockBlockSize = 20;
constexpr uint32_t kNextObjectIdSize = 4;
// File layout from the base offset: main header at 0, crypto block at 76,
// lock block at 356, next-object-id word (i32) at 376, page 0 at 380.
constexpr uint32_t kPagesOffset = kMainHeaderSize + kCryptoBlockSize + kLockBlockSize + kNextObjectIdSize;
static_assert(kPagesOffset == 380);
constexpr double kFormatVersion = 7.61;
// Files older than this, or left mid-commit, need repair.
constexpr double kMinSoundFormatVersion = 2.99;

constexpr uint8_t kStateCommitting = 1;
constexpr uint8_t kStateConsistent = 2;

// Lock targets, relative to the base offset.
constexpr uint32_t kTablesLockByte = 359;
constexpr uint32_t kFileLockByte = 360;
constexpr uint32_t kNextObjectIdByte = 376;

// Main header, kMainHeaderSize bytes, little-endian:
//   offset  size  field
//        0    16  signature kDatabaseSignature, no terminator
//       16     2  header size (kMainHeaderSize)
//       18     8  format version, 64-bit float
//       26     2  page size in bytes
//       28     2  pages per extent
//       30     4  total page count
//       34     4  highest page number in use, -1 while none is
//       38     4  commit counter
//       42     1  state: kStateConsistent, or kStateCommitting mid-commit
//       43     1  encrypted: non-zero when the file has a password
//       44    32  reserved, zero
namespace main_header_at {
constexpr size_t kSignature = 0;
constexpr size_t kHeaderSize = 16;
constexpr size_t kFormatVersion = 18;
constexpr size_t kPageSize = 26;
constexpr size_t kPagesPerExtent = 28;
constexpr size_t kTotalPageCount = 30;
constexpr size_t kHighestPageInUse = 34;
constexpr size_t kCommitCounter = 38;
constexpr size_t kState = 42;
constexpr size_t kEncrypted = 43;
}  // namespace main_header_at

// Crypto block, kCryptoBlockSize bytes, little-endian:
//   offset  size  field
//        0     2  block size (kCryptoBlockSize)
//        2     1  cipher id of the check block
//        3     1  reserved
//        4   256  check block: random bytes, stored encrypted with the password
//      260     4  page checksum of the check block before encryption
//      264    16  reserved
namespace crypto_block_at {
constexpr size_t kBlockSize = 0;
constexpr size_t kCipherId = 2;
constexpr size_t kCheckBlock = 4;
constexpr size_t kCheckSum = 260;
}  // namespace crypto_block_at

// Lock block, kLockBlockSize bytes: u16 block size at offset 0, then
// reserved zero bytes. Its bytes 3 and 4 are kTablesLockByte and
// kFileLockByte.
namespace lock_block_at {
constexpr size_t kBlockSize = 0;
}  // namespace lock_block_at

struct TORQMainHeader {
  std::string Signature = std::string(kDatabaseSignature, kSignatureSize);
  uint16_t HeaderSize = kMainHeaderSize;
  double FormatVersion = kFormatVersion;
  uint16_t PageSize = 4096;
  uint16_t PagesPerExtent = 8;
  int32_t TotalPageCount = 0;
  int32_t HighestPageInUse = -1;
  int32_t CommitCounter = 0;
  uint8_t State = kStateConsistent;
  uint8_t Encrypted = 0;

  bool IsEncrypted() const { return Encrypted != 0; }
  std::array<uint8_t, kMainHeaderSize> Encode() const;
  static TORQMainHeader Decode(const uint8_t* bytes);  // kMainHeaderSize bytes
};

struct TORQCryptoBlock {
  uint16_t BlockSize = kCryptoBlockSize;
  uint8_t CipherId = 0;
  std::array<uint8_t, 256> CheckBlock{};
  uint32_t CheckSum = 0;

  std::array<uint8_t, kCryptoBlockSize> Encode() const;
  static TORQCryptoBlock Decode(const uint8_t* bytes);  // kCryptoBlockSize bytes
};

std::array<uint8_t, kLockBlockSize> EncodeLockBlock();

// True when bytes (at least 18) hold the signature followed by a header-size
// field of 76.
bool IsDatabaseImageAt(const uint8_t* bytes, size_t available);

// Where the database image starts in a file of fileSize bytes. readAt(offset,
// buffer, count) returns the bytes it could read. Windows of 10,000 bytes are
// scanned, each overlapping the previous one by 17 bytes so that an 18-byte
// pattern crossing a window end is still seen. 0 when nothing is found.
uint64_t FindBaseOffset(uint64_t fileSize, const std::function<size_t(uint64_t, uint8_t*, size_t)>& readAt);

}  // namespace duz
