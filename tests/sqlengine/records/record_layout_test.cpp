// Record layouts: offsets of memory and stored records, the null bitmap, the
// bytes of every base type, and record pages.
#include <gtest/gtest.h>

#include <cstring>

#include "sqlengine/orq_exception.h"
#include "sqlengine/sql/value/date_time.h"
#include "sqlengine/sql/value/extended_float.h"
#include "sqlengine/storage/records/record_layout.h"
#include "sqlengine/storage/records/record_page.h"

namespace duz {
namespace {

// Turns ints into bytes so expected records can mix char and hex literals.
std::vector<uint8_t> Bytes(std::initializer_list<int> b) {
  std::vector<uint8_t> v;
  for (int x : b) v.push_back(static_cast<uint8_t>(x));
  return v;
}

TEST(RecordLayout, OffsetsDifferOnlyForBlobFields) {
  // 9 fields -> a 2-byte bitmap; the BLOB takes 10 bytes in memory, 6 stored.
  TORQRecordLayout l({{bftSignedInt32, 0},
                      {bftVarchar, 5},
                      {bftBlob, 0},
                      {bftWideChar, 3},
                      {bftDouble, 0},
                      {bftBoolean, 0},
                      {bftDateTime, 0},
                      {bftExtended, 0},
                      {bftClob, 0}});
  EXPECT_EQ(l.BitmapSize(), 2);
  // Memory offsets: after the 2-byte bitmap, INT32 takes 4 bytes (to 6), VARCHAR(5) 6 (to 12),
  // BLOB 10 (to 22), WIDECHAR(3) 8 (to 30), DOUBLE 8 (to 38), BOOLEAN 2 (to 40), DATETIME 8 (to
  // 48), EXTENDED 10 (to 58) and CLOB 10 (to 68).
  const int32_t mem[] = {2, 6, 12, 22, 30, 38, 40, 48, 58};
  // Stored offsets match up to the BLOB, then trail by 4. After the CLOB they trail by 8, giving
  // 68 - 8 = 60.
  const int32_t stored[] = {2, 6, 12, 18, 26, 34, 36, 44, 54};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(l.MemoryOffset(i), mem[i]) << i;
    EXPECT_EQ(l.StoredOffset(i), stored[i]) << i;
  }
  EXPECT_EQ(l.MemorySize(), 68);
  EXPECT_EQ(l.StoredSize(), 60);
  try {
    // Index 9 is one past the last field, so it must throw rather than return an offset.
    l.MemoryOffset(9);
    FAIL();
  } catch (const EORQException& e) {
    EXPECT_NE(std::string(e.what()).find("Field #9 not found"), std::string::npos);
  }
}

TEST(RecordLayout, ConversionKeepsBitmapAndValuesAndDropsBlobTail) {
  // Three fields share a one-byte bitmap, and a new record has all three null bits set: 0x07.
  TORQRecordLayout l({{bftSignedInt16, 0}, {bftBlob, 0}, {bftVarchar, 3}});
  auto mem = l.NewMemoryRecord();
  EXPECT_EQ(mem[0], 0x07);
  TORQVariant v;
  v.SetAsInt16(-2);
  l.SetValue(mem.data(), 0, v);
  uint8_t* blob = mem.data() + l.MemoryOffset(1);
  for (int k = 0; k < 10; ++k) blob[k] = static_cast<uint8_t>(0xA0 + k);
  // SetValue clears a field's null bit, but the BLOB bytes were written by hand, so its bit is
  // cleared here.
  l.SetNull(mem.data(), 1, false);
  v.Clear();
  v.SetAsString("xyzw");  // cut to the declared 3 characters
  l.SetValue(mem.data(), 2, v);
  // The 0xEE prefill exposes any byte the conversion leaves unwritten.
  std::vector<uint8_t> stored(static_cast<size_t>(l.StoredSize()), 0xEE);
  l.MemoryToStored(mem.data(), stored.data());
  // Bitmap 0x00, then -2 as a little-endian int16 (FE FF), the first 6 of the 10 BLOB bytes, and
  // "xyz" with a 0: 1 + 2 + 6 + 4 = 13 bytes.
  EXPECT_EQ(stored, Bytes({0x00, 0xFE, 0xFF, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 'x', 'y', 'z', 0}));
  std::vector<uint8_t> back(static_cast<size_t>(l.MemorySize()), 0xEE);
  l.StoredToMemory(stored.data(), back.data());
  EXPECT_EQ(back[l.MemoryOffset(1) + 6], 0) << "the reference tail is cleared";
  EXPECT_EQ(l.GetValue(back.data(), 2).AsString(), "xyz");
  EXPECT_EQ(l.GetValue(back.data(), 0).AsInt32(), -2);
}

TEST(RecordLayout, NullBitWinsOverSlotBytes) {
  TORQRecordLayout l({{bftSignedInt32, 0}});
  auto mem = l.NewMemoryRecord();
  TORQVariant v;
  v.SetAsInt32(77);
  l.SetValue(mem.data(), 0, v);
  l.SetNull(mem.data(), 0, true);
  EXPECT_TRUE(l.GetValue(mem.data(), 0).IsNull());
  auto other = l.NewMemoryRecord();
  // RecordsEqual ignores the slot of a null field: mem still holds 77 there, while other is a
  // fresh record.
  EXPECT_TRUE(l.RecordsEqual(mem.data(), other.data()));
}

// One value of each base type, set through TORQVariant, must land in the
// record as the documented bytes and read back unchanged.
TEST(RecordLayout, EveryBaseTypeRoundTripsWithItsByteLayout) {
  struct Case {
    uint8_t type;
    int32_t size;
    std::function<void(TORQVariant&)> set;
    std::vector<uint8_t> bytes;
  };
  uint8_t ext[10];
  EncodeExtended(1.5L, ext);
  // Expected bytes are little-endian. -300 is 0xFED4, so D4 FE. The DATE is day number 693594,
  // which is 0x0A955A. 43200000 is 0x02932E00. CURRENCY 0.5 has the bytes of the double 0.5.
  const std::vector<Case> cases = {
      {bftChar, 4, [](TORQVariant& v) { v.SetAsString("ab"); }, Bytes({'a', 'b', 0, 0, 0})},
      {bftWideChar, 2, [](TORQVariant& v) { v.SetAsWideString(u"\u20ACz"); }, Bytes({0xAC, 0x20, 'z', 0, 0, 0})},
      {bftVarchar, 3, [](TORQVariant& v) { v.SetAsString("abc"); }, Bytes({'a', 'b', 'c', 0})},
      {bftWideVarchar, 1, [](TORQVariant& v) { v.SetAsWideString(u"Q"); }, Bytes({'Q', 0, 0, 0})},
      {bftSignedInt8, 0, [](TORQVariant& v) { v.SetAsInt8(-1); }, Bytes({0xFF})},
      {bftSignedInt16, 0, [](TORQVariant& v) { v.SetAsInt16(-300); }, Bytes({0xD4, 0xFE})},
      {bftSignedInt32, 0, [](TORQVariant& v) { v.SetAsInt32(0x01020304); }, Bytes({4, 3, 2, 1})},
      {bftSignedInt64, 0, [](TORQVariant& v) { v.SetAsInt64(-2); }, Bytes({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
      {bftUnsignedInt8, 0, [](TORQVariant& v) { v.SetAsUInt8(200); }, Bytes({200})},
      {bftUnsignedInt16, 0, [](TORQVariant& v) { v.SetAsUInt16(65535); }, Bytes({0xFF, 0xFF})},
      {bftUnsignedInt32, 0, [](TORQVariant& v) { v.SetAsUInt32(4000000000u); }, Bytes({0x00, 0x28, 0x6B, 0xEE})},
      {bftSingle, 0, [](TORQVariant& v) { v.SetAsSingle(1.0f); }, Bytes({0, 0, 0x80, 0x3F})},
      {bftDouble, 0, [](TORQVariant& v) { v.SetAsDouble(-2.0); }, Bytes({0, 0, 0, 0, 0, 0, 0, 0xC0})},
      {bftExtended, 0, [](TORQVariant& v) { v.SetAsExtended(1.5L); },
       std::vector<uint8_t>(ext, ext + 10)},
      {bftDate, 0, [](TORQVariant& v) { v.SetAsDate(orq::EncodeDate(1899, 12, 30)); }, Bytes({0x5A, 0x95, 0x0A, 0x00})},
      {bftTime, 0, [](TORQVariant& v) { v.SetAsTime(43200000); }, Bytes({0x00, 0x2E, 0x93, 0x02})},
      {bftDateTime, 0, [](TORQVariant& v) { v.SetAsTimeStamp({1, 43200000}); },
       Bytes({1, 0, 0, 0, 0x00, 0x2E, 0x93, 0x02})},
      {bftBoolean, 0, [](TORQVariant& v) { v.SetAsBoolean(true); }, Bytes({0xFF, 0xFF})},
      {bftCurrency, 0, [](TORQVariant& v) { v.SetAsCurrency(0.5); }, Bytes({0, 0, 0, 0, 0, 0, 0xE0, 0x3F})},
      {bftBytes, 3, [](TORQVariant& v) { v.SetAsBytes(std::string("\x01\x02\x03", 3), bftBytes); },
       Bytes({1, 2, 3, 0})},
      {bftVarBytes, 2, [](TORQVariant& v) { v.SetAsBytes(std::string("\x09\x08", 2), bftVarBytes); },
       Bytes({9, 8, 0})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    TORQRecordLayout l({{c.type, c.size}});
    auto mem = l.NewMemoryRecord();
    // Everything after the one-byte bitmap becomes 0xCC, so each expected table must cover the
    // whole slot, padding included.
    std::memset(mem.data() + 1, 0xCC, mem.size() - 1);
    TORQVariant v;
    c.set(v);
    l.SetValue(mem.data(), 0, v);
    // Slot sizes: CHAR(4) takes 5 bytes, WIDECHAR(2) takes 6 ((2 + 1) * 2), and VARCHAR(3),
    // BYTES(3) and VARBYTES(2) each take one byte more than their size.
    ASSERT_EQ(l.MemoryFieldSize(0), static_cast<int32_t>(c.bytes.size()));
    EXPECT_EQ(std::vector<uint8_t>(mem.begin() + 1, mem.end()), c.bytes);
    // Setting the value clears the field's null bit, leaving the bitmap byte 0.
    EXPECT_EQ(mem[0], 0);
    TORQVariant back = l.GetValue(mem.data(), 0);
    EXPECT_EQ(back.Type(), c.type);
    // The value read back keeps the base type as well as comparing equal.
    EXPECT_EQ(back.Compare(v), crEqual);
  }
}

TEST(RecordLayout, DateNumbers) {
  // Day numbers count 0001-01-01 as day 1. 693594 is the day stored in the DATE case above.
  EXPECT_EQ(orq::EncodeDate(1899, 12, 30), 693594);
  EXPECT_EQ(orq::EncodeDate(1, 1, 1), 1);
}

TEST(RecordPage, RecordsPerPage) {
  // Every expected value here equals floor((D - 1) / (S + 1/8)). 4055 / 100.125 gives 40, 4055 /
  // 4055.125 gives 0, and 4055 / 4054.125 gives 1.
  EXPECT_EQ(RecordsPerPage(4056, 100), 40);
  EXPECT_EQ(RecordsPerPage(4056, 4055), 0) << "S = D - 1 leaves no room for the bitmap bit";
  EXPECT_EQ(RecordsPerPage(4056, 4054), 1);
  EXPECT_EQ(RecordsPerPage(16184, 2), 7615);  // 16183 / 2.125
  // Every capacity fits bitmap and slots into the data area.
  for (int32_t s = 1; s < 4056; s += 37) {
    int32_t r = RecordsPerPage(4056, s);
    // (r + 7) / 8 is the bitmap's byte count for r slots.
    EXPECT_LE((r + 7) / 8 + r * s, 4056) << s;
  }
}

TEST(RecordPage, SlotBitmapAndPositions) {
  std::vector<uint8_t> data(4056, 0);
  // A 4056-byte area holds 40 slots of 100 bytes. The bitmap needs (40 + 7) / 8 = 5 bytes, so slot
  // 0 starts at offset 5.
  TORQRecordPageView v(data.data(), 4056, 100, 40);
  EXPECT_EQ(v.Slot(0) - data.data(), 5);
  EXPECT_EQ(v.Slot(39) - data.data(), 5 + 39 * 100);
  // Slot s is bit s % 8 of bitmap byte s / 8, low bit first. Slot 9 sets bit 1 of byte 1 (0x02),
  // and slot 39 sets bit 7 of byte 4 (0x80).
  for (int s : {0, 9, 17, 39}) v.SetUsed(s, true);
  EXPECT_EQ(data[1], 0x02);
  EXPECT_EQ(data[4], 0x80);
  EXPECT_EQ(v.UsedCount(), 4);
  EXPECT_EQ(v.FirstFree(), 1);
  EXPECT_EQ(v.NextUsed(9), 17);
  EXPECT_EQ(v.PriorUsed(17), 9);
  EXPECT_EQ(v.LastUsed(), 39);
  // KthUsed counts from 0 over the used slots 0, 9, 17, 39, so 2 gives 17 and 4 is past the end.
  // UsedBefore(17) counts slots 0 and 9.
  EXPECT_EQ(v.KthUsed(2), 17);
  EXPECT_EQ(v.KthUsed(4), -1);
  EXPECT_EQ(v.UsedBefore(17), 2);
  // 41 slots would need a 6-byte bitmap plus 4100 bytes, more than 4056.
  EXPECT_THROW(TORQRecordPageView(data.data(), 4056, 100, 41), EORQException);
}

}  // namespace
}  // namespace duz
