// The streamed form of a value: type, null flag, and for a non-NULL value its
// size and bytes.
#include "platform/error.h"
#include "sqlengine/orq_exception.h"
#include "sqlengine/sql/value/byte_stream.h"
#include "sqlengine/sql/value/orq_variant.h"

namespace duz {
namespace {

// Writes n bytes and raises error number when the stream takes fewer. The message reports the
// position from before the write.
void WriteExactly(TORQByteStream& s, const void* p, int32_t n, int number) {
  int64_t position = s.Position();
  int64_t written = s.Write(p, n);
  if (written != n)
    throw EORQException(Format("Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d",
                               static_cast<int>(position), static_cast<int>(s.Size()), n, static_cast<int>(written)),
                        number, true);
}

[[noreturn]] void ReadFailed(const TORQByteStream& s, int64_t position, int32_t n, int64_t got, int number) {
  throw EORQException(Format("Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                             static_cast<int>(position), static_cast<int>(s.Size()), n, static_cast<int>(got)),
                      number, true);
}

// Reads exactly n bytes; a short read raises with the position from before the read.
void ReadExactly(TORQByteStream& s, void* p, int32_t n, int number) {
  int64_t position = s.Position();
  int64_t got = s.Read(p, n);
  if (got != n) ReadFailed(s, position, n, got, number);
}

}  // namespace

// A NULL value writes only the two leading bytes, so neither its size nor any buffer it keeps is
// saved.
void TORQVariant::SaveToStream(TORQByteStream& stream) const {
  uint8_t null = IsNull() ? 255 : 0;
  WriteExactly(stream, &type_, 1, 10179);
  WriteExactly(stream, &null, 1, 10180);
  if (null) return;
  uint8_t size[4];
  // The size goes out little-endian, byte by byte, whatever the host order: 300 is written 2C 01
  // 00 00.
  for (int i = 0; i < 4; ++i) size[i] = static_cast<uint8_t>(static_cast<uint32_t>(size_) >> (8 * i));
  WriteExactly(stream, size, 4, 10181);
  WriteExactly(stream, data_, size_, 10182);
}

void TORQVariant::LoadFromStream(TORQByteStream& stream) {
  // Clearing first means a failure on the header bytes leaves a NULL with no type.
  Clear();
  uint8_t type = 0, null = 0, sizeBytes[4];
  ReadExactly(stream, &type, 1, 10183);
  ReadExactly(stream, &null, 1, 10184);
  // bftUnknown passes this check and is rejected below only when data follows it.
  if (type != bftUnknown && !IsValidBaseType(type))
    throw EORQException(Format("Unknown DataType: '%s'", BaseTypeName(type)), 30289, true);
  type_ = type;
  // Any non-zero null byte reads as NULL, not only 255.
  if (null) return;
  ReadExactly(stream, sizeBytes, 4, 10185);
  auto size = static_cast<int32_t>(sizeBytes[0] | (sizeBytes[1] << 8) | (sizeBytes[2] << 16) |
                                   (static_cast<uint32_t>(sizeBytes[3]) << 24));
  int64_t position = stream.Position();
  // Check the size before allocating: a damaged size must not allocate
  // gigabytes, and a fixed-size type must have exactly its size.
  if (size < 0 || size > stream.Size() - position) ReadFailed(stream, position, size, 0, 10186);
  if (type == bftUnknown) throw EORQException(Format("Unknown DataType: '%s'", BaseTypeName(type)), 30289, true);
  int fixed = FixedBaseTypeSize(type);
  if (fixed != 0 && size != fixed)
    throw EORQException(Format("Invalid stream size = %d. Should be = %d", size, fixed), 10186, true);
  // Allocate marks the value non-NULL before its data has been read.
  uint8_t* p = Allocate(size);
  try {
    ReadExactly(stream, p, size, 10186);
  } catch (...) {
    // On a short read the partly filled buffer is freed, and the value is left a NULL of the
    // loaded type before the error goes on.
    Clear(type);
    throw;
  }
}

}  // namespace duz
