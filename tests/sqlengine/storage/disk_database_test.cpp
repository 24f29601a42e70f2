// Database files as written and opened: byte layout of a new file, every
// cipher, base offsets, damaged headers, the table list and object ids.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>

#include "crypto/crc32.h"
#include "sqlengine/storage/disk_database_data.h"
#include "sqlengine/storage/page_cipher.h"
#include "storage_fixture.h"
#include "support/temp_dir.h"

namespace duz {
namespace {

using test::I32;
using test::NativeErrorOf;
using test::ReadAll;
using test::U16;

// Creates the file and lets the creating object go out of scope before any test reads the bytes.
// Default parameters give the 4096-byte pages and 8 pages per extent that the layout test checks
// at offsets 26 and 28.
void CreateDb(const std::string& path, TORQDatabaseCreateParams p = {}) {
  TORQDiskDatabaseData db;
  db.CreateDatabase(path, p);
}

TEST(DiskDatabase, NewFileLayout) {
  test::TempDir dir;
  const std::string path = dir / "new.fdb";
  CreateDb(path);
  auto b = ReadAll(path);
  ASSERT_EQ(b.size(), 24956u);  // 380 + 6 x 4096
  EXPECT_EQ(std::memcmp(b.data(), "ORQSTONEDATABASE", 16), 0);
  EXPECT_EQ(U16(b, 16), 76);
  const uint8_t version[8] = {0x71, 0x3D, 0x0A, 0xD7, 0xA3, 0x70, 0x1E, 0x40};
  EXPECT_EQ(std::memcmp(&b[18], version, 8), 0);
  EXPECT_EQ(U16(b, 26), 4096);
  EXPECT_EQ(U16(b, 28), 8);
  // Offset 30 holds the total page count, which the looping-chain test rewrites there. A new file
  // has 6 pages, matching the file-size check above.
  EXPECT_EQ(I32(b, 30), 6);
  EXPECT_EQ(I32(b, 34), 4);  // directory, sessions file, table list
  EXPECT_EQ(I32(b, 38), 1);  // one commit
  // State byte: a new file has 2. The repair test writes 1 here and expects NeedsRepair.
  EXPECT_EQ(b[42], 2);
  // A plain file has 0 here. Every encrypted file in the cipher test has 0xFF.
  EXPECT_EQ(b[43], 0);
  // Size of the crypto block. The damaged-header case writes 281 here (bytes 0x19, 0x01) and
  // expects the file to be refused.
  EXPECT_EQ(U16(b, 76), 280);
  // With no password the crypto block stays all zero. An encrypted file uses byte 78 for the
  // cipher id, bytes 80..335 for the check block and 336 for its checksum.
  for (int i = 78; i < 356; ++i) ASSERT_EQ(b[i], 0) << i;
  // Size of the lock block, whose bytes sit at 356..375 and hold the tables lock at 359. The
  // object-id word comes next, at 356 + 20 = 376.
  EXPECT_EQ(U16(b, 356), 20);
  // The next-object-id word starts at 0 and counts up as tables are created.
  EXPECT_EQ(I32(b, 376), 0);
  const uint16_t types[] = {3, 2, 4, 5, 6};
  for (int p = 0; p < 5; ++p) {
    // Page n starts right after the 380-byte header, at 380 + n * 4096. Each page keeps its type
    // at +8 and its data from +40. Page 5 is not checked here.
    size_t at = 380 + static_cast<size_t>(p) * 4096;
    EXPECT_EQ(std::memcmp(&b[at], "ORQP", 4), 0) << p;
    EXPECT_EQ(U16(b, at + 8), types[p]) << p;
  }
  EXPECT_EQ(b[380 + 40], 0x1F) << "PFS: pages 0-4 used";
  EXPECT_EQ(b[380 + 4096 + 40], 0x01) << "EAM: extent 0 partly used";
  // The system directory: kind 2 -> page 3, kind 1 -> page 4.
  size_t dirData = 380 + 2 * 4096 + 40;
  // Directory entries after the first 10 bytes are 5 bytes each: a kind byte, then a 32-bit page
  // number.
  EXPECT_EQ(b[dirData], 10);
  EXPECT_EQ(I32(b, dirData + 1), 10);
  EXPECT_EQ(b[dirData + 10], 2);
  EXPECT_EQ(I32(b, dirData + 11), 3);
  EXPECT_EQ(b[dirData + 15], 1);
  EXPECT_EQ(I32(b, dirData + 16), 4);
  // The active sessions file holds 500 slot bytes.
  EXPECT_EQ(I32(b, 380 + 3 * 4096 + 41), 500);
}

TEST(DiskDatabase, PageSizeNeedNotBeAPowerOfTwo) {
  test::TempDir dir;
  const std::string path = dir / "big.fdb";
  TORQDatabaseCreateParams p;
  // 16224 is not a power of two. Positions are computed by multiplication, so page 5 sits at 380 +
  // 81120 = 81500.
  p.PageSize = 16224;
  p.PagesPerExtent = 64;
  CreateDb(path, p);
  EXPECT_EQ(ReadAll(path).size(), 380u + 6 * 16224);
  TORQDiskDatabaseData db;
  db.OpenDatabase(path, {}, false, false, false);
  EXPECT_EQ(db.Pages().Header().PageSize, 16224);
  EXPECT_EQ(db.Pages().PagePosition(5), 380u + 5 * 16224);
  db.CreateTable("T", std::string(40000, 'm'), "x");
  // Looking up "t" finds the table created as "T", so the table list ignores case.
  EXPECT_EQ(db.ReadTableMetadata(0, db.FindTable("t")), std::string(40000, 'm'));
}

TEST(DiskDatabase, EveryCipherEncryptsTransactedPagesOnly) {
  // Runs eight times, for cipher ids 0 through 7 inclusive. Each pass uses its own temp directory.
  for (uint8_t id = 0; id <= 7; ++id) {
    SCOPED_TRACE(CipherName(id));
    test::TempDir dir;
    const std::string path = dir / "enc.fdb";
    TORQDatabaseCreateParams p;
    p.Password = {"S3cret", id};
    CreateDb(path, p);
    {
      TORQDiskDatabaseData db;
      db.OpenDatabase(path, {"S3cret", 0}, false, false, false);
      db.CreateTable("Customers", std::string(5000, 'c'), "most");
    }
    auto b = ReadAll(path);
    EXPECT_EQ(b[43], 0xFF);
    EXPECT_EQ(b[78], id);
    // The check block decrypts to bytes whose checksum is stored.
    std::vector<uint8_t> check(b.begin() + 80, b.begin() + 336);
    ASSERT_TRUE(DecryptBuffer({"S3cret", id}, id, check.data(), check.size()));
    EXPECT_EQ(crypto::PageChecksum(check.data(), check.size()), static_cast<uint32_t>(I32(b, 336)));
    // The system directory page: encrypted, cipher id and checksum set.
    size_t dirPage = 380 + 2 * 4096;
    // Page header byte 20 carries the cipher id, and bytes 14..17 carry the checksum of the
    // decrypted data area.
    EXPECT_EQ(b[dirPage + 20], id);
    std::vector<uint8_t> data(b.begin() + dirPage + 40, b.begin() + dirPage + 4096);
    // In the clear the directory data begins with 10, as in the plain layout test.
    EXPECT_NE(data[0], 10) << "file header is not in clear";
    ASSERT_TRUE(DecryptBuffer({"S3cret", id}, id, data.data(), data.size()));
    EXPECT_EQ(data[0], 10);
    EXPECT_EQ(crypto::PageChecksum(data.data(), data.size()), static_cast<uint32_t>(I32(b, dirPage + 14)));
    // Maps and the sessions file stay plain.
    EXPECT_EQ(b[380 + 20], 0);
    EXPECT_EQ(b[380 + 3 * 4096 + 20], 0);
    EXPECT_EQ(I32(b, 380 + 3 * 4096 + 41), 500);

    TORQDiskDatabaseData db;
    db.OpenDatabase(path, {"S3cret", 0}, false, false, false);
    EXPECT_EQ(db.ReadTableMetadata(0, db.FindTable("CUSTOMERS")), std::string(5000, 'c'));
    db.CloseDatabase();
    // The password differs only in case and is refused, and the failed open leaves the object
    // closed.
    EXPECT_EQ(NativeErrorOf([&] { db.OpenDatabase(path, {"s3cret", id}, false, false, false); }), 30445);
    EXPECT_FALSE(db.IsOpen());
  }
}

TEST(DiskDatabase, WrongPasswordIsRejectedBeforeAnyPageIsRead) {
  test::TempDir dir;
  const std::string path = dir / "enc.fdb";
  TORQDatabaseCreateParams p;
  p.Password = {"pw", 1};
  CreateDb(path, p);
  // Damage the system directory: only a page read could notice.
  auto b = ReadAll(path);
  // XOR-ing the directory page's data area (bytes 40..4095 of page 2) corrupts it. Only code that
  // reads and decrypts that page can notice.
  for (size_t i = 380 + 2 * 4096 + 40; i < 380 + 3 * 4096; ++i) b[i] ^= 0x5A;
  test::WriteAll(path, b);
  TORQDiskDatabaseData db;
  // A wrong password still yields the same code as in the cipher test, not a damage code. The
  // password is therefore checked before the directory page is read.
  EXPECT_EQ(NativeErrorOf([&] { db.OpenDatabase(path, {"wrong", 1}, false, false, false); }), 30445);
  // With the right password, the open reaches the damaged page and fails with a different code.
  EXPECT_EQ(NativeErrorOf([&] { db.OpenDatabase(path, {"pw", 1}, false, false, false); }), 30446);
}

TEST(DiskDatabase, ImageAfterOtherDataOpensAtItsBaseOffset) {
  test::TempDir dir;
  const std::string plain = dir / "plain.fdb";
  CreateDb(plain);
  {
    TORQDiskDatabaseData db;
    db.OpenDatabase(plain, {}, false, false, false);
    db.CreateTable("Products", "meta", "mu");
  }
  // The prefixes are odd lengths, none a multiple of 4096, so the base offset cannot be found by
  // page alignment.
  for (size_t prefix : {size_t{100}, size_t{9983}, size_t{19967}}) {
    SCOPED_TRACE(prefix);
    const std::string path = dir / "stub.exe";
    std::vector<uint8_t> image(prefix, 0x4D);
    auto db = ReadAll(plain);
    image.insert(image.end(), db.begin(), db.end());
    test::WriteAll(path, image);
    TORQDiskDatabaseData data;
    data.OpenDatabase(path, {}, false, false, true);
    EXPECT_EQ(data.Pages().BaseOffset(), prefix);
    EXPECT_EQ(data.TableNames(), std::vector<std::string>{"Products"});
    data.CreateTable("Orders", "m2", "u2");
    EXPECT_EQ(data.ReadTableMetadata(0, data.FindTable("orders")), "m2");
    // Lock bytes move with the base: the tables lock sits at base + 359.
    data.LockTables();
    os::File other = os::File::Open(path, os::FileAccess::Read, os::FileShare::DenyNone, os::FileCreate::OpenExisting);
    // A second handle cannot lock the shifted byte while the tables are locked, but can lock 359
    // itself, which lies inside the prefix.
    EXPECT_FALSE(other.Lock(prefix + 359, 1));
    EXPECT_TRUE(other.Lock(359, 1));
    data.UnlockTables();
    EXPECT_TRUE(other.Lock(prefix + 359, 1));
    auto after = ReadAll(path);
    // Creating a table wrote to the image, yet the prefix bytes are unchanged.
    EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + prefix), std::vector<uint8_t>(prefix, 0x4D));
  }
}

TEST(DiskDatabase, DamagedHeadersAreRefused) {
  test::TempDir dir;
  const std::string good = dir / "good.fdb";
  CreateDb(good);
  struct Case {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;
    int error;
  } cases[] = {
      {"header size 77", 16, {77, 0}, 10470},
      {"signature", 0, {'X'}, 10470},
      {"crypto block size", 76, {0x19, 0x01}, 20237},
      {"lock block size", 356, {21, 0}, 20237},
      {"page size", 26, {0, 0}, 20237},
      // Growth would start after the highest page in use: far beyond the file.
      {"highest page beyond the page count", 34, {6, 0, 0, 0}, 20237},
      {"highest page below -1", 34, {0xFE, 0xFF, 0xFF, 0xFF}, 20237},
  };
  for (const auto& c : cases) {
    // Each case starts from the intact file, so only one field is damaged at a time.
    auto b = ReadAll(good);
    std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(c.offset));
    const std::string path = dir / "bad.fdb";
    test::WriteAll(path, b);
    TORQDiskDatabaseData db;
    EXPECT_EQ(NativeErrorOf([&] { db.OpenDatabase(path, {}, false, false, false); }), c.error) << c.what;
  }
  TORQDiskDatabaseData db;
  EXPECT_EQ(NativeErrorOf([&] { db.OpenDatabase(dir / "missing.fdb", {}, false, false, false); }), 30364);
  // An empty path is refused when creating.
  EXPECT_EQ(NativeErrorOf([&] { db.CreateDatabase("", {}); }), 30374);
  db.OpenDatabase(good, {}, false, false, false);
  // A second open on an object that is already open fails; the first open stays in effect.
  EXPECT_EQ(NativeErrorOf([&] { db.OpenDatabase(good, {}, false, false, false); }), 10462);
}

// Page chains that loop back are reported as damage, even when the header
// claims enough pages for the loop to run a very long time.
TEST(DiskDatabase, LoopingChainsAreDamage) {
  test::TempDir dir;
  const std::string good = dir / "good.fdb";
  CreateDb(good);
  auto page = [](size_t n) { return 380 + n * 4096; };
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"table list (transacted)", [&](auto& b) { test::WriteI32(b, page(4) + 10, 4); }},
      {"active sessions (direct)",
       [&](auto& b) {
         // Sets the sessions file's length to 100000000 bytes, at the offset where a new file
         // holds 500. The chain therefore keeps asking for more pages.
         test::WriteI32(b, page(3) + 41, 100000000);
         test::WriteI32(b, page(3) + 10, 3);
       }},
  };
  for (const auto& c : cases) {
    auto b = ReadAll(good);
    // A total page count near the 32-bit maximum means a bound on the page count cannot end the
    // walk.
    test::WriteI32(b, 30, 0x7FFFFFF0);  // total page count
    c.damage(b);
    const std::string path = dir / "bad.fdb";
    test::WriteAll(path, b);
    TORQDiskDatabaseData db;
    EXPECT_EQ(NativeErrorOf([&] { db.OpenDatabase(path, {}, true, false, true); }), 20300) << c.what;
  }
}

TEST(DiskDatabase, StateByteAndOldVersionNeedRepair) {
  test::TempDir dir;
  const std::string path = dir / "r.fdb";
  CreateDb(path);
  {
    TORQDiskDatabaseData db;
    db.OpenDatabase(path, {}, false, false, false);
    EXPECT_FALSE(db.NeedsRepair());
  }
  auto b = ReadAll(path);
  // Only the state byte changes, from 2 to 1.
  b[42] = 1;
  test::WriteAll(path, b);
  {
    TORQDiskDatabaseData db;
    db.OpenDatabase(path, {}, false, false, false);
    EXPECT_TRUE(db.NeedsRepair());
  }
  // Restores the state byte so that the old version number is the only cause left.
  b[42] = 2;
  const uint8_t v2_5[8] = {0, 0, 0, 0, 0, 0, 4, 0x40};  // 2.5
  std::memcpy(&b[18], v2_5, 8);
  test::WriteAll(path, b);
  TORQDiskDatabaseData db;
  db.OpenDatabase(path, {}, false, false, false);
  EXPECT_TRUE(db.NeedsRepair());
}

TEST(DiskDatabase, ReadOnlyFileOpensReadOnly) {
  test::TempDir dir;
  const std::string path = dir / "ro.fdb";
  CreateDb(path);
  // Mode 0444 removes write permission for everyone. The open then falls back to read-only without
  // raising an error.
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  TORQDiskDatabaseData db;
  db.OpenDatabase(path, {}, false, false, false);
  EXPECT_TRUE(db.ReadOnly());
  EXPECT_TRUE(db.TableNames().empty());
  // Object ids in a read-only file are not written back.
  int32_t a = db.NewObjectId();
  // The id is checked only to lie between 1 and 10000 inclusive.
  EXPECT_GE(a, 1);
  EXPECT_LT(a, 10001);
  // The object-id word at 376 stays 0 because nothing is written back.
  EXPECT_EQ(I32(ReadAll(path), 376), 0);
}

TEST(DiskDatabase, TableListNamesAreUniqueWithoutRegardToCase) {
  test::TempDir dir;
  const std::string path = dir / "t.fdb";
  CreateDb(path);
  {
    TORQDiskDatabaseData db;
    db.OpenDatabase(path, {}, false, false, false);
    int32_t a = db.CreateTable("Clients", "meta-a", "most-a");
    int32_t b = db.CreateTable("Factures", "meta-b", "most-b");
    // Ids start at 1 and rise by one for each table.
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(NativeErrorOf([&] { db.CreateTable("CLIENTS", "", ""); }), 30395);
    EXPECT_EQ(NativeErrorOf([&] { db.FindTable("Nope"); }), 30396);
    EXPECT_EQ(NativeErrorOf([&] { db.RenameTable("Nope", "X"); }), 30397);
    EXPECT_EQ(NativeErrorOf([&] { db.RemoveTableEntry("Nope"); }), 30405);
    // Renaming onto an existing name that differs only in case fails with the duplicate-name code.
    EXPECT_EQ(NativeErrorOf([&] { db.RenameTable("clients", "FACTURES"); }), 30395);
    db.RenameTable("clients", "Customers");
    // Table i holds 3000 copies of 'a' + i, so T19 holds 't'.
    for (int i = 0; i < 20; ++i) db.CreateTable("T" + std::to_string(i), std::string(3000, char('a' + i)), "m");
    db.DropTable("t5");
    // 2 + 20 created minus 1 dropped gives 21 tables.
    EXPECT_EQ(db.TableNames().size(), 21u);
  }
  TORQDiskDatabaseData db;
  db.OpenDatabase(path, {}, false, false, false);
  auto names = db.TableNames();
  ASSERT_EQ(names.size(), 21u);
  // The renamed table keeps its first place in the list and takes the new spelling.
  EXPECT_EQ(names[0], "Customers");
  auto e = db.FindTable("customers");
  EXPECT_EQ(e.TableId, 1);
  EXPECT_EQ(db.ReadTableMetadata(0, e), "meta-a");
  EXPECT_EQ(db.ReadTableMostUpdated(0, e), "most-a");
  EXPECT_EQ(db.ReadTableMetadata(0, db.FindTable("T19")), std::string(3000, 't'));
  // Metadata is stored zlib-compressed: algorithm byte 1, stored < logical.
  auto b = ReadAll(path);
  // MetadataStart is a page number. Its data area starts 40 bytes into the page.
  size_t meta = 380 + static_cast<size_t>(db.FindTable("T19").MetadataStart) * 4096 + 40;
  EXPECT_EQ(b[meta + 9], 1);
  // The stored length at +1 is below the logical length at +5.
  EXPECT_LT(I32(b, meta + 1), I32(b, meta + 5));
  EXPECT_EQ(I32(b, meta + 5), 3000);
  // 22 tables were created (2 + 20). The drop did not lower the word, and the next id is one above
  // it.
  EXPECT_EQ(I32(b, 376), 22) << "next object id word";
  EXPECT_EQ(db.NewObjectId(), 23);
  auto problems = db.Pages().FreeSpace().Check();
  EXPECT_TRUE(problems.empty());
}

TEST(DiskDatabase, DroppedTablesGiveTheirPagesBack) {
  test::TempDir dir;
  const std::string path = dir / "d.fdb";
  CreateDb(path);
  TORQDiskDatabaseData db;
  db.OpenDatabase(path, {}, false, false, false);
  // This is recorded before any table exists, so it is the baseline the drops must return to.
  const int32_t highest = db.Pages().Header().HighestPageInUse;
  for (int i = 0; i < 30; ++i) db.CreateTable("T" + std::to_string(i), std::string(20000, 'x'), "m");
  // 30 tables, each with 20000 bytes of metadata, push the total page count above 30.
  EXPECT_GT(db.Pages().GetTotalPageCount(), 30);
  for (int i = 0; i < 30; ++i) db.DropTable("T" + std::to_string(i));
  // Called only for its effect; the result is discarded before the header is read.
  db.Pages().GetTotalPageCount();
  EXPECT_EQ(db.Pages().Header().HighestPageInUse, highest);
  db.Pages().Truncate();
  // Truncation cuts the file to the pages up to the highest one in use, giving 380 + (highest + 1)
  // * 4096 bytes.
  EXPECT_EQ(ReadAll(path).size(), 380u + static_cast<size_t>(highest + 1) * 4096);
  EXPECT_TRUE(db.Pages().FreeSpace().Check().empty());
  db.CreateTable("Again", "m", "u");
  EXPECT_EQ(db.ReadTableMetadata(0, db.FindTable("again")), "m");
}

}  // namespace
}  // namespace duz
