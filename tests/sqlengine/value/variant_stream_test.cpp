// The streamed form of a value: byte layout, round trip of every type, and
// the stream errors with the number of each read and write.
#include <gtest/gtest.h>

#include <cstring>

#include "sqlengine/sql/value/byte_stream.h"
#include "sqlengine/sql/value/orq_variant.h"
#include "value_builders.h"

namespace duz {
namespace {

using namespace duz::testing;

// Saves one value into a fresh memory stream and returns every written byte as hex text, so each
// layout check compares the whole encoding at once.
std::string Saved(const TORQVariant& v) {
  TORQMemoryByteStream s;
  v.SaveToStream(s);
  return Hex(s.Bytes().data(), static_cast<int32_t>(s.Bytes().size()));
}

TEST(VariantStream, ByteLayout) {
  // These cases show the layout: one type byte, then one null-flag byte (00 for present, FF for
  // null), then a 4-byte little-endian data size, then the data. 258 is 0x0102, so its data bytes
  // come out as 02 01 00 00.
  EXPECT_EQ(Saved(I32(258)), "07 00 04 00 00 00 02 01 00 00");
  // The text size counts the terminating zero byte, so "ab" is stored as the 3 bytes 61 62 00.
  EXPECT_EQ(Saved(Str("ab")), "03 00 03 00 00 00 61 62 00");
  // A null stops after its type and flag bytes, with no size and no data after them.
  EXPECT_EQ(Saved(Null(bftVarchar)), "03 FF");
  EXPECT_EQ(Saved(TORQVariant()), "00 FF");
  EXPECT_EQ(Saved(Bool(true)), "15 00 02 00 00 00 FF FF");
  // Even after its buffer was filled, a value made null by SetNull streams as the same two bytes
  // as any other null of its type.
  TORQVariant nullWithBuffer = I32(9);
  nullWithBuffer.SetNull();
  EXPECT_EQ(Saved(nullWithBuffer), "07 FF");
}

TEST(VariantStream, RoundTripOfEveryType) {
  TORQVariant values[] = {
      Str("abc", bftChar), Wide(u"w\u00e9"), Str("text"), Str(""),
      Int(bftSignedInt8, -5), Int(bftSignedInt16, -300), I32(-70000), Int(bftSignedInt64, -5000000000LL),
      Int(bftUnsignedInt8, 250), Int(bftUnsignedInt16, 65000), Int(bftUnsignedInt32, 4000000000u),
      Sgl(1.25f), Dbl(-2.75), Ext(1.0L / 3), Date(2026, 12, 9), Time(22, 30, 1), Stamp(2026, 12, 9, 1, 2, 3),
      Bytes(std::string("\0\1\2", 3), bftBlob), Bytes("memo", bftClob), Bytes("w\0", bftWideClob), Bool(false),
      Cur(12.3456), Bytes("\x7F\x80", bftBytes), Bytes("", bftVarBytes), Null(bftDate), Null(bftBlob)};
  TORQMemoryByteStream s;
  // The values are written back to back into one stream, so each later load must consume exactly
  // the bytes its save wrote.
  for (const TORQVariant& v : values) v.SaveToStream(s);
  s.Seek(0);
  for (const TORQVariant& v : values) {
    TORQVariant back = I32(77);  // loading resets what was there
    back.LoadFromStream(s);
    SCOPED_TRACE(BaseTypeName(v.Type()));
    // The unary plus turns each type enumerator into an integer, so a failure prints numbers.
    EXPECT_EQ(+back.Type(), +v.Type());
    EXPECT_EQ(back.IsNull(), v.IsNull());
    // A loaded null reports size 0 whatever buffer the saved value held.
    EXPECT_EQ(back.Size(), v.IsNull() ? 0 : v.Size());
    if (!v.IsNull()) {
      EXPECT_EQ(Hex(back), Hex(v));
    }
  }
  // Ending exactly at the stream size shows that no load read too little or too far.
  EXPECT_EQ(s.Position(), s.Size());
}

// A stream that accepts only `room` bytes of writes.
class ShortStream : public TORQByteStream {
 public:
  explicit ShortStream(int64_t room) : room_(room) {}
  // Reads always return 0 bytes; this stream serves only the write-failure cases.
  int64_t Read(void*, int64_t) override { return 0; }
  // Accepts the smaller of count and the remaining room and advances by that much. With room 4 the
  // type and flag bytes fit, and the 4-byte size block then gets only 2 bytes, a short write.
  int64_t Write(const void*, int64_t count) override {
    int64_t n = count < room_ ? count : room_;
    room_ -= n;
    position_ += n;
    return n;
  }
  int64_t Position() const override { return position_; }
  // Size equals the bytes accepted so far, and the error text reports it as Stream size.
  int64_t Size() const override { return position_; }

 private:
  int64_t room_, position_ = 0;
};

TEST(VariantStream, WriteErrorsCarryTheNumberOfEachStep) {
  struct Row {
    int64_t Room;
    const char* Message;
  } rows[] = {
      {0, "Cannot write to stream. Position = 0, Stream size = 0, Block size = 1, Bytes Write = 0 - Native error: 10179"},
      {1, "Cannot write to stream. Position = 1, Stream size = 1, Block size = 1, Bytes Write = 0 - Native error: 10180"},
      {4, "Cannot write to stream. Position = 2, Stream size = 4, Block size = 4, Bytes Write = 2 - Native error: 10181"},
      {8, "Cannot write to stream. Position = 6, Stream size = 8, Block size = 4, Bytes Write = 2 - Native error: 10182"},
  };
  // Each room stops the save at a different step: 0 at the type byte, 1 at the null flag, 4 inside
  // the size and 8 inside the data. Position is where the failing block began, and each step has
  // its own native error number.
  for (const Row& r : rows) {
    ShortStream s(r.Room);
    EXPECT_EQ(ErrorOf([&] { I32(1).SaveToStream(s); }), r.Message);
  }
}

TEST(VariantStream, ReadErrorsCarryTheNumberOfEachStep) {
  // A present 32-bit integer 42 (0x2A): type 07, flag 00, size 4, then four data bytes.
  const std::vector<uint8_t> full = {0x07, 0x00, 0x04, 0x00, 0x00, 0x00, 0x2A, 0x00, 0x00, 0x00};
  struct Row {
    size_t Length;
    const char* Message;
  } rows[] = {
      {0, "Cannot read from stream. Position = 0, Stream size = 0, Block size = 1, Bytes Read = 0 - Native error: 10183"},
      {1, "Cannot read from stream. Position = 1, Stream size = 1, Block size = 1, Bytes Read = 0 - Native error: 10184"},
      {4, "Cannot read from stream. Position = 2, Stream size = 4, Block size = 4, Bytes Read = 2 - Native error: 10185"},
      {8, "Cannot read from stream. Position = 6, Stream size = 8, Block size = 4, Bytes Read = 0 - Native error: 10186"},
  };
  // Cutting the bytes to 0, 1, 4 and 8 makes the type, flag, size and data reads fail in turn. At
  // 8 bytes the data block reports 0 bytes read, even though 2 bytes remain.
  for (const Row& r : rows) {
    TORQMemoryByteStream s(std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(r.Length)));
    TORQVariant v = Str("old");
    EXPECT_EQ(ErrorOf([&] { v.LoadFromStream(s); }), r.Message);
    // A failed load leaves the variant null rather than still holding "old".
    EXPECT_TRUE(v.IsNull());
  }
  TORQMemoryByteStream whole(full);
  TORQVariant v;
  v.LoadFromStream(whole);
  EXPECT_EQ(v.AsInt32(), 42);
}

TEST(VariantStream, DamagedContentIsRefused) {
  struct Row {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Message;
  } rows[] = {
      {"huge size", {0x03, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0x61},
       "Cannot read from stream. Position = 6, Stream size = 7, Block size = 2147483647, Bytes Read = 0 - Native "
       "error: 10186"},
      {"negative size", {0x03, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},
       "Cannot read from stream. Position = 6, Stream size = 6, Block size = -1, Bytes Read = 0 - Native error: 10186"},
      {"integer of two bytes", {0x07, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x02},
       "Invalid stream size = 2. Should be = 4 - Native error: 10186"},
      {"unknown type", {0x63, 0x00, 0x00, 0x00, 0x00, 0x00},
       "Unknown DataType: 'Unknown' - Native error: 30289"},
      {"value without a type", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
       "Unknown DataType: 'Unknown' - Native error: 30289"},
  };
  // A declared size larger than what remains, or a negative one, fails as a data read at position
  // 6 with 0 bytes read. A 2-byte integer fails the size check for its type. A type byte naming no
  // type, including 00 with a present flag, gives the unknown-type error.
  for (const Row& r : rows) {
    TORQMemoryByteStream s(r.Bytes);
    TORQVariant v;
    EXPECT_EQ(ErrorOf([&] { v.LoadFromStream(s); }), r.Message) << r.Name;
  }
}

}  // namespace
}  // namespace duz
