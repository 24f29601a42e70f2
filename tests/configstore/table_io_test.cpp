// Record operations of a table: deletion, auto-increment, BLOB areas, index
// order and chains on disk, unique keys, encryption of slots, locking.
#include <gtest/gtest.h>

#include <cstring>

#include "configstore/data_process_mgr.h"
#include "dataset/db_error.h"
#include "platform/file.h"
#include "store_fixture.h"

namespace duz::cove {
namespace {

using namespace test;

// Returns the message of an EDatabaseError, or "(no error)" when fn returns normally. Other
// exceptions pass through.
std::string ErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const EDatabaseError& e) {
    return e.Message();
  }
  return "(no error)";
}

// The store has no encryption or compression unless the test sets them, and its one table is named
// "T".
StoreDescription OneTable(std::vector<FieldItem> fields, std::vector<IndexItem> indexes = {}) {
  StoreDescription s;
  StoreTableDescription t;
  t.name = "T";
  t.fields = std::move(fields);
  t.indexes = std::move(indexes);
  s.tables = {t};
  return s;
}

TEST(CoveTableTest, DeletedRecordsStayCountedAndInvisible) {
  ::duz::test::TempDir dir;
  CreateStoreFile(dir / "s.fnc", OneTable({Field("N", cftInteger)}, {Index("ByN", tiPrimary, {0})}));
  {
    OpenStore st(dir / "s.fnc", "", "T");
    Row r(*st.t);
    for (int i : {30, 10, 20}) r.Set("N", std::to_string(i)).Append();
    // List 0 keeps arrival order, so entry [1] is the record with N 10.
    RecordRef second = st.t->List(0)[1];
    auto changes = st.t->DeleteRecord(second);
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_EQ(st.Column("N"), (std::vector<std::string>{"30", "20"}));
    EXPECT_EQ(st.Column("N", 1), (std::vector<std::string>{"20", "30"}));
  }
  auto f = ReadFileBytes(dir / "s.fnc");
  const size_t block = size_t(I32At(f, 3821 + 33));
  // Directory entry i is 5 bytes long at block + 4 + 5 * i, and its byte at +4 is the deleted
  // flag.
  EXPECT_EQ(f[block + 4 + 1 * 5 + 4], 1);  // deleted flag of record 1
  EXPECT_EQ(f[block + 4 + 0 * 5 + 4], 0);
  // The record total still counts the deleted record.
  EXPECT_EQ(I32At(f, 3821 + 37), 3);
  OpenStore st(dir / "s.fnc", "", "T");
  EXPECT_EQ(st.Column("N", 1), (std::vector<std::string>{"20", "30"}));
  Row r(*st.t);
  RecordRef added = r.Set("N", "10").Append();
  // Record numbers continue from the total of 3, so the new record is 3.
  EXPECT_EQ(added.recNo, 3);  // the freed number is not reused
  EXPECT_EQ(st.Column("N", 1), (std::vector<std::string>{"10", "20", "30"}));
}

TEST(CoveTableTest, AutoIncrementTakesCounterPlusOneOrRaisesTheCounter) {
  ::duz::test::TempDir dir;
  CreateStoreFile(dir / "s.fnc", OneTable({Field("Id", cftAutoInc), Field("S", cftString, 4)}));
  OpenStore st(dir / "s.fnc", "", "T");
  Row r(*st.t);
  // Trace of the counter: it starts at 0, so slot 0 takes 1. Then 10 is above the counter and
  // raises it to 10, the next 0 takes 11, and 5 is kept as given while the counter stays at 11.
  r.Set("Id", "0").Append();
  EXPECT_EQ(r.Get("Id"), "1");  // the assigned value comes back to the buffer
  r.Set("Id", "10").Append();
  r.Set("Id", "0").Append();
  r.Set("Id", "5").Append();
  EXPECT_EQ(st.Column("Id"), (std::vector<std::string>{"1", "10", "11", "5"}));
  auto f = ReadFileBytes(dir / "s.fnc");
  // The auto-increment counter is at table header + 41.
  EXPECT_EQ(I32At(f, 3821 + 41), 11);
  // Modify: 0 leaves the slot, a larger value raises the counter on disk.
  RecordRef first = st.t->List(0)[0];
  r.Read(first);
  r.Set("Id", "0").Set("S", "x");
  // A 0 on modify keeps the stored 1 and takes no new number.
  st.t->ModifyRecord(first, r.buffers);
  r.Read(first);
  EXPECT_EQ(r.Get("Id"), "1");
  r.Set("Id", "40");
  st.t->ModifyRecord(first, r.buffers);
  EXPECT_EQ(I32At(ReadFileBytes(dir / "s.fnc"), 3821 + 41), 40);
}

TEST(CoveTableTest, BlobAreasAreReusedGrownInPlaceOrMoved) {
  ::duz::test::TempDir dir;
  CreateStoreFile(dir / "s.fnc", OneTable({Field("B", cftBlob), Field("C", cftBlob)}));
  OpenStore st(dir / "s.fnc", "", "T");
  Row r(*st.t);
  r.SetBlob("B", std::vector<uint8_t>(100, 1)).SetBlob("C", std::vector<uint8_t>(10, 2)).Append();
  const RecordRef ref = st.t->List(0)[0];
  auto desc = [&](int field) {
    auto f = ReadFileBytes(dir / "s.fnc");
    // Descriptors are 20 bytes, so this record is 40 bytes long. B's area starts at ref.pos + 40,
    // and C's follows B's 128-byte area.
    size_t d = size_t(ref.pos) + size_t(field) * 20;
    return std::array<int32_t, 3>{I32At(f, d), I32At(f, d + 4), I32At(f, d + 8)};
  };
  const auto b0 = desc(0), c0 = desc(1);
  EXPECT_EQ(b0[0], ref.pos + 40);
  EXPECT_EQ(b0[1], 100);
  EXPECT_EQ(b0[2], 128);
  EXPECT_EQ(c0[0], b0[0] + 128);
  EXPECT_EQ(c0[2], 64);
  // 127 bytes fit the old area.
  r.Read(ref);
  // 127 bytes fit the 128-byte area, so only the size changes.
  r.SetBlob("B", std::vector<uint8_t>(127, 3));
  st.t->ModifyRecord(ref, r.buffers);
  EXPECT_EQ(desc(0), (std::array<int32_t, 3>{b0[0], 127, 128}));
  // 128 bytes: the area is not last in the file, so a new one goes at the end.
  const int64_t end = st.io.DataEnd();
  r.Read(ref);
  r.SetBlob("B", std::vector<uint8_t>(128, 4));
  st.t->ModifyRecord(ref, r.buffers);
  // 128 bytes need capacity 192. C's area follows B's, so B's area cannot grow and a new one
  // starts at end.
  EXPECT_EQ(desc(0), (std::array<int32_t, 3>{int32_t(end), 128, 192}));
  // Now B's area is last: growing it keeps its position.
  r.Read(ref);
  r.SetBlob("B", std::vector<uint8_t>(200, 5));
  st.t->ModifyRecord(ref, r.buffers);
  // 200 bytes need 256. B's area now ends the data, so it grows in place and DataEnd moves by
  // exactly 256.
  EXPECT_EQ(desc(0), (std::array<int32_t, 3>{int32_t(end), 200, 256}));
  EXPECT_EQ(st.io.DataEnd(), end + 256);
  r.Read(ref);
  EXPECT_EQ(r.Get("B"), std::string(200, 5));
  EXPECT_EQ(r.Get("C"), std::string(10, 2));
  // An empty BLOB keeps a zeroed area and reads back empty.
  r.Read(ref);
  r.SetBlob("C", {});
  st.t->ModifyRecord(ref, r.buffers);
  // The area keeps its position and capacity 64, with size 0.
  EXPECT_EQ(desc(1), (std::array<int32_t, 3>{c0[0], 0, 64}));
  r.Read(ref);
  EXPECT_EQ(r.Get("C"), "");
}

TEST(CoveTableTest, BlobContentIsReadOnlyOnFirstAccess) {
  ::duz::test::TempDir dir;
  CreateStoreFile(dir / "s.fnc", OneTable({Field("B", cftMemo)}));
  OpenStore st(dir / "s.fnc", "", "T");
  Row r(*st.t);
  r.Set("B", "first").Append();
  const RecordRef ref = st.t->List(0)[0];
  r.Read(ref);
  // Read leaves the BLOB content unloaded until it is first used.
  EXPECT_FALSE(r.buffers[0].blob->Loaded());
  // Writing before any read replaces the content without reading the file.
  const char text[] = "xy";
  // A Write before any load replaces the whole content instead of changing "first".
  r.buffers[0].blob->Write(text, 2);
  EXPECT_EQ(r.Get("B"), "xy");
  st.t->ModifyRecord(ref, r.buffers);
  r.Read(ref);
  EXPECT_EQ(r.buffers[0].blob->Size(), 2);
  EXPECT_EQ(r.Get("B"), "xy");
}

TEST(CoveTableTest, IndexOrderEqualKeysAndMovesAreKeptInTheChainOnDisk) {
  ::duz::test::TempDir dir;
  CreateStoreFile(dir / "s.fnc", OneTable({Field("K", cftString, 8), Field("Tag", cftInteger)},
                                          {Index("ByK", tiCaseInsensitive, {0}), Index("ByTagDesc", tiDescending, {1})}));
  {
    OpenStore st(dir / "s.fnc", "", "T");
    Row r(*st.t);
    int tag = 0;
    // Tag numbers the records 0 to 5. Ignoring case, "m" equals "M" and the two "b" keys are
    // equal.
    for (const char* k : {"m", "b", "M", "z", "b", "a"}) r.Set("K", k).Set("Tag", std::to_string(tag++)).Append();
    // Equal keys (case-insensitive) keep their arrival order: a new one goes last.
    EXPECT_EQ(st.Column("Tag", 1), (std::vector<std::string>{"5", "1", "4", "0", "2", "3"}));
    // List 2 is ByTagDesc, with the highest tag first.
    EXPECT_EQ(st.Column("Tag", 2), (std::vector<std::string>{"5", "4", "3", "2", "1", "0"}));
    // Move "z" (tag 3) to the front and "a" (tag 5) behind the m's.
    r.Read(st.t->List(0)[3]);
    r.Set("K", "A");
    // List(0)[3] is tag 3 with key "z", last of six in ByK. "A" equals "a" ignoring case and goes
    // after it, so 5 becomes 1 there.
    auto ch = st.t->ModifyRecord(st.t->List(0)[3], r.buffers);
    ASSERT_EQ(ch.size(), 2u);
    EXPECT_EQ(ch[0].oldPos, 5);
    EXPECT_EQ(ch[0].newPos, 1);
    r.Read(st.t->List(0)[5]);
    r.Set("K", "n");
    // "n" sorts after both m's, so tag 5 moves from the front to the end of ByK.
    st.t->ModifyRecord(st.t->List(0)[5], r.buffers);
    EXPECT_EQ(st.Column("Tag", 1), (std::vector<std::string>{"3", "1", "4", "0", "2", "5"}));
  }
  // The lists come back from the chains written to the file.
  OpenStore st(dir / "s.fnc", "", "T");
  EXPECT_EQ(st.Column("Tag", 1), (std::vector<std::string>{"3", "1", "4", "0", "2", "5"}));
  EXPECT_EQ(st.Column("Tag", 2), (std::vector<std::string>{"5", "4", "3", "2", "1", "0"}));
  SearchResult res;
  // The key is the full 9-byte slot: 'B' followed by NULs, for an 8-character string plus its NUL.
  KeyValues key{std::vector<uint8_t>{'B', 0, 0, 0, 0, 0, 0, 0, 0}};
  // List 1 holds the keys A b b m M n, so 'B' equals the b's at positions 1 and 2. With false the
  // result is the first equal position, 1. With true it is 3, just past the last equal one.
  EXPECT_EQ(st.t->Search(1, key, false, &res), 1);
  EXPECT_EQ(res, SearchResult::Equal);
  EXPECT_EQ(st.t->Search(1, key, true, &res), 3);
  key[0][0] = 'Z';
  // 'Z' is above every key, so the result is 6, one past the end.
  EXPECT_EQ(st.t->Search(1, key, false, &res), 6);
  EXPECT_EQ(res, SearchResult::Above);
}

TEST(CoveTableTest, UniqueKeysRefuseDuplicatesButNotTheRecordItself) {
  ::duz::test::TempDir dir;
  CreateStoreFile(dir / "s.fnc", OneTable({Field("A", cftString, 5), Field("B", cftInteger)},
                                          {Index("Pk", tiPrimary, {0, 1})}));
  OpenStore st(dir / "s.fnc", "", "T");
  Row r(*st.t);
  r.Set("A", "x").Set("B", "1").Append();
  r.Set("A", "x").Set("B", "2").Append();
  // The key is A and B together, and the message joins their values with a comma. The refused
  // append adds nothing.
  EXPECT_EQ(ErrorOf([&] { r.Set("A", "x").Set("B", "1").Append(); }), "Invalid unique field value 'x,1'");
  EXPECT_EQ(st.t->List(0).size(), 2u);
  const RecordRef second = st.t->List(0)[1];
  r.Read(second);
  // Modifying a record with its own key does not count as a duplicate.
  EXPECT_NO_THROW(st.t->ModifyRecord(second, r.buffers));
  r.Set("B", "1");
  EXPECT_EQ(ErrorOf([&] { st.t->ModifyRecord(second, r.buffers); }), "Invalid unique field value 'x,1'");
  r.Read(second);
  EXPECT_EQ(r.Get("B"), "2");  // the failed modify wrote nothing
}

TEST(CoveTableTest, StampedShorterTextLeavesNoStaleBytes) {
  ::duz::test::TempDir dir;
  CreateStoreFile(dir / "s.fnc", OneTable({Field("S", cftString, 10)}));
  OpenStore st(dir / "s.fnc", "", "T");
  Row r(*st.t);
  r.Set("S", "0123456789").Append();
  const RecordRef ref = st.t->List(0)[0];
  r.Read(ref);
  // The buffer still holds old bytes after the new NUL.
  std::memcpy(r.buffers[0].data, "ab\0", 3);
  st.t->ModifyRecord(ref, r.buffers);
  auto f = ReadFileBytes(dir / "s.fnc");
  // The 11 bytes are 10 characters plus the NUL. Everything after "ab" must be written as zeros.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data() + ref.pos), 11), std::string("ab\0\0\0\0\0\0\0\0\0", 11));
}

TEST(CoveTableTest, EncryptedSlotsAreCipherTextAndClearFieldsStayClear) {
  ::duz::test::TempDir dir;
  // C's last argument is 1, and C is the field this test expects to be stored in clear.
  StoreDescription s = OneTable({Field("A", cftString, 9), Field("B", cftString, 9), Field("C", cftString, 9, 1),
                          Field("M", cftMemo)});
  s.encrypt = true;
  s.encryptAlgo = "Blowfish";
  s.encryptMode = 4;
  s.compress = true;
  s.crcVerify = true;
  s.password = "qerix";
  CreateStoreFile(dir / "s.fnc", s);
  std::string memo(3000, 'q');
  {
    OpenStore st(dir / "s.fnc", "qerix", "T");
    Row r(*st.t);
    r.Set("A", "same text").Set("B", "same text").Set("C", "clear").Set("M", memo).Append();
  }
  auto f = ReadFileBytes(dir / "s.fnc");
  // The first record follows its 5124-byte directory block. A is at rec, B at rec + 10, C at rec +
  // 20 and the memo descriptor at rec + 30.
  const size_t rec = size_t(I32At(f, 3821 + 33)) + 5124;
  // Equal fields, equal cipher text; ECB leaves the 2-byte tail of 10 in clear.
  EXPECT_EQ(0, std::memcmp(f.data() + rec, f.data() + rec + 10, 10));
  EXPECT_NE(0, std::memcmp(f.data() + rec, "same text", 8));
  // "same text" has 9 characters. One 8-byte cipher block covers the first 8, which leaves 't' and
  // the NUL in clear.
  EXPECT_EQ(f[rec + 8], 't');
  EXPECT_EQ(f[rec + 9], 0);
  EXPECT_EQ(TextAt(f, rec + 20, 10), "clear");
  // The memo was compressed, then encrypted.
  const int32_t stored = I32At(f, rec + 30 + 4);
  // 3000 repeated bytes stored in under 100 show that the memo was compressed.
  EXPECT_LT(stored, 100);
  TEncryptMgr mgr;
  mgr.Select("Blowfish");
  mgr.SetMode(4);
  mgr.SetKey("qerix");
  Bytes enc(f.begin() + I32At(f, rec + 30), f.begin() + I32At(f, rec + 30) + stored);
  Bytes zipped = mgr.DecodeStream(enc);
  // After decryption, the compressed data starts with the original length, 3000, as an int32.
  EXPECT_EQ(GetI32(zipped.data()), 3000);

  OpenStore st(dir / "s.fnc", "qerix", "T");
  Row r(*st.t);
  r.Read(st.t->List(0)[0]);
  EXPECT_EQ(r.Get("A"), "same text");
  EXPECT_EQ(r.Get("C"), "clear");
  EXPECT_EQ(r.Get("M"), memo);
}

TEST(CoveTableTest, PasswordsAreCheckedExactly) {
  ::duz::test::TempDir dir;
  CreateStoreFile(dir / "s.fnc", ConfigStoreDescription());
  TCoveDBFileIO io;
  io.Open(dir / "s.fnc", TCoveDBMediumType::mtDisk, 0, false, false);
  // The check is case-sensitive, and failed checks leave no key set.
  EXPECT_FALSE(io.CheckPassword("QERIX"));
  EXPECT_FALSE(io.CheckPassword(""));
  EXPECT_FALSE(io.KeySet());
  EXPECT_TRUE(io.CheckPassword("qerix"));
  EXPECT_TRUE(io.KeySet());
  StoreDescription empty = ConfigStoreDescription();
  empty.password = "";
  CreateStoreFile(dir / "e.fnc", empty);
  TCoveDBFileIO io2;
  io2.Open(dir / "e.fnc", TCoveDBMediumType::mtDisk, 0, false, false);
  // A store created with an empty password accepts only the empty password.
  EXPECT_FALSE(io2.CheckPassword("x"));
  EXPECT_TRUE(io2.CheckPassword(""));
}

TEST(CoveTableTest, TablesAreFoundWithoutRegardToCase) {
  ::duz::test::TempDir dir;
  CreateStoreFile(dir / "s.fnc", ConfigStoreDescription());
  TCoveDBFileIO io;
  io.Open(dir / "s.fnc", TCoveDBMediumType::mtDisk, 0, false, false);
  // Any case of the name finds table 0, and an unknown name gives -1.
  EXPECT_EQ(io.FindTable("CONFIG"), 0);
  EXPECT_EQ(io.FindTable("config"), 0);
  EXPECT_EQ(io.FindTable("Other"), -1);
}

TEST(CoveTableTest, LockHeldElsewhereTimesOut) {
  ::duz::test::TempDir dir;
  CreateStoreFile(dir / "s.fnc", ConfigStoreDescription());
  OpenStore st(dir / "s.fnc", "qerix", "Config");
  os::File other = os::File::Open(dir / "s.fnc", os::FileAccess::ReadWrite, os::FileShare::DenyNone,
                                  os::FileCreate::OpenExisting);
  // The second handle holds the range (1, 1), and the store's append then waits on it.
  ASSERT_TRUE(other.Lock(1, 1));
  st.io.LockRetryCount = 2;
  // Two retries with a wait time of 1 keep the timeout short.
  st.io.LockWaitTime = 1;
  Row r(*st.t);
  EXPECT_EQ(ErrorOf([&] { r.Set("Version", "5.6").Append(); }), "Wait for unlock time out");
  other.Unlock(1, 1);
  EXPECT_NO_THROW(r.Set("Version", "5.6").Append());
  // Nested use inside one operation does not lock against itself, and the
  // lock is free again afterwards.
  EXPECT_TRUE(other.Lock(1, 1));
  other.Unlock(1, 1);
}

TEST(CoveTableTest, UnknownFieldTypeMakesTheTableUnusable) {
  ::duz::test::TempDir dir;
  CreateStoreFile(dir / "s.fnc", OneTable({Field("A", cftInteger)}));
  auto f = ReadFileBytes(dir / "s.fnc");
  // Field 0's item starts at header + 49, and its type byte is at +33.
  f[3821 + 49 + 33] = 8;  // ftBCD has no slot layout
  WriteFileBytes(dir / "s.fnc", f);
  TCoveDBFileIO io;
  io.Open(dir / "s.fnc", TCoveDBMediumType::mtDisk, 0, false, false);
  TCoveTableIO t(io, 0, "T");
  EXPECT_EQ(ErrorOf([&] { t.Open(); }), "General error");
}

TEST(CoveTableTest, ReadOnlyAttributeOpensForReadingOnly) {
  ::duz::test::TempDir dir;
  CreateStoreFile(dir / "s.fnc", ConfigStoreDescription());
  ASSERT_TRUE(os::SetFileAttributes(dir / "s.fnc", os::faReadOnly));
  {
    OpenStore st(dir / "s.fnc", "qerix", "Config");
    // readOnly was passed as false, yet the file attribute makes the io read-only.
    EXPECT_TRUE(st.io.IsReadOnly());
    Row r(*st.t);
    EXPECT_THROW(r.Set("Version", "5.6").Append(), EDatabaseError);
  }
  // Clears the attribute again before the test ends.
  os::SetFileAttributes(dir / "s.fnc", 0);
}

}  // namespace
}  // namespace duz::cove
