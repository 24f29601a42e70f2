/*
 * Reads and writes an in-memory byte buffer at a movable position, advancing the position by the
 * bytes moved.
 */
#include "sqlengine/sql/value/byte_stream.h"

#include <algorithm>
#include <cstring>

namespace duz {

int64_t TORQMemoryByteStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || position_ < 0 || position_ >= Size()) return 0;
  // A read near the end is cut short: 10 bytes asked at position 95 of 100 gives 5.
  int64_t n = std::min(count, Size() - position_);
  std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TORQMemoryByteStream::Write(const void* buffer, int64_t count) {
  if (count <= 0 || position_ < 0) return 0;
  size_t end = static_cast<size_t>(position_ + count);
  // A write past the end grows the buffer, zero-filling any gap left by an earlier Seek.
  if (end > bytes_.size()) bytes_.resize(end);
  std::memcpy(bytes_.data() + position_, buffer, static_cast<size_t>(count));
  position_ += count;
  return count;
}

}  // namespace duz
