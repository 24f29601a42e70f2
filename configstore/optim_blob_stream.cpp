/*
 * Implements the BLOB stream that reads its content only when first needed. SetLazySource records
 * the descriptor position and codec flags. The first Read, Seek, Size or Data call runs Load,
 * which reads the 20-byte descriptor, then the stored bytes, and decodes them into data_. Write
 * and SetSize drop a pending source unread, so the file is never consulted afterwards. Assign
 * supplies content directly. position_ is shared by Read, Write and Seek and may point past the
 * end after a seek.
 */
#include "configstore/optim_blob_stream.h"

#include <algorithm>
#include <cstring>

#include "configstore/bytes.h"
#include "configstore/cove_db_file_io.h"
#include "configstore/cove_error.h"
#include "configstore/store_layout.h"

namespace duz::cove {

// modified_ is cleared because a freshly noted source matches the file, while Assign leaves the
// flag as it was.
void TOptimBlobStream::SetLazySource(TCoveDBFileIO* file, int64_t slotPos, bool encrypted, bool compressed) {
  data_.clear();
  position_ = 0;
  file_ = file;
  slotPos_ = slotPos;
  encrypted_ = encrypted;
  compressed_ = compressed;
  modified_ = false;
}

void TOptimBlobStream::Assign(std::vector<uint8_t> content) {
  data_ = std::move(content);
  position_ = 0;
  file_ = nullptr;
}

void TOptimBlobStream::Load() {
  if (!file_) return;
  TCoveDBFileIO* file = file_;
  file_ = nullptr;  // a failed load leaves an empty stream, not a retry loop
  data_.clear();
  uint8_t desc[kBlobDescriptorSize];
  StoreLock lock(*file);
  file->ReadData(slotPos_, desc, sizeof desc);
  int32_t areaPos = GetI32(desc + kBlobPos);
  int32_t stored = GetI32(desc + kBlobStoredSize);
  if (stored == 0) return;  // empty, whatever the area says
  // The area must lie inside the data already in the file: areaPos 1000 with stored 200 fails
  // against a DataEnd of 1100.
  if (stored < 0 || areaPos < 0 || int64_t(areaPos) + stored > file->DataEnd()) DatabaseError("Stream read error");
  Bytes raw(static_cast<size_t>(stored));
  file->ReadData(areaPos, raw.data(), raw.size());
  data_ = file->DecodeBlob(raw, encrypted_, compressed_);
}

size_t TOptimBlobStream::Read(void* buffer, size_t count) {
  Load();
  if (position_ >= int64_t(data_.size())) return 0;
  size_t n = std::min<size_t>(count, data_.size() - size_t(position_));
  std::memcpy(buffer, data_.data() + position_, n);
  position_ += int64_t(n);
  return n;
}

void TOptimBlobStream::Write(const void* buffer, size_t count) {
  if (file_) {  // new content replaces what the file held, unread
    file_ = nullptr;
    data_.clear();
  }
  if (count == 0) return;
  // Writing past the end grows data_ and zero-fills any gap, so after Seek to 10 on an empty
  // stream a 3-byte write leaves size 13 with bytes 0 to 9 zero.
  size_t end = size_t(position_) + count;
  if (end > data_.size()) data_.resize(end);
  std::memcpy(data_.data() + position_, buffer, count);
  position_ = int64_t(end);
  modified_ = true;
}

int64_t TOptimBlobStream::Seek(int64_t offset, Origin origin) {
  Load();
  int64_t base = origin == Origin::Begin ? 0 : origin == Origin::Current ? position_ : int64_t(data_.size());
  // A negative result clamps to 0, but a position past the end is kept; a following Read then
  // returns 0 and a Write extends the content.
  position_ = std::max<int64_t>(0, base + offset);
  return position_;
}

int64_t TOptimBlobStream::Size() {
  Load();
  return int64_t(data_.size());
}

void TOptimBlobStream::SetSize(int64_t size) {
  if (file_) {
    file_ = nullptr;
    data_.clear();
  }
  data_.resize(size_t(std::max<int64_t>(0, size)));
  // Shrinking pulls the position back to the new end so later reads and writes start inside the
  // content.
  position_ = std::min<int64_t>(position_, int64_t(data_.size()));
  modified_ = true;
}

const std::vector<uint8_t>& TOptimBlobStream::Data() {
  Load();
  return data_;
}

}  // namespace duz::cove
