// Byte layout of store files: what the writer puts at each offset, where an
// append places directory blocks, records, index chains and BLOB areas, and
// the header checks of opening. Offsets are written out as numbers here, not
// taken from the code's constants, so a wrong constant fails.
#include <gtest/gtest.h>

#include <cstring>

#include "configstore/password_check.h"
#include "dataset/db_error.h"
#include "store_fixture.h"

namespace duz::cove {
namespace {

using namespace test;

// Sets every option that the writer copies into the header, so each one can be found at a fixed
// offset. Table a mixes string, auto-increment and memo fields with a unique case-insensitive
// index and a primary index.
StoreDescription TwoTableDescription() {
  StoreDescription s;
  s.compress = true;
  s.compressLevel = 5;
  s.compressAlgo = "ZLIB";
  s.encrypt = true;
  s.encryptMode = 1;
  s.encryptAlgo = "Twofish";
  s.crcVerify = true;
  s.password = "qerix";
  StoreTableDescription a;
  a.name = "Config";
  a.fields = {Field("Name", cftString, 10), Field("Id", cftAutoInc), Field("Note", cftMemo, 0, 1)};
  a.indexes = {Index("ByName", tiUnique | tiCaseInsensitive, {0}), Index("ById", tiPrimary, {1})};
  StoreTableDescription b;
  b.name = "Second";
  b.fields = {Field("X", cftInteger)};
  s.tables = {a, b};
  return s;
}

TEST(CoveLayoutTest, WriterPutsEveryFixedFieldAtItsOffset) {
  ::duz::test::TempDir dir;
  CreateStoreFile(dir / "s.fnc", TwoTableDescription());
  auto f = ReadFileBytes(dir / "s.fnc");
  // The size is 3821 bytes of store header plus one 4821-byte header for each of the two tables.
  // No record block exists before the first append.
  ASSERT_EQ(f.size(), 3821u + 2 * 4821u);
  // A 7-byte magic ending in NUL is followed at offset 7 by a 5-byte version text padded with
  // NULs.
  EXPECT_EQ(0, std::memcmp(f.data(), "CoveDB\0", 7));
  EXPECT_EQ(0, std::memcmp(f.data() + 7, "2.0\0\0", 5));
  // DBOptions at 2317.
  EXPECT_EQ(f[2317], 1);
  // The 1 and 5 match compress and compressLevel. The following values match compressAlgo,
  // encrypt, encryptMode, encryptAlgo and crcVerify, in that order.
  EXPECT_EQ(f[2318], 5);
  EXPECT_EQ(TextAt(f, 2319, 33), "ZLIB");
  EXPECT_EQ(f[2352], 1);
  EXPECT_EQ(f[2353], 1);
  EXPECT_EQ(TextAt(f, 2354, 33), "Twofish");
  EXPECT_EQ(f[2387], 1);
  // The password check text of an encrypted store sits in a 129-byte field at 2644. The expected
  // value is fixed as the writer produces it.
  EXPECT_EQ(TextAt(f, 2644, 129), "RmDJWXAU5scQTICT8QraO1pcPPM=");
  // TableDirectory at 2789: count, reserved, positions.
  EXPECT_EQ(I32At(f, 2789), 2);
  EXPECT_EQ(I32At(f, 2793), 0);
  EXPECT_EQ(I32At(f, 2797), 3821);
  EXPECT_EQ(I32At(f, 2801), 3821 + 4821);
  // The slot after the last table position holds 0.
  EXPECT_EQ(I32At(f, 2805), 0);
  // First TableHeader at 3821.
  const size_t h = 3821;
  EXPECT_EQ(TextAt(f, h, 33), "Config");
  EXPECT_EQ(I32At(f, h + 33), 0);  // first RecordTabBlock
  EXPECT_EQ(I32At(f, h + 37), 0);  // record total
  EXPECT_EQ(I32At(f, h + 41), 0);  // auto-increment counter
  // Field items start at h + 49 and lie 43 bytes apart. Each has a 33-byte name, the type byte at
  // +33, the size at +34 and the dpm byte at +38.
  EXPECT_EQ(I32At(f, h + 45), 3);  // field count
  struct FieldAt {
    const char* name;
    uint8_t type;
    int32_t size;
    uint8_t dpm;
  } fields[] = {{"Name", 1, 10, 0}, {"Id", 14, 0, 0}, {"Note", 16, 0, 1}};
  for (int i = 0; i < 3; ++i) {
    size_t fi = h + 49 + i * 43;
    EXPECT_EQ(TextAt(f, fi, 33), fields[i].name);
    EXPECT_EQ(f[fi + 33], fields[i].type);
    EXPECT_EQ(I32At(f, fi + 34), fields[i].size);
    EXPECT_EQ(f[fi + 38], fields[i].dpm);
  }
  // 4177 = 49 + 96 * 43, so the index count sits after room for 96 field items whatever the
  // table's field count.
  EXPECT_EQ(I32At(f, h + 4177), 2);  // index count
  // Index items are 78 bytes long. Each has a name, the options byte at +33, eight field numbers
  // from +34, the chain position at +66 and the chain head at +70.
  size_t x0 = h + 4181, x1 = x0 + 78;
  EXPECT_EQ(TextAt(f, x0, 33), "ByName");
  // 2 | 8 is what the writer stores for tiUnique | tiCaseInsensitive, as set in the description.
  EXPECT_EQ(f[x0 + 33], 2 | 8);
  EXPECT_EQ(I32At(f, x0 + 34), 0);
  // ByName uses only field 0, and its seven unused field numbers hold -1.
  for (int k = 1; k < 8; ++k) EXPECT_EQ(I32At(f, x0 + 34 + 4 * k), -1);
  EXPECT_EQ(I32At(f, x0 + 66), 0);  // no chain yet
  EXPECT_EQ(I32At(f, x0 + 70), 0);  // head 0: record 0 will head the chain
  EXPECT_EQ(TextAt(f, x1, 33), "ById");
  EXPECT_EQ(f[x1 + 33], 1);
  // ById indexes field 1, Id, and its options byte is tiPrimary's 1.
  EXPECT_EQ(I32At(f, x1 + 34), 1);
  EXPECT_EQ(TextAt(f, 3821 + 4821, 33), "Second");
}

TEST(CoveLayoutTest, UnencryptedStoreHasNoCheckTextAndEveryPasswordPasses) {
  ::duz::test::TempDir dir;
  StoreDescription s = ConfigStoreDescription();
  s.encrypt = false;
  CreateStoreFile(dir / "s.fnc", s);
  auto f = ReadFileBytes(dir / "s.fnc");
  // This byte is 0 here and 1 in the encrypted store above.
  EXPECT_EQ(f[2352], 0);
  EXPECT_EQ(TextAt(f, 2644, 129), "");
  TCoveDBFileIO io;
  io.Open(dir / "s.fnc", TCoveDBMediumType::mtDisk, 0, false, false);
  // With no check text stored, CheckPassword accepts any string.
  EXPECT_TRUE(io.CheckPassword("anything"));
}

TEST(CoveLayoutTest, FirstAppendPlacesBlockRecordAndChainAtTheEnd) {
  ::duz::test::TempDir dir;
  StoreDescription s;
  StoreTableDescription t;
  t.name = "T";
  t.fields = {Field("S", cftString, 5), Field("I", cftInteger), Field("W", cftSmallint), Field("B", cftBoolean),
              Field("F", cftFloat), Field("D", cftDate), Field("L", cftLargeint), Field("M", cftMemo)};
  t.indexes = {Index("ByI", tiPrimary, {1})};
  s.tables = {t};
  CreateStoreFile(dir / "s.fnc", s);
  const size_t before = 3821 + 4821;
  {
    // The table is found as "t" although it was created as "T". The empty password suits this
    // unencrypted store.
    OpenStore st(dir / "s.fnc", "", "t");
    // The slots in field order are: the 5-character string plus NUL 6, Integer 4, Smallint 2,
    // Boolean 2, Float 8, Date 4, Largeint 8, and the memo's 20-byte BlobDescriptor. The total is
    // 54.
    EXPECT_EQ(st.t->RecordSize(), 6 + 4 + 2 + 2 + 8 + 4 + 8 + 20);
    Row r(*st.t);
    r.Set("S", "abcdefgh").Set("I", "-7").Set("W", "300").Set("B", "True").Set("F", "2.5").Set("D", "02/01/0001");
    r.Set("L", "-2").Set("M", std::string(100, 'm'));
    r.Append();
  }
  auto f = ReadFileBytes(dir / "s.fnc");
  // The block goes where the file ended, 3821 + 4821 = 8642. A directory block is 4 bytes of
  // next-block position plus 1024 entries of 5 bytes (position and deleted byte), 5124 in all. So
  // the record starts at 13766.
  const size_t block = before, rec = block + 5124;
  EXPECT_EQ(I32At(f, 3821 + 33), int32_t(block));  // first block
  EXPECT_EQ(I32At(f, 3821 + 37), 1);               // record total
  EXPECT_EQ(I32At(f, block), 0);                   // no next block
  EXPECT_EQ(I32At(f, block + 4), int32_t(rec));    // entry 0 -> block + 5124
  EXPECT_EQ(f[block + 8], 0);                      // live
  EXPECT_EQ(I32At(f, block + 9), 0);               // unused entries zero
  // RecordBlock slots without gaps.
  EXPECT_EQ(0, std::memcmp(f.data() + rec, "abcde\0", 6));  // cut to the declared size
  EXPECT_EQ(I32At(f, rec + 6), -7);
  EXPECT_EQ(GetI16(f.data() + rec + 10), 300);
  // "True" is stored as a 16-bit 1.
  EXPECT_EQ(GetU16(f.data() + rec + 12), 1);
  EXPECT_EQ(GetF64(f.data() + rec + 14), 2.5);
  EXPECT_EQ(I32At(f, rec + 22), 2);  // 2 January 0001
  EXPECT_EQ(GetI64(f.data() + rec + 26), -2);
  // BlobDescriptor: area right after the record, 100 bytes stored in 128.
  const size_t desc = rec + 34, area = rec + 54;
  EXPECT_EQ(I32At(f, desc), int32_t(area));
  EXPECT_EQ(I32At(f, desc + 4), 100);
  // Every capacity in these tests equals (size / 64 + 1) * 64 in integer division. For example,
  // 100 / 64 = 1 gives 128.
  EXPECT_EQ(I32At(f, desc + 8), 128);
  EXPECT_EQ(I32At(f, desc + 12), 0);
  EXPECT_EQ(I32At(f, desc + 16), 0);
  EXPECT_EQ(f[area + 99], 'm');
  // Within the capacity, the byte after the content is zero.
  EXPECT_EQ(f[area + 100], 0);
  // The index chain block follows the BLOB area.
  const size_t chain = area + 128;
  // The chain block is 8196 bytes: 4 for the next chain block plus 1024 entries of 8 bytes, a
  // record number and the next record number. Nothing follows it in the file.
  ASSERT_EQ(f.size(), chain + 8196);
  const size_t item = 3821 + 4181;
  EXPECT_EQ(I32At(f, item + 66), int32_t(chain));
  EXPECT_EQ(I32At(f, item + 70), 0);
  EXPECT_EQ(I32At(f, chain), 0);
  EXPECT_EQ(I32At(f, chain + 4), 0);   // entry 0: record 0
  EXPECT_EQ(I32At(f, chain + 8), -1);  // last in index order
}

// 1025 records fill the first block's 1024 entries, so record 1024 becomes entry 0 of a second
// block. The first four bytes of the first block link to it.
TEST(CoveLayoutTest, RecordThousandTwentyFourStartsTheSecondDirectoryBlock) {
  ::duz::test::TempDir dir;
  StoreDescription s;
  StoreTableDescription t;
  t.name = "T";
  t.fields = {Field("I", cftInteger)};
  t.indexes = {Index("Desc", tiDescending, {0})};
  s.tables = {t};
  CreateStoreFile(dir / "s.fnc", s);
  {
    OpenStore st(dir / "s.fnc", "", "T");
    Row r(*st.t);
    for (int i = 0; i < 1025; ++i) r.Set("I", std::to_string(i)).Append();
  }
  auto f = ReadFileBytes(dir / "s.fnc");
  const size_t first = 3821 + 4821;
  EXPECT_EQ(I32At(f, 3821 + 37), 1025);
  EXPECT_EQ(I32At(f, 3821 + 33), int32_t(first));
  const int32_t second = I32At(f, first);
  ASSERT_GT(second, 0);
  const int32_t rec1024 = I32At(f, second + 4);
  EXPECT_EQ(rec1024, second + 5124);
  EXPECT_EQ(I32At(f, rec1024), 1024);
  // Entry 1 of the second block is unused and holds zero.
  EXPECT_EQ(I32At(f, second + 9), 0);
  // Descending index: each new record heads the chain; the second chain block
  // is linked from the first.
  const int32_t chain1 = I32At(f, 3821 + 4181 + 66);
  EXPECT_EQ(I32At(f, 3821 + 4181 + 70), 1024);
  const int32_t chain2 = I32At(f, chain1);
  ASSERT_GT(chain2, 0);
  // Record 1024 did not fit the first chain block, so it is entry 0 of the second. Its next is
  // 1023, the head before it.
  EXPECT_EQ(I32At(f, chain2 + 4), 1024);
  EXPECT_EQ(I32At(f, chain2 + 8), 1023);
  EXPECT_EQ(I32At(f, chain1 + 4 + 8 * 1), 1);      // entry 1: record 1
  EXPECT_EQ(I32At(f, chain1 + 4 + 8 * 1 + 4), 0);  // followed by record 0

  OpenStore st(dir / "s.fnc", "", "T");
  // Reopening reads the directory through both blocks.
  ASSERT_EQ(st.t->List(0).size(), 1025u);
  EXPECT_EQ(st.t->List(0)[1024].recNo, 1024);
  EXPECT_EQ(st.t->List(0)[1024].pos, rec1024);
  // List 1 follows Desc from head 1024 down to 0.
  auto desc = st.Column("I", 1);
  ASSERT_EQ(desc.size(), 1025u);
  EXPECT_EQ(desc.front(), "1024");
  EXPECT_EQ(desc.back(), "0");
}

TEST(CoveLayoutTest, OpeningChecksMagicAndVersion) {
  ::duz::test::TempDir dir;
  CreateStoreFile(dir / "good.fnc", ConfigStoreDescription());
  const auto good = ReadFileBytes(dir / "good.fnc");
  struct Case {
    const char* what;
    std::vector<std::pair<size_t, std::string>> patches;
    const char* error;  // nullptr = opens
  } cases[] = {
      {"2.0", {}, nullptr},
      {"1.5", {{7, std::string("1.5\0\0", 5)}}, nullptr},
      {"1.00", {{7, std::string("1.00\0", 5)}}, "Version 1.00 is not compatible"},
      {"2.1", {{7, std::string("2.1\0\0", 5)}}, "Version of database file is too High"},
      {"no NUL after magic", {{6, "X"}}, "Database file '%s' is a invalid CoveDB"},
      {"other magic", {{0, "coveDB"}}, "Database file '%s' is a invalid CoveDB"},
  };
  for (const Case& c : cases) {
    auto bytes = good;
    // Each patch overwrites a copy of the good file. Offset 7 is the version text, 6 is the NUL
    // after the magic, and 0 is the magic itself.
    for (const auto& [off, text] : c.patches) std::memcpy(bytes.data() + off, text.data(), text.size());
    const std::string path = dir / "case.fnc";
    WriteFileBytes(path, bytes);
    TCoveDBFileIO io;
    if (!c.error) {
      EXPECT_NO_THROW(io.Open(path, TCoveDBMediumType::mtDisk, 0, false, false)) << c.what;
      EXPECT_TRUE(io.IsOpen()) << c.what;
      continue;
    }
    try {
      io.Open(path, TCoveDBMediumType::mtDisk, 0, false, false);
      ADD_FAILURE() << c.what << " opened";
    } catch (const EDatabaseError& e) {
      std::string expected = c.error;
      // Messages about a bad magic name the file, so %s is replaced with the path that was opened.
      if (auto p = expected.find("%s"); p != std::string::npos) expected.replace(p, 2, path);
      EXPECT_EQ(e.Message(), expected) << c.what;
    }
    EXPECT_FALSE(io.IsOpen()) << c.what;
  }
}

TEST(CoveLayoutTest, MissingAndTruncatedFilesFailWithMessages) {
  ::duz::test::TempDir dir;
  TCoveDBFileIO io;
  const std::string missing = dir / "none.fnc";
  try {
    io.Open(missing, TCoveDBMediumType::mtDisk, 0, false, false);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file " + missing);
  }
  CreateStoreFile(dir / "good.fnc", ConfigStoreDescription());
  auto bytes = ReadFileBytes(dir / "good.fnc");
  // The cuts are: empty, inside the magic, just after magic and version, inside the options, and
  // after the directory's start at 2789 but before the first table header at 3821.
  for (size_t cut : {size_t(0), size_t(5), size_t(12), size_t(2400), size_t(3000)}) {
    WriteFileBytes(dir / "cut.fnc", std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
    // One io object is reused for every cut, and each failed Open must leave it closed.
    EXPECT_THROW(io.Open(dir / "cut.fnc", TCoveDBMediumType::mtDisk, 0, false, false), EDatabaseError) << cut;
    EXPECT_FALSE(io.IsOpen());
  }
}

TEST(CoveLayoutTest, StartOffsetShiftsEveryPosition) {
  StoreDescription s = ConfigStoreDescription();
  // The image is placed after 100 bytes of 0xAB, and Open is given 100 as the start offset. So
  // every stored position is relative to that start.
  std::vector<uint8_t> host(100, 0xAB);
  auto image = BuildStoreImage(s);
  host.insert(host.end(), image.begin(), image.end());
  // RegisterMemoryStream returns the name under which Open with mtMemory finds host.
  std::string name = RegisterMemoryStream(&host);
  {
    TCoveDBFileIO io;
    io.Open(name, TCoveDBMediumType::mtMemory, 100, false, false);
    ASSERT_TRUE(io.CheckPassword("qerix"));
    EXPECT_EQ(io.TableNames(), std::vector<std::string>{"Config"});
    TCoveTableIO t(io, 0, "Config");
    t.Open();
    Row r(t);
    r.Set("Version", "5.6").Append();
    // The append writes into host directly. The record total lies at 3821 + 37 past the 100-byte
    // prefix.
    EXPECT_EQ(I32At(host, 100 + 3821 + 37), 1);
    t.Close();
  }
  UnregisterMemoryStream(name);
  TCoveDBFileIO io;
  // Once unregistered, the name no longer opens.
  EXPECT_THROW(io.Open(name, TCoveDBMediumType::mtMemory, 0, false, false), EDatabaseError);
  try {
    // With mtMemory a path-like name is refused, and the message quotes the name.
    io.Open("C:\\x.fnc", TCoveDBMediumType::mtMemory, 0, false, false);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Invalid database name 'C:\\x.fnc'");
  }
}

}  // namespace
}  // namespace duz::cove
