// Memory and temporary page managers and the temporary record manager: page
// numbering, the stream form of a memory page manager, unallocated pages,
// spilling beyond the memory budget to a temporary file that disappears.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>

#include "../storage/storage_fixture.h"
#include "sqlengine/storage/temp/memory_page_manager.h"
#include "sqlengine/storage/temp/temporary_page_manager.h"
#include "sqlengine/storage/temp/temporary_record_manager.h"

namespace duz {
namespace {

using test::I32;
using test::NativeErrorOf;
using test::U16;

// A committed page holding text at its start.
int32_t NewPage(TORQPageManager& pm, const std::string& text) {
  // The page number is copied before ReleasePage, so p is not used after release. The commit makes
  // the page count as used.
  TORQPage* p = pm.AddPage(0, 0);
  std::memcpy(p->Data(), text.data(), text.size());
  const int32_t n = p->PageNo;
  pm.ReleasePage(p);
  pm.CommitSession(0);
  return n;
}

// Reads the first n bytes of a page and releases it again.
std::string Text(TORQPageManager& pm, int32_t pageNo, size_t n) {
  TORQPage* p = pm.GetPage(0, pageNo, true, 255);
  std::string s(reinterpret_cast<char*>(p->Data()), n);
  pm.ReleasePage(p);
  return s;
}

// Labels for 0 to 52 are all 9 characters, so Text(..., 9) compares a whole label.
std::string Label(int i) { return "page-" + std::to_string(1000 + i); }

TEST(MemoryPageManager, NumbersPagesFromTheFirstClearBitAndRoundTripsThroughAStream) {
  TORQMemoryPageManager pm;
  EXPECT_EQ(pm.PageSize(), 4096);
  EXPECT_EQ(pm.HeaderSize(), 0);
  // Fresh pages are numbered 0 to 52 in order.
  for (int i = 0; i < 53; ++i) EXPECT_EQ(NewPage(pm, Label(i)), i);
  EXPECT_EQ(pm.PageSlots(), 100);  // grown by 50 at a time
  // After the commit, bits 7 and 20 are clear, and the lowest of them, 7, is taken next.
  pm.FreePage(0, 7);
  pm.FreePage(0, 20);
  pm.CommitSession(0);
  EXPECT_EQ(NewPage(pm, "again"), 7);
  // Freeing 52 drops the highest page in use to 51.
  pm.FreePage(0, 52);
  pm.CommitSession(0);

  // The stream has a 20-byte header (four counts and two 16-bit sizes), then a 13-byte bitmap,
  // since 100 bits fill 13 bytes, then all 100 page slots of 4096 bytes each, used or not.
  std::stringstream stream;
  pm.SaveToStream(stream);
  const std::string s = stream.str();
  const std::vector<uint8_t> b(s.begin(), s.end());
  EXPECT_EQ(I32(b, 0), 100);   // slots
  EXPECT_EQ(I32(b, 4), 51);    // highest page in use
  EXPECT_EQ(I32(b, 8), 50);    // growth step
  EXPECT_EQ(U16(b, 12), 4096);
  EXPECT_EQ(U16(b, 14), 0);
  EXPECT_EQ(I32(b, 16), 51);   // pages in use: 0..51 without 20
  EXPECT_EQ(b[20 + 2] & 0x10, 0);  // bit 20 clear
  // Pages 0 to 7 are all in use again (7 was reused), so the first bitmap byte is full.
  EXPECT_EQ(b[20], 0xFF);
  EXPECT_EQ(s.size(), 20 + 13 + 100 * 4096u);
  // Page 3 starts after the header, the bitmap and three pages.
  EXPECT_EQ(s.substr(20 + 13 + 3 * 4096, 9), Label(3).substr(0, 9));

  // Page 7 was added anew before "again" was written, so the bytes after it read back as zeros.
  TORQMemoryPageManager back;
  back.LoadFromStream(stream);
  for (int i = 0; i < 52; ++i) {
    EXPECT_EQ(back.IsPageUsed(i), pm.IsPageUsed(i)) << i;
    if (back.IsPageUsed(i)) {
      EXPECT_EQ(Text(back, i, 9), i == 7 ? std::string("again\0\0\0\0", 9) : Label(i)) << i;
    }
  }
  EXPECT_FALSE(back.IsPageUsed(52));
  // After loading, the lowest clear bits are 20 and then 52.
  EXPECT_EQ(NewPage(back, "x"), 20);
  EXPECT_EQ(NewPage(back, "y"), 52);

  // A stream one byte short makes loading raise 10130.
  std::stringstream cut(s.substr(0, s.size() - 1));
  EXPECT_EQ(NativeErrorOf([&] { TORQMemoryPageManager().LoadFromStream(cut); }), 10130);
}

// Each manager gets pages 0 and 1 from the two rows that use it. A page built by hand as number 3,
// which was never allocated, must then be refused on direct read and write, with a separate number
// for each manager and direction.
TEST(MemoryPageManager, UnallocatedPagesAreRefused) {
  TORQMemoryPageManager memory;
  TORQTemporaryPageManager temporary(false, 2);
  struct Row {
    const char* What;
    TORQPageManager& Pages;
    bool Write;
    int Number;
  } rows[] = {
      {"memory read", memory, false, 10392},
      {"memory write", memory, true, 10393},
      {"temporary read", temporary, false, 10396},
      {"temporary write", temporary, true, 10397},
  };
  for (const Row& row : rows) {
    NewPage(row.Pages, "a");
    TORQPage page(&row.Pages, 4096, 0);
    page.PageNo = 3;
    page.AllocateBuffer();
    EXPECT_EQ(NativeErrorOf([&] { row.Write ? row.Pages.WritePage(page) : (void)row.Pages.ReadPage(page); }),
              row.Number)
        << row.What;
  }
  // GetPage refuses the same page with the memory read number, and freeing it raises 20037.
  EXPECT_EQ(NativeErrorOf([&] { memory.GetPage(0, 3, true, 255); }), 10392);
  EXPECT_EQ(NativeErrorOf([&] { memory.FreePageNo(3); }), 20037);
}

TEST(TemporaryPageManager, SpillsToAFileThatIsGoneAfterwards) {
  std::string fileName;
  {
    TORQTemporaryPageManager pm(false, 3);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(NewPage(pm, Label(i)), i);
    fileName = pm.TempFileName();
    ASSERT_FALSE(fileName.empty());
    EXPECT_EQ(std::filesystem::path(fileName).filename().string().substr(0, 3), "ORQ");
    EXPECT_TRUE(std::filesystem::exists(fileName));
    // Page 7 needs 8 x 4096 bytes; the file grows to half again of the need.
    EXPECT_GE(std::filesystem::file_size(fileName), 8 * 4096u);
    pm.SetCacheCapacity(0);  // read every page from its store
    // With no cache, reading page 7 back also proves the file holds what was written.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Text(pm, i, 9), Label(i)) << i;
    // After the commit, the freed page 5 is refused on read and is the next number handed out.
    pm.FreePage(0, 5);
    pm.CommitSession(0);
    EXPECT_EQ(NativeErrorOf([&] { pm.GetPage(0, 5, true, 255); }), 10396);
    EXPECT_EQ(NewPage(pm, "reused"), 5);
    EXPECT_EQ(Text(pm, 5, 6), "reused");
  }
  // Destroying the manager removes its file.
  EXPECT_FALSE(std::filesystem::exists(fileName));
}

TEST(TemporaryPageManager, MemoryOnlyNeverCreatesAFile) {
  // With true, 20 pages never produce a file name.
  TORQTemporaryPageManager pm(true);
  for (int i = 0; i < 20; ++i) NewPage(pm, Label(i));
  EXPECT_TRUE(pm.TempFileName().empty());
  EXPECT_GE(TemporaryMemoryBudgetPages(), 1);
  // A file page read before any page went to the file.
  TORQTemporaryPageManager spill(false, 1);
  NewPage(spill, "m");
  TORQPage page(&spill, 4096, 0);
  spill.AllocatePageNo(page);
  EXPECT_EQ(page.PageNo, 1);
  EXPECT_EQ(NativeErrorOf([&] { spill.ReadPage(page); }), 30482);
  EXPECT_TRUE(spill.TempFileName().empty());
  // Rolled back pages are free again.
  TORQPage* p = spill.AddPage(0, 0);
  EXPECT_EQ(p->PageNo, 2);
  spill.ReleasePage(p);
  spill.RollbackSession(0);
  EXPECT_FALSE(spill.IsPageUsed(2));
}

TEST(TemporaryRecordManager, SpillsRecordsBeyondTheBudgetAndRemovesItsFile) {
  // A record size of 0 raises 10124.
  EXPECT_EQ(NativeErrorOf([] { TORQTemporaryRecordManager(0, 10); }), 10124);
  std::string fileName;
  {
    TORQTemporaryRecordManager records(12, 2, 5);
    auto rec = [](int i) {
      std::string s = "record-" + std::to_string(10000 + i);
      s.resize(12);
      return s;
    };
    // AppendRecord returns 1-based record numbers, 1 to 20.
    for (int i = 1; i <= 20; ++i)
      EXPECT_EQ(records.AppendRecord(reinterpret_cast<const uint8_t*>(rec(i).data())), i);
    fileName = records.TempFileName();
    ASSERT_FALSE(fileName.empty());
    EXPECT_TRUE(std::filesystem::exists(fileName));
    // One record in memory, one in the file, rewritten in place.
    for (int i : {3, 17}) records.WriteRecord(i, reinterpret_cast<const uint8_t*>(rec(100 + i).data()));
    std::string buf(12, '\0');
    for (int i = 1; i <= 20; ++i) {
      records.ReadRecord(i, reinterpret_cast<uint8_t*>(buf.data()));
      EXPECT_EQ(buf, rec(i == 3 || i == 17 ? 100 + i : i)) << i;
    }
    // Reads accept 1 to RecordCount. WriteRecord on 21 fails with its own number instead of
    // appending.
    EXPECT_EQ(NativeErrorOf([&] { records.ReadRecord(21, reinterpret_cast<uint8_t*>(buf.data())); }), 10127);
    EXPECT_EQ(NativeErrorOf([&] { records.ReadRecord(0, reinterpret_cast<uint8_t*>(buf.data())); }), 10127);
    EXPECT_EQ(NativeErrorOf([&] { records.WriteRecord(21, reinterpret_cast<const uint8_t*>(buf.data())); }), 10126);
    // Truncate keeps records 1 to 4, so 5 becomes unreadable and is the next number AppendRecord
    // returns.
    records.Truncate(4);
    EXPECT_EQ(records.RecordCount(), 4);
    EXPECT_EQ(NativeErrorOf([&] { records.ReadRecord(5, reinterpret_cast<uint8_t*>(buf.data())); }), 10127);
    EXPECT_EQ(records.AppendRecord(reinterpret_cast<const uint8_t*>(rec(55).data())), 5);
    records.ReadRecord(5, reinterpret_cast<uint8_t*>(buf.data()));
    EXPECT_EQ(buf, rec(55));
  }
  EXPECT_FALSE(std::filesystem::exists(fileName));
}

}  // namespace
}  // namespace duz
