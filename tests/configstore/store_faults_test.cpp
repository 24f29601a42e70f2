// Disk faults under a store: a record operation whose write fails or comes
// back short is reported and leaves the file byte for byte as it was; an
// append that finds the disk full for good leaves the table as it was for
// every reader; a store that cannot be created leaves no file and keeps the
// one it was to replace.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "dataset/db_error.h"
#include "platform/file_faults.h"
#include "store_fixture.h"

namespace duz::cove {
namespace {

namespace fs = std::filesystem;
using namespace test;
using os::FaultKind;
using os::FileFault;
using os::FileOp;
using os::ScopedFileFaults;

// The store is encrypted and compressed, and has a memo field that the modify operation must
// enlarge. Its two indexes give the table three lists: list 0 plus one list for each index. Lists
// reads all three.
StoreDescription Description() {
  StoreDescription s;
  s.encrypt = true;
  s.encryptAlgo = "Blowfish";
  s.compress = true;
  s.password = "qerix";
  StoreTableDescription t;
  t.name = "T";
  t.fields = {Field("N", cftInteger), Field("Name", cftString, 20), Field("Notes", cftMemo)};
  t.indexes = {Index("ByN", tiPrimary, {0}), Index("ByName", 0, {1})};
  s.tables = {t};
  return s;
}

// Every list of the table as "N:Name:Notes" lines.
std::vector<std::vector<std::string>> Lists(const std::string& path) {
  // This opens a separate OpenStore, so the result is what a fresh reader finds on disk. That
  // store is closed again before the function returns.
  OpenStore st(path, "qerix", "T");
  std::vector<std::vector<std::string>> out;
  for (int list = 0; list < 3; ++list) {
    std::vector<std::string> rows;
    // One Row is reused for every record, because Read overwrites its buffers. A record appended
    // without Notes comes out with a trailing colon, as in "40:zulu:".
    Row r(*st.t);
    for (const RecordRef& ref : st.t->List(list)) {
      r.Read(ref);
      rows.push_back(r.Get("N") + ":" + r.Get("Name") + ":" + r.Get("Notes"));
    }
    out.push_back(rows);
  }
  return out;
}

// The bytes are held as a string so that a mismatch prints through EXPECT_EQ.
std::string Bytes(const std::string& path) {
  const auto b = ReadFileBytes(path);
  return std::string(b.begin(), b.end());
}

// run acts on a store that is already open, so a fault can be armed between opening and running.
struct Operation {
  const char* name;
  std::function<void(OpenStore&)> run;
};

// The append writes a 300-byte memo. The modify replaces Name and swaps the short "memo NN:name"
// note for 500 bytes. The delete removes the record at position 2 of list 0.
const Operation kOperations[] = {
    {"append", [](OpenStore& st) { Row(*st.t).Set("N", "15").Set("Name", "aa").Set("Notes", std::string(300, 'n')).Append(); }},
    {"modify",
     [](OpenStore& st) {
       Row r(*st.t);
       r.Read(st.t->List(0)[1]);
       r.Set("Name", "zz").Set("Notes", std::string(500, 'm'));
       // ModifyRecord takes the ref and the whole buffer set. Fields not set here keep what Read
       // loaded.
       st.t->ModifyRecord(st.t->List(0)[1], r.buffers);
     }},
    {"delete", [](OpenStore& st) { st.t->DeleteRecord(st.t->List(0)[2]); }},
};

class StoreFaults : public ::testing::Test {
 protected:
  // base.fnc is built once per test with three records. Each case then works on a copy made by
  // Fresh, so every fault starts from the same bytes.
  void SetUp() override {
    base = dir / "base.fnc";
    path = dir / "s.fnc";
    CreateStoreFile(base, Description());
    OpenStore st(base, "qerix", "T");
    for (const char* row : {"10:kilo", "20:alpha", "30:mike"}) {
      const std::string text(row);
      // "10:kilo" gives N "10" from the first two characters, Name "kilo" from the fourth
      // character on, and Notes "memo 10:kilo". This split needs every N to have two digits.
      Row(*st.t).Set("N", text.substr(0, 2)).Set("Name", text.substr(3)).Set("Notes", "memo " + text).Append();
    }
  }
  void Fresh() {
    // The remove comes first because copy_file without an overwrite option fails when the target
    // exists.
    fs::remove(path);
    fs::copy_file(base, path);
  }
  // Runs the operation once on a fresh copy with nothing failing. The returned count bounds the
  // nth loops, so each write the operation makes gets its turn to fail.
  int CountWrites(const Operation& o) {
    Fresh();
    OpenStore st(path, "qerix", "T");
    // This entry has Nth 0 and sets no kind. It is used only for Calls(), the number of writes to
    // s.fnc made while it is in scope.
    ScopedFileFaults count(FileFault{FileOp::Write, "s.fnc", 0});
    o.run(st);
    return count.Calls();
  }

  ::duz::test::TempDir dir;
  std::string base, path;
};

TEST_F(StoreFaults, AFailedRecordOperationLeavesTheFileAsItWas) {
  // The first kind fails the write outright with EIO. The second writes less than was asked and
  // reports ENOSPC. Each must surface with the strerror text of its own code.
  const FileFault kinds[] = {
      {FileOp::Write, "s.fnc", 0, FaultKind::Fail, EIO},
      {FileOp::Write, "s.fnc", 0, FaultKind::Short, ENOSPC},
  };
  for (const Operation& o : kOperations) {
    const int calls = CountWrites(o);
    // A zero count would leave the inner loop empty, and the test would pass without checking
    // anything.
    ASSERT_GT(calls, 0) << o.name;
    for (FileFault fault : kinds) {
      for (int nth = 1; nth <= calls; ++nth) {
        SCOPED_TRACE(std::string(o.name) + (fault.Kind == FaultKind::Short ? " short" : " failed") + " write " +
                     std::to_string(nth) + " of " + std::to_string(calls));
        Fresh();
        const std::string before = Bytes(path);
        // Lists opens its own store before the store under test is opened, so lists describes the
        // file as it was.
        const auto lists = Lists(path);
        {
          OpenStore st(path, "qerix", "T");
          // fault is a copy taken from kinds, so setting Nth here does not carry over into later
          // rounds.
          fault.Nth = nth;
          {
            // The fault is armed only around the operation. It is gone before the file is compared
            // and before the follow-up append.
            ScopedFileFaults armed(fault);
            try {
              o.run(st);
              ADD_FAILURE() << "no error";
            } catch (const EDatabaseError& e) {
              EXPECT_EQ(e.Message(), std::string("Stream write error: ") + std::strerror(fault.ErrorCode));
            }
          }
          // Comparing byte for byte rules out partial writes, not just a table that reads back the
          // same.
          EXPECT_EQ(Bytes(path), before);
          // The open table goes on as if the operation had not been asked.
          Row(*st.t).Set("N", "40").Set("Name", "zulu").Append();
        }
        // N 40 and Name "zulu" sort after every row from SetUp, and list 0 keeps arrival order. So
        // the new row goes last in all three lists, and its Notes part is empty.
        auto expected = lists;
        for (auto& list : expected) list.push_back("40:zulu:");
        EXPECT_EQ(Lists(path), expected);
      }
    }
  }
}

// A full disk refuses every write from some moment on, so nothing can be
// put back: the order of the writes alone keeps the table as it was.
TEST_F(StoreFaults, AnAppendOnAFullDiskLeavesTheTableAsItWas) {
  // Only the append is tested under a full disk. Its fault-free write count gives each write from
  // which the disk can start refusing.
  const int calls = CountWrites(kOperations[0]);
  for (int nth = 1; nth <= calls; ++nth) {
    SCOPED_TRACE("disk full from write " + std::to_string(nth) + " of " + std::to_string(calls));
    Fresh();
    const auto lists = Lists(path);
    {
      OpenStore st(path, "qerix", "T");
      // From write nth on, every write to s.fnc is refused, so nothing already written can be
      // undone.
      ScopedFileFaults armed(FileFault{FileOp::Write, "s.fnc", nth, FaultKind::DiskFull});
      // Only the exception type is checked here, not its message.
      EXPECT_THROW(kOperations[0].run(st), EDatabaseError);
    }
    // Only what a reader sees is compared, not bytes, because writes before nth went through and
    // may have changed the file.
    EXPECT_EQ(Lists(path), lists);
  }
}

TEST_F(StoreFaults, AStoreThatCannotBeCreatedLeavesNoFileAndKeepsTheOldOne) {
  // Each fault strikes the first call of its kind on any file ("*"). That can be a file other than
  // s.fnc.
  const FileFault faults[] = {
      {FileOp::Create, "*", 1, FaultKind::Fail, ENOSPC},
      {FileOp::Write, "*", 1, FaultKind::DiskFull},
      {FileOp::Write, "*", 1, FaultKind::Short, EIO},
      {FileOp::Flush, "*", 1, FaultKind::Fail, EIO},
      {FileOp::Rename, "*", 1, FaultKind::Fail, EACCES},
  };
  for (const FileFault& f : faults) {
    for (bool replacing : {false, true}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(f.Op)) + (replacing ? " replacing a store" : " new store"));
      // In the new-store round s.fnc must be absent, because the result is judged by whether the
      // file exists afterwards.
      fs::remove(path);
      if (replacing) fs::copy_file(base, path);
      const std::string before = replacing ? Bytes(path) : "";
      {
        ScopedFileFaults armed(f);
        try {
          CreateStoreFile(path, Description());
          ADD_FAILURE() << "created";
        } catch (const EDatabaseError& e) {
          // A DiskFull fault carries no ErrorCode, so ENOSPC is the code its message is expected
          // to quote.
          const int code = f.Kind == FaultKind::DiskFull ? ENOSPC : f.ErrorCode;
          EXPECT_EQ(e.Message(), "Cannot create file " + path + ". " + std::strerror(code));
        }
      }
      // A failed create must neither leave a new file behind nor remove the one it was to replace.
      EXPECT_EQ(fs::exists(path), replacing);
      if (replacing) {
        EXPECT_EQ(Bytes(path), before);
      }
      std::vector<std::string> names;
      // The whole directory is listed, so any other file left by the failed create shows up as an
      // extra name.
      for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename());
      std::sort(names.begin(), names.end());
      const std::vector<std::string> expected =
          replacing ? std::vector<std::string>{"base.fnc", "s.fnc"} : std::vector<std::string>{"base.fnc"};
      EXPECT_EQ(names, expected);
    }
  }
}

}  // namespace
}  // namespace duz::cove
