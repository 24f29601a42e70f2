/*
 * Holds the whole decoded BLOB content of one field in a string. The constructor loads the content
 * from the cursor, unless the stream is write-only. Read, Write, Seek and SetSize work on that
 * copy. Flush hands the full copy back to the cursor, which encodes it into the record buffer. The
 * cursor keeps the stream in its list until the destructor unregisters it, or until the cursor
 * detaches it, after which every call except Flush raises.
 */
#include "sqlengine/session/local_blob_stream.h"

#include <algorithm>
#include <cstring>

#include "sqlengine/session/local_cursor.h"
#include "sqlengine/session/session_errors.h"
#include "sqlengine/orq_raise.h"

namespace duz {

TORQLocalBLOBStream::TORQLocalBLOBStream(TORQLocalCursor& cursor, uint8_t* buffer, int field, int tableField,
                                         TBlobStreamMode mode)
    : cursor_(&cursor), buffer_(buffer), field_(field), tableField_(tableField), mode_(mode) {
  // Opened for writing only, the field starts empty.
  if (mode_ == bmWrite)
    modified_ = true;
  else
    data_ = cursor.BlobContent(buffer, tableField);
}

TORQLocalBLOBStream::~TORQLocalBLOBStream() {
  if (!cursor_) return;
  // Errors from the final Flush are swallowed so that destruction never throws; the stream then
  // leaves the cursor's list.
  try {
    Flush();
  } catch (...) {
  }
  if (cursor_) cursor_->CloseBlobStream(this);
}

void TORQLocalBLOBStream::Detach() { cursor_ = nullptr; }

void TORQLocalBLOBStream::CheckAttached() const {
  if (!cursor_) RaiseORQ(kErrPointerNil, "Pointer is nil");
}

void TORQLocalBLOBStream::CheckWritable() const {
  CheckAttached();
  if (mode_ == bmRead) RaiseORQ(kErrReadOnlyStream, "Cannot write to read only stream");
}

int64_t TORQLocalBLOBStream::Read(void* buffer, int64_t count) {
  CheckAttached();
  // The count is clamped to what lies after the position, and a position past the end reads
  // nothing. For example, size 10, position 8 and count 5 give n = 2.
  const int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, Size() - position_));
  if (n > 0) std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TORQLocalBLOBStream::Write(const void* buffer, int64_t count) {
  CheckWritable();
  if (count <= 0) return 0;
  // Writing past the end grows the content with zero bytes, so a Seek beyond Size followed by a
  // Write leaves a zero-filled gap.
  if (position_ + count > Size()) data_.resize(static_cast<size_t>(position_ + count), '\0');
  std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
  position_ += count;
  modified_ = true;
  return count;
}

int64_t TORQLocalBLOBStream::Seek(int64_t offset, TSeekOrigin origin) {
  CheckAttached();
  int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? position_ : Size();
  // A negative result clamps to 0, while positions beyond the end are kept for a later Write.
  position_ = std::max<int64_t>(0, base + offset);
  return position_;
}

void TORQLocalBLOBStream::SetSize(int64_t size) {
  CheckWritable();
  data_.resize(static_cast<size_t>(std::max<int64_t>(0, size)), '\0');
  // When the content shrinks below the position, the position is pulled back to the new end.
  if (position_ > Size()) position_ = Size();
  modified_ = true;
}

void TORQLocalBLOBStream::Flush() {
  // Does nothing after Detach, when nothing was changed, or in read mode. Otherwise the whole
  // content replaces the field's value each time.
  if (!cursor_ || !modified_ || mode_ == bmRead) return;
  cursor_->SetBlobContent(buffer_, tableField_, data_);
}

}  // namespace duz
