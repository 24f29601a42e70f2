// The full consistency walk over tables with records: files made by the
// engine check clean, and files damaged in one place each are reported with a
// line naming the table and the structure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>

#include "check_fixture.h"

namespace duz {
namespace {

using test::CheckedFile;

// Each case builds its own file with the given page size and password, fills it through the engine
// and expects an empty report. The cases cover an empty table, a 600-byte page, a 16224-byte page
// with 1000 records, and two passwords that differ only in the number after "pw".
TEST(TableCheck, FilesTheEngineWritesCheckClean) {
  struct Case {
    uint16_t pageSize;
    TORQPassword password;
    int records;
  };
  const Case cases[] = {
      {1024, {}, 0}, {1024, {}, 300}, {4096, {"pw", 5}, 120}, {600, {"pw", 0}, 90}, {16224, {}, 1000},
  };
  for (const Case& c : cases) {
    // The password is left out of the trace, so two cases with the same page size and record count
    // would look alike here.
    SCOPED_TRACE("page size " + std::to_string(c.pageSize) + ", " + std::to_string(c.records) + " records");
    CheckedFile f(c.pageSize, c.password);
    f.Fill(c.records);
    EXPECT_EQ(f.Problems(), "");
  }
}

// A table whose record-page index has no tree is found by its pages' table id.
TEST(TableCheck, RecordPageIndexKeptInMemory) {
  TORQRecordPageIndexFactory& factory = RecordPageIndexFactory();
  // The normal Create is kept so it can be put back once the file is built. Only Fill runs with
  // the stub that returns -1.
  const auto create = factory.Create;
  factory.Create = [](TORQPageManager&, int32_t) { return -1; };
  CheckedFile f(1024, {});
  f.Fill(100);
  // Restored before the first ASSERT, so a failing assertion cannot leave the stub in place for
  // later tests in the process.
  factory.Create = create;
  // Confirms the stub took effect: the metadata holds no index tree.
  ASSERT_EQ(f.Metadata().RecordPageIndexRoot, -1);
  EXPECT_EQ(f.Problems(), "");
  // With no tree, the checker must count records from the pages themselves. Lowering the stored
  // count by one should be reported against liveRecords.
  f.SetRecordCount(f.liveRecords - 1);
  EXPECT_NE(f.Problems().find("table 'T' most-updated data: record count is " + std::to_string(f.liveRecords - 1) +
                              ", the record-page index counts " + std::to_string(f.liveRecords)),
            std::string::npos);
}

// One damage per case to a healthy table of 100 records over several pages.
TEST(TableCheck, DamagedRecordStructuresAreReported) {
  // expected is a function rather than a string because it reads page numbers and counts from the
  // damaged file, after the damage is done.
  struct Case {
    const char* name;
    std::function<void(CheckedFile&)> damage;
    std::function<std::string(CheckedFile&)> expected;
  };
  const Case cases[] = {
      {"a free slot marked used",
       [](CheckedFile& f) {
         // Slot 3 of the first page was deleted.
         f.EditPage(f.rids[0].PageNo, [](uint8_t* data) { data[0] |= 1 << 3; });
       },
       [](CheckedFile& f) {
         // Setting bit 3 of the first bitmap byte marks slot 3 as used. The bitmap then counts one
         // record more than the index's n.
         const int n = f.LiveOnPage(f.rids[0].PageNo);
         return "table 'T' record page " + std::to_string(f.rids[0].PageNo) + ": the slot bitmap marks " +
                std::to_string(n + 1) + " records, the record-page index counts " + std::to_string(n);
       }},
      {"a used slot marked free",
       [](CheckedFile& f) { f.EditPage(f.rids[0].PageNo, [](uint8_t* data) { data[0] &= ~1; }); },
       [](CheckedFile& f) {
         // Clearing bit 0 frees slot 0, which holds a live record, so the bitmap counts one fewer
         // than n.
         const int n = f.LiveOnPage(f.rids[0].PageNo);
         return "table 'T' record page " + std::to_string(f.rids[0].PageNo) + ": the slot bitmap marks " +
                std::to_string(n - 1) + " records, the record-page index counts " + std::to_string(n);
       }},
      {"a bit past the last slot",
       [](CheckedFile& f) {
         // Byte r/8 holds slot r and the slots after it. Bit 7 lies past the last slot whenever r
         // is not a multiple of 8. With r = 20, byte 2 covers slots 16 to 23, and bit 7 is slot
         // 23, beyond slots 0 to 19.
         const int32_t r = f.recordsPerPage;
         f.EditPage(f.rids[0].PageNo, [r](uint8_t* data) { data[r / 8] |= static_cast<uint8_t>(0x80); });
       },
       [](CheckedFile& f) {
         return "table 'T' record page " + std::to_string(f.rids[0].PageNo) +
                ": the slot bitmap marks slots beyond the page's " + std::to_string(f.recordsPerPage);
       }},
      {"record count of the most-updated file",
       [](CheckedFile& f) { f.SetRecordCount(f.liveRecords + 5); },
       [](CheckedFile& f) {
         // The stored count is raised by 5, while the index still counts liveRecords.
         return "table 'T' most-updated data: record count is " + std::to_string(f.liveRecords + 5) +
                ", the record-page index counts " + std::to_string(f.liveRecords);
       }},
      {"a record page of another table",
       [](CheckedFile& f) { f.EditHeader(f.rids[0].PageNo, [](TORQPageHeader h) { h.SetTableId(9999); }); },
       [](CheckedFile& f) {
         return "table 'T' record page " + std::to_string(f.rids[0].PageNo) + ": the page carries table id 9999";
       }},
      {"a record page turned into an index page",
       [](CheckedFile& f) { f.EditHeader(f.rids[0].PageNo, [](TORQPageHeader h) { h.SetPageType(ptTableIndex); }); },
       [](CheckedFile& f) {
         return "table 'T' record page " + std::to_string(f.rids[0].PageNo) + ": page type is TableIndex Page";
       }},
      {"a used record page marked free in the maps",
       [](CheckedFile& f) { f.MarkFree(f.rids.back().PageNo); },
       [](CheckedFile& f) {
         // The last record's page is in use, yet the allocation maps now call it free.
         return "Page " + std::to_string(f.rids.back().PageNo) +
                " of table 'T' record pages is marked free in the allocation maps";
       }},
  };
  // A healthy file checks the conditions the damage cases rely on before any case runs.
  CheckedFile healthy(1024, {});
  healthy.Fill(100);
  ASSERT_EQ(healthy.Problems(), "");
  // Without spare bits in the last bitmap byte, the "bit past the last slot" case would set a real
  // slot.
  ASSERT_NE(healthy.recordsPerPage % 8, 0) << "the bitmap's last byte has spare bits";
  // If the fourth record sits in slot 4 of the first page, slot 3 there holds no record, so the
  // first case really turns a free slot into a used one.
  ASSERT_TRUE(healthy.rids[3].PageNo == healthy.rids[0].PageNo && healthy.rids[3].Slot == 4)
      << "slot 3 of the first page is free";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh file per case keeps the damages from adding up.
    CheckedFile f(1024, {});
    f.Fill(100);
    c.damage(f);
    const std::string problems = f.Problems();
    EXPECT_NE(problems.find(c.expected(f)), std::string::npos) << problems;
    // Setting SHOW prints each case's full report.
    if (std::getenv("SHOW")) std::cout << c.name << ":\n" << problems;
    // The external check must also report the damaged file, returning 1.
    EXPECT_EQ(f.RunOrqtoolCheck(), 1);
  }
}

}  // namespace
}  // namespace duz
