// A stream over one BLOB field of a cursor's record buffer: reading starts
// from the field's content (decompressed); what is written goes back into
// the buffer on Flush and when the stream closes, and is stored with the
// record when it is posted. A stream opened for reading refuses writes and
// size changes ("Cannot write to read only stream").
#pragma once

#include <cstdint>
#include <string>

#include "dataset/blob_stream.h"
#include "dataset/stream.h"

namespace duz {

class TORQLocalCursor;

class TORQLocalBLOBStream : public TStream {
 public:
  TORQLocalBLOBStream(TORQLocalCursor& cursor, uint8_t* buffer, int field, int tableField, TBlobStreamMode mode);
  ~TORQLocalBLOBStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  void Flush() override;

  int Field() const { return field_; }  // visible field number
  TBlobStreamMode Mode() const { return mode_; }
  bool Modified() const { return modified_; }
  // The cursor let go of the stream (table closed, streams freed); any
  // further use raises "Pointer is nil".
  void Detach();

 private:
  void CheckWritable() const;
  void CheckAttached() const;

  TORQLocalCursor* cursor_;
  uint8_t* buffer_;
  int field_;
  int tableField_;
  TBlobStreamMode mode_;
  std::string data_;
  int64_t position_ = 0;
  bool modified_ = false;
};

}  // namespace duz
