/*
 * Checks whether one stored BLOB value agrees with its header and returns the problem as text, or
 * an empty string when none is found. An uncompressed value needs only a size match. A compressed
 * one is walked header by header. If it is small enough and not PPM, it is then decoded in full,
 * and a decoding error becomes the message.
 */
#include "sqlengine/table/table_checker_blob.h"

#include <exception>

#include "platform/error.h"
#include "sqlengine/storage/blob/compressed_blob_stream.h"
#include "sqlengine/storage/buffer_compression.h"

namespace duz {

namespace {
// Values up to this size are decompressed to compare block checksums; larger
// ones only have their block headers walked.
constexpr int64_t kMaxDecodedBlob = 64 << 20;
}  // namespace

std::string StoredBlobProblem(uint8_t algorithm, int32_t blockCount, int64_t uncompressed, const std::string& stored) {
  if (algorithm == kCompressionNone) {
    if (blockCount != 0 || uncompressed != static_cast<int64_t>(stored.size()))
      return Format("holds %zu bytes but its header gives %lld bytes in %d blocks", stored.size(),
                    static_cast<long long>(uncompressed), blockCount);
    return {};
  }
  int64_t at = 0, total = 0, blocks = 0;
  const int64_t size = static_cast<int64_t>(stored.size());
  // The walk stops at a header that does not chain to the next or would run past the end, and
  // after at most blockCount + 1 headers, so damaged sizes cannot make it loop. Example: two
  // blocks of 100 and 50 compressed bytes must fill exactly 150 bytes plus two header sizes.
  while (at < size && blocks <= blockCount && at + static_cast<int64_t>(kBlockHeaderSize) <= size) {
    const TORQCompressedBlockHeader h =
        TORQCompressedBlockHeader::Load(reinterpret_cast<const uint8_t*>(stored.data()) + at);
    if (h.CompressedSize < 0 || h.UncompressedSize < 0 ||
        h.NextDistance != static_cast<int64_t>(h.CompressedSize) + static_cast<int64_t>(kBlockHeaderSize))
      break;
    at += h.NextDistance;
    total += h.UncompressedSize;
    ++blocks;
  }
  // All three totals must match at once: a walk cut short leaves at below size.
  if (at != size || blocks != blockCount || total != uncompressed)
    return Format("its %zu stored bytes do not form %d compressed blocks of %lld bytes", stored.size(), blockCount,
                  static_cast<long long>(uncompressed));
  if (uncompressed > kMaxDecodedBlob || algorithm == kCompressionPpm) return {};
  TORQBlobValue value;
  value.BlockCount = blockCount;
  value.UncompressedSize = uncompressed;
  value.Stored = stored;
  try {
    DecodeBlobValue(algorithm, value);
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

}  // namespace duz
