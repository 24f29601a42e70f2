// Byte streams of the framework (the class library's TStream): BLOB fields are
// read and written through them, and engines keep BLOB content in memory
// streams.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace duz {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;

  // Reads/writes up to count bytes at the position and advances it; returns
  // the number of bytes moved.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // New position (never below 0).
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual void SetSize(int64_t size) = 0;
  virtual int64_t Size();
  // Hands written content on to where the stream keeps it (BLOB streams);
  // nothing for plain streams.
  virtual void Flush() {}

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  // Exactly count bytes or EStreamError ("Stream read error" / "Stream write error").
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // From the position to the end.
  std::string ReadRest();
  // The whole content, the position left at the end.
  std::string ReadAll();
  // Replaces the whole content.
  void WriteAll(std::string_view bytes);
  // Copies count bytes (0: everything from the position of source) to this
  // stream; returns the number copied.
  int64_t CopyFrom(TStream& source, int64_t count);
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string content) : data_(std::move(content)) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }

  const std::string& Data() const { return data_; }
  std::string& Data() { return data_; }
  void Clear() {
    data_.clear();
    position_ = 0;
  }

 private:
  std::string data_;
  int64_t position_ = 0;
};

}  // namespace duz
