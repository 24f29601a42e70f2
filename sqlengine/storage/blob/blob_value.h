// The bytes of one BLOB value as stored, and the cursor-side cache entry.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace duz {

struct TORQBlobValue {
  int32_t BlockCount = 0;
  int64_t UncompressedSize = 0;
  std::string Stored;  // the compressed stream, or the bytes as they are

  // A value kept as it is, without compression.
  static TORQBlobValue Uncompressed(std::string bytes) {
    TORQBlobValue v;
    v.UncompressedSize = static_cast<int64_t>(bytes.size());
    v.Stored = std::move(bytes);
    return v;
  }
};

struct TORQBlobCacheEntry {
  TORQBlobValue Value;
  bool Modified = false;
  // What a memory record holds in the 4 bytes after the reference; 0 = none.
  uint32_t Handle = 0;
};

}  // namespace duz
