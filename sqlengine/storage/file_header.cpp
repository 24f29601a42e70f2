/*
 * Converts the main header and crypto block to and from their fixed little-endian byte layouts,
 * builds the lock block, and finds where a database image begins inside a larger file. Encode
 * starts from a zeroed array, so reserved bytes stay zero. Decode reads each field back from the
 * same offset and checks nothing, which leaves validation to IsDatabaseImageAt.
 */
#include "sqlengine/storage/file_header.h"

#include <cstring>
#include <vector>

#include "platform/byte_order.h"

namespace duz {

std::array<uint8_t, kMainHeaderSize> TORQMainHeader::Encode() const {
  std::array<uint8_t, kMainHeaderSize> b{};
  // A signature shorter than kSignatureSize is zero-padded by the zeroed array, and a longer one
  // is cut to 16 bytes.
  std::memcpy(&b[main_header_at::kSignature], Signature.data(), std::min(Signature.size(), kSignatureSize));
  le::PutU16(&b[main_header_at::kHeaderSize], HeaderSize);
  le::PutF64(&b[main_header_at::kFormatVersion], FormatVersion);
  le::PutU16(&b[main_header_at::kPageSize], PageSize);
  le::PutU16(&b[main_header_at::kPagesPerExtent], PagesPerExtent);
  le::PutI32(&b[main_header_at::kTotalPageCount], TotalPageCount);
  le::PutI32(&b[main_header_at::kHighestPageInUse], HighestPageInUse);
  le::PutI32(&b[main_header_at::kCommitCounter], CommitCounter);
  b[main_header_at::kState] = State;
  b[main_header_at::kEncrypted] = Encrypted;
  return b;
}

TORQMainHeader TORQMainHeader::Decode(const uint8_t* p) {
  TORQMainHeader h;
  // The 16 bytes are taken as they stand, zero bytes included.
  h.Signature.assign(reinterpret_cast<const char*>(p + main_header_at::kSignature), kSignatureSize);
  h.HeaderSize = le::GetU16(p + main_header_at::kHeaderSize);
  h.FormatVersion = le::GetF64(p + main_header_at::kFormatVersion);
  h.PageSize = le::GetU16(p + main_header_at::kPageSize);
  h.PagesPerExtent = le::GetU16(p + main_header_at::kPagesPerExtent);
  h.TotalPageCount = le::GetI32(p + main_header_at::kTotalPageCount);
  h.HighestPageInUse = le::GetI32(p + main_header_at::kHighestPageInUse);
  h.CommitCounter = le::GetI32(p + main_header_at::kCommitCounter);
  h.State = p[main_header_at::kState];
  h.Encrypted = p[main_header_at::kEncrypted];
  return h;
}

std::array<uint8_t, kCryptoBlockSize> TORQCryptoBlock::Encode() const {
  std::array<uint8_t, kCryptoBlockSize> b{};
  le::PutU16(&b[crypto_block_at::kBlockSize], BlockSize);
  b[crypto_block_at::kCipherId] = CipherId;
  std::memcpy(&b[crypto_block_at::kCheckBlock], CheckBlock.data(), CheckBlock.size());
  le::PutU32(&b[crypto_block_at::kCheckSum], CheckSum);
  return b;
}

TORQCryptoBlock TORQCryptoBlock::Decode(const uint8_t* p) {
  TORQCryptoBlock c;
  c.BlockSize = le::GetU16(p + crypto_block_at::kBlockSize);
  c.CipherId = p[crypto_block_at::kCipherId];
  std::memcpy(c.CheckBlock.data(), p + crypto_block_at::kCheckBlock, c.CheckBlock.size());
  c.CheckSum = le::GetU32(p + crypto_block_at::kCheckSum);
  return c;
}

// Only the size word is set, and every other byte stays zero, the two lock bytes included.
std::array<uint8_t, kLockBlockSize> EncodeLockBlock() {
  std::array<uint8_t, kLockBlockSize> b{};
  le::PutU16(&b[lock_block_at::kBlockSize], kLockBlockSize);
  return b;
}

// The length test comes first, so the header-size word at offset 16 is read only when all 18 bytes
// are present.
bool IsDatabaseImageAt(const uint8_t* bytes, size_t available) {
  return available >= kSignatureSize + 2 && std::memcmp(bytes, kDatabaseSignature, kSignatureSize) == 0 &&
         le::GetU16(bytes + main_header_at::kHeaderSize) == kMainHeaderSize;
}

uint64_t FindBaseOffset(uint64_t fileSize, const std::function<size_t(uint64_t, uint8_t*, size_t)>& readAt) {
  constexpr size_t kPattern = kSignatureSize + 2;
  constexpr size_t kWindow = 10000;
  constexpr size_t kOverlap = kPattern - 1;
  uint8_t first[92];
  // Offset 0 is tried on its own before any window is scanned.
  size_t got = readAt(0, first, sizeof first);
  if (IsDatabaseImageAt(first, got)) return 0;
  std::vector<uint8_t> window(kWindow);
  // Each window advances by 9983 bytes. A signature starting at byte 9990 of the first window runs
  // past byte 10000, but the next window starts at 9983 and sees it whole at index 7.
  for (uint64_t start = 0; start < fileSize; start += kWindow - kOverlap) {
    size_t n = readAt(start, window.data(), kWindow);
    for (size_t i = 0; i + kPattern <= n; ++i)
      if (window[i] == 'O' && IsDatabaseImageAt(&window[i], n - i)) return start + i;
    // A short read means the end of the file was reached, so no later window exists.
    if (n < kWindow) break;
  }
  return 0;
}

}  // namespace duz
