// Little-endian reads and writes of the metadata blocks. Every read of a
// fixed number of bytes names its own engine error number, raised with
// "Unexpected end of metadata stream" when the stream ends early.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sqlengine/sql/value/byte_stream.h"

namespace duz {

class TORQMetaWriter {
 public:
  explicit TORQMetaWriter(TORQByteStream& s) : s_(s) {}
  void U8(uint8_t v) { Raw(&v, 1); }
  void I32(int32_t v) { Raw(&v, 4); }
  void I64(int64_t v) { Raw(&v, 8); }
  // One length byte, then the characters (at most 255).
  void ShortText(std::string_view text);
  void Raw(const void* p, int64_t n);
  TORQByteStream& Stream() { return s_; }

 private:
  TORQByteStream& s_;
};

class TORQMetaReader {
 public:
  explicit TORQMetaReader(TORQByteStream& s) : s_(s) {}
  uint8_t U8(int error);
  int32_t I32(int error);
  int64_t I64(int error);
  std::string ShortText(int error);
  void Raw(void* p, int64_t n, int error);
  TORQByteStream& Stream() { return s_; }

 private:
  TORQByteStream& s_;
};

// Names of metadata objects hold at most 255 characters.
std::string CutName(std::string_view name);

}  // namespace duz
