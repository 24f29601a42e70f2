/*
 * Gives byte streams their shared helpers, all built on the virtual primitives Read, Write, Seek
 * and SetSize. Implements TMemoryStream over a std::string, with a position that may lie past the
 * end of the data.
 */
#include "dataset/stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dataset/db_consts.h"
#include "dataset/stream_error.h"

namespace duz {

// Saves the position, seeks to the end to learn the size, then seeks back, so the caller's
// position is unchanged.
int64_t TStream::Size() {
  const int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  const int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count != 0 && Read(buffer, count) != count) throw EStreamError(dbmsg::kStreamRead);
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EStreamError(dbmsg::kStreamWrite);
}

std::string TStream::ReadRest() {
  std::string out;
  char chunk[8192];
  while (true) {
    const int64_t n = Read(chunk, sizeof chunk);
    if (n <= 0) break;
    out.append(chunk, static_cast<size_t>(n));
  }
  return out;
}

std::string TStream::ReadAll() {
  SetPosition(0);
  return ReadRest();
}

void TStream::WriteAll(std::string_view bytes) {
  // Truncating to zero keeps old bytes beyond the new content from surviving.
  SetPosition(0);
  SetSize(0);
  WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    const std::string rest = source.ReadRest();
    WriteBuffer(rest.data(), static_cast<int64_t>(rest.size()));
    return static_cast<int64_t>(rest.size());
  }
  // Copies through a buffer of at most 65536 bytes. For count 100000 that is one pass of 65536
  // bytes and one of 34464, and a source that runs short raises EStreamError.
  std::vector<char> buf(static_cast<size_t>(std::min<int64_t>(count, 65536)));
  int64_t done = 0;
  while (done < count) {
    const int64_t n = std::min<int64_t>(count - done, static_cast<int64_t>(buf.size()));
    source.ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    done += n;
  }
  return done;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  const int64_t size = Size();
  // A position past the end, which Seek allows, reads nothing.
  if (count <= 0 || position_ >= size) return 0;
  const int64_t n = std::min(count, size - position_);
  std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const auto end = static_cast<size_t>(position_ + count);
  // Writing past the end grows the string and fills the gap with zero bytes. For example, size 4
  // with position 10 and 2 bytes written gives size 12.
  if (end > data_.size()) data_.resize(end);
  std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
  position_ += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = position_;
  if (origin == TSeekOrigin::soEnd) base = Size();
  position_ = std::max<int64_t>(0, base + offset);
  return position_;
}

void TMemoryStream::SetSize(int64_t size) {
  data_.resize(static_cast<size_t>(std::max<int64_t>(0, size)));
  // Shrinking pulls the position back to the new end.
  position_ = std::min(position_, Size());
}

}  // namespace duz
