// The minimal stream a value is saved to and loaded from (the table metadata
// serialises default values and range bounds through it). Reads and writes
// report how many bytes they moved; the caller turns a short count into its
// own error.
#pragma once

#include <cstdint>
#include <vector>

namespace duz {

class TORQByteStream {
 public:
  virtual ~TORQByteStream() = default;
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Position() const = 0;
  virtual int64_t Size() const = 0;
};

// Bytes in memory with a position; writes past the end grow it.
class TORQMemoryByteStream : public TORQByteStream {
 public:
  TORQMemoryByteStream() = default;
  explicit TORQMemoryByteStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Position() const override { return position_; }
  int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
  void Seek(int64_t position) { position_ = position; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  int64_t position_ = 0;
};

}  // namespace duz
