// Byte layout of index pages and of field keys as written to the file.
#include <gtest/gtest.h>

#include <cstring>

#include "btree_fixture.h"
#include "platform/byte_order.h"
#include "sqlengine/storage/page_types.h"

namespace duz::test {
namespace {

struct KeySizeCase {
  const char* name;
  std::vector<TORQIndexField> fields;
  int keySize;
  std::vector<int> partSizes;
};

// Each part is one marker byte and its value. An int32 takes 1 + 4 = 5 and a double 1 + 8 = 9. A
// whole varchar(20) takes 1 + 20 + 1 = 22, and a 10-character prefix takes 10 + 2 + 1 = 13.
TEST(RecordKeyRef, KeySizeIsTheSumOfMarkedParts) {
  TORQIndexField dbl;
  dbl.Name = "D";
  dbl.BaseType = bftDouble;
  dbl.Size = 8;
  TORQIndexField wide = StrField(10);
  wide.BaseType = bftWideVarchar;
  TORQIndexField widePrefix = StrField(30, false, 10);
  widePrefix.BaseType = bftWideVarchar;
  const KeySizeCase cases[] = {
      {"wide varchar(10): 2 x 11 + 1", {wide}, 23, {23}},
      {"wide varchar(30) indexed by 10: 2 x 10 + 2 + 1", {widePrefix}, 23, {23}},
      {"int32", {IntField()}, 5, {5}},
      {"varchar(20) whole", {StrField(20)}, 22, {22}},
      {"varchar(20) indexed by 20 is whole", {StrField(20, false, 20)}, 22, {22}},
      {"varchar(60) indexed by 10", {StrField(60, false, 10)}, 13, {13}},
      {"varchar(60) indexed by 20", {StrField(60, false, 20)}, 23, {23}},
      {"double", {dbl}, 9, {9}},
      {"int32 + varchar(60) by 10", {IntField(), StrField(60, false, 10)}, 18, {5, 13}},
  };
  for (const KeySizeCase& c : cases) {
    TORQRecordKeyRef keys(c.fields);
    EXPECT_EQ(keys.KeySize(), c.keySize) << c.name;
    for (size_t i = 0; i < c.partSizes.size(); ++i) EXPECT_EQ(keys.PartSize(i), c.partSizes[i]) << c.name;
  }
}

TEST(RecordKeyRef, KeyBytesHoldMarkerAndMemoryValue) {
  TORQRecordKeyRef keys({IntField(), StrField(5), StrField(60, false, 10)});
  // The key is 5 for the int, 1 + 5 + 1 = 7 for varchar(5) and 13 for the 10-character prefix.
  ASSERT_EQ(keys.KeySize(), 5 + 7 + 13);
  const std::vector<uint8_t> key = keys.MakeKey({Int(0x01020304), Str("abc"), Str("ABCDEFGHIJKLMNO")});
  // Marker 0 means not NULL. The int is stored little-endian, and "abc" is zero-padded to six
  // bytes. The 15-character string keeps only its first 10 characters, followed by two zero bytes.
  const std::vector<uint8_t> want = {0, 4, 3, 2, 1,                                           //
                                     0, 'a', 'b', 'c', 0, 0, 0,                               //
                                     0, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 0, 0};
  EXPECT_EQ(key, want);
  // Every part's marker, at offsets 0, 5 and 12, is 1, and every other byte is zero.
  const std::vector<uint8_t> nulls = keys.MakeKey({Null(), Null(), Null()});
  EXPECT_EQ(nulls[0], 1);
  EXPECT_EQ(nulls[5], 1);
  EXPECT_EQ(nulls[12], 1);
  EXPECT_EQ(std::count(nulls.begin(), nulls.end(), 0), static_cast<long>(nulls.size()) - 3);
  // A text longer than the column keeps its terminating zero.
  const std::vector<uint8_t> cut = keys.MakeKey({Int(1), Str("abcdefgh"), Str("x")});
  EXPECT_EQ(std::string(cut.begin() + 6, cut.begin() + 11), "abcde");
  EXPECT_EQ(cut[11], 0);
}

TEST(RecordKeyRef, BlobColumnsAreRefused) {
  TORQIndexField blob;
  blob.Name = "PHOTO";
  blob.BaseType = bftBlob;
  // Building a key layout with a BLOB part throws 20295 and names the column.
  try {
    TORQRecordKeyRef keys({blob});
    FAIL() << "a BLOB column was accepted";
  } catch (const EORQException& e) {
    EXPECT_EQ(e.NativeError(), 20295);
    EXPECT_NE(std::string(e.what()).find("Cannot index BLOB field 'PHOTO'"), std::string::npos);
  }
}

class IndexPageLayout : public BTreeDb {
 protected:
  // Takes the 4096 bytes at the page's file position; this size matches the fixture's page size.
  std::vector<uint8_t> PageData(int32_t pageNo) {
    const std::vector<uint8_t> file = ReadFile();
    const size_t at = pm().PagePosition(pageNo);
    return std::vector<uint8_t>(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at) + 4096);
  }
  std::vector<uint8_t> ReadFile() {
    // Flushing first makes the file hold the committed pages.
    db->Flush();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<uint8_t> b;
    int c;
    while ((c = std::fgetc(f)) != EOF) b.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return b;
  }
};

TEST_F(IndexPageLayout, RootLeafAndSplitPagesMatchTheTables) {
  auto index = NewIndex({IntField()});
  const int32_t root = index->RootPageNo();
  for (int i = 0; i < 3; ++i) index->InsertKey(kSession, {Int(10 * (i + 1))}, {100 + i, static_cast<uint16_t>(i)});
  pm().CommitSession(kSession);

  std::vector<uint8_t> p = PageData(root);
  // The page type is a u16 at page byte 8, and the index data starts at byte 40.
  EXPECT_EQ(le::GetU16(p.data() + 8), ptTableIndex);
  // Byte 0 is the root flag and byte 1 the leaf flag. There are i32 links to the prior page at 2
  // and the next page at 6, with -1 for none. Byte 10 flags a page created as root. The key size,
  // count and extra are u16 values at 12, 14 and 16, and the entries begin at 18.
  const uint8_t* d = p.data() + 40;
  EXPECT_EQ(d[0], 1) << "root";
  EXPECT_EQ(d[1], 1) << "leaf";
  EXPECT_EQ(le::GetI32(d + 2), -1);
  EXPECT_EQ(le::GetI32(d + 6), -1);
  EXPECT_EQ(d[10], 1) << "created as root";
  EXPECT_EQ(d[11], 0);
  EXPECT_EQ(le::GetU16(d + 12), 5) << "key size";
  EXPECT_EQ(le::GetU16(d + 14), 3) << "count";
  EXPECT_EQ(le::GetU16(d + 16), 0) << "extra";
  // Entry 1 at 18 + 1 x (5 + 6): marker, i32 key, i32 page, u16 slot.
  const uint8_t* e1 = d + 18 + 11;
  EXPECT_EQ(e1[0], 0);
  EXPECT_EQ(le::GetI32(e1 + 1), 20);
  EXPECT_EQ(le::GetI32(e1 + 5), 101);
  EXPECT_EQ(le::GetU16(e1 + 9), 1);

  // (4056 - 18) / 11 = 367 entries fit; the 368th splits the root.
  for (int i = 3; i < 368; ++i) index->InsertKey(kSession, {Int(10 * (i + 1))}, {100 + i, 0});
  pm().CommitSession(kSession);
  p = PageData(root);
  d = p.data() + 40;
  EXPECT_EQ(d[0], 1);
  EXPECT_EQ(d[1], 0) << "the root became a node";
  EXPECT_EQ(le::GetU16(d + 12), 5);
  ASSERT_EQ(le::GetU16(d + 14), 2);
  // Node entries: 5 key bytes + i32 child.
  for (int b = 0; b < 5; ++b) EXPECT_EQ(d[18 + b], 0) << "the first node entry has a zero key";
  const int32_t a = le::GetI32(d + 18 + 5);
  EXPECT_EQ(d[18 + 9], 0);
  // The 368 keys split 184 and 184, so the right half starts with the 185th key, 10 * 185 = 1850.
  EXPECT_EQ(le::GetI32(d + 18 + 9 + 1), 10 * (184 + 1)) << "first key of the right half";
  const int32_t b = le::GetI32(d + 18 + 9 + 5);

  const std::vector<uint8_t> pa = PageData(a), pb = PageData(b);
  const uint8_t* da = pa.data() + 40;
  const uint8_t* db2 = pb.data() + 40;
  EXPECT_EQ(da[0], 0);
  EXPECT_EQ(da[1], 1);
  EXPECT_EQ(da[10], 0) << "pages made by splits";
  EXPECT_EQ(le::GetI32(da + 2), -1);
  // Leaves made by the split link to each other in both directions and to nothing outside.
  EXPECT_EQ(le::GetI32(da + 6), b);
  EXPECT_EQ(le::GetI32(db2 + 2), a);
  EXPECT_EQ(le::GetI32(db2 + 6), -1);
  EXPECT_EQ(le::GetU16(da + 14), 184);
  EXPECT_EQ(le::GetU16(db2 + 14), 184);
}

}  // namespace
}  // namespace duz::test
