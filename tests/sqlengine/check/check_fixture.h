// A database file with one table "T" for consistency-walk tests: filled by
// the engine, damaged through the page manager or in its raw bytes, then
// checked in process and with orqtool.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "sqlengine/table/disk_table.h"
#include "sqlengine/table/table_checker.h"
#include "sqlengine/storage/disk_database_data.h"
#include "sqlengine/storage/free_space_map.h"
#include "sqlengine/storage/page.h"
#include "sqlengine/storage/page_header.h"
#include "sqlengine/storage/page_types.h"
#include "sqlengine/storage/records/field_type_catalogue.h"
#include "support/temp_dir.h"

namespace duz::test {

class CheckedFile {
 public:
  CheckedFile(uint16_t pageSize, TORQPassword password) : password_(std::move(password)), pageSize_(pageSize) {
    TORQDatabaseCreateParams p;
    p.Password = password_;
    p.PageSize = pageSize;
    p.PagesPerExtent = 4;
    p.MaxConnections = 8;
    TORQDiskDatabaseData db;
    db.CreateDatabase(path, p);
  }

  // Table "T" (Id INTEGER, Name VARCHAR(30)) and n records Id = 0…n-1, then
  // every record whose Id ends in 3 deleted; rids holds the live records.
  void Fill(int n, TORQTableMetadata meta = {}) {
    if (meta.Fields.Count() == 0) {
      meta.Fields.Add("Id", SQLNameToAdvancedType("INTEGER"));
      meta.Fields.Add("Name", SQLNameToAdvancedType("VARCHAR"), 30);
    }
    Session([&](TORQDiskDatabaseData& db, int32_t session) {
      TORQDiskTable::Create(db, "T", meta);
      TORQDiskTable t(db, session, "T");
      t.InTransaction = true;
      std::vector<TORQRecordId> all;
      for (int i = 0; i < n; ++i) {
        auto rec = t.NewRecord();
        TORQVariant id, name;
        id.SetAsInt32(i);
        t.Layout().SetValue(rec.data(), 0, id);
        name.SetAsString("Name " + std::to_string(i));
        t.Layout().SetValue(rec.data(), 1, name);
        if (onRecord) onRecord(t, rec, i);
        all.push_back(t.Insert(rec.data()));
      }
      for (int i = 0; i < n; ++i)
        if (i % 10 == 3)
          t.Delete(all[static_cast<size_t>(i)]);
        else
          rids.push_back(all[static_cast<size_t>(i)]);
      t.Commit();
      recordsPerPage = t.Records().RecordsPerPage();
      liveRecords = static_cast<int64_t>(rids.size());
      meta_ = t.Metadata();
      tableId = t.TableId();
    });
  }

  // Records listed on a page.
  int LiveOnPage(int32_t pageNo) const {
    int n = 0;
    for (const TORQRecordId& r : rids) n += r.PageNo == pageNo;
    return n;
  }

  // Changes a page's data area (or its whole buffer) in one commit.
  void EditPage(int32_t pageNo, const std::function<void(uint8_t* data)>& edit, bool wholePage = false) {
    Session([&](TORQDiskDatabaseData& db, int32_t) {
      TORQPage* page = db.Pages().GetPage(kSystemSessionId, pageNo, true, kAnyPageType);
      edit(wholePage ? page->Buffer() : page->Data());
      page->Dirty = true;
      db.Pages().ReleasePage(page);
      db.CommitSession(kSystemSessionId);
    });
  }
  void EditHeader(int32_t pageNo, const std::function<void(TORQPageHeader)>& edit) {
    EditPage(pageNo, [&](uint8_t* buffer) { edit(TORQPageHeader(buffer)); }, true);
  }

  void SetRecordCount(int64_t count) {
    Session([&](TORQDiskDatabaseData& db, int32_t) {
      const TORQTableListEntry e = db.FindTable("T");
      TORQTableCounters c = TORQTableCounters::Parse(db.ReadTableMostUpdated(kSystemSessionId, e));
      c.RecordCount = count;
      db.WriteTableMostUpdated(kSystemSessionId, e, c.Serialize());
      db.CommitSession(kSystemSessionId);
    });
  }

  // Clears the page's bit in its PFS page (unencrypted files only).
  void MarkFree(int32_t pageNo) {
    std::vector<uint8_t> bytes;
    {
      std::ifstream in(path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const TORQFreeSpaceMap map(pageSize_, 4);
    const size_t at = 380 + static_cast<size_t>(map.PfsPageOf(pageNo)) * pageSize_ + 40 +
                      static_cast<size_t>(map.PfsByteOf(pageNo));
    bytes.at(at) &= static_cast<uint8_t>(~(1u << map.PfsBitOf(pageNo)));
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // The walk's lines, one per problem.
  std::string Problems() {
    TORQDiskDatabaseData db;
    db.OpenDatabase(path, password_, true, false, true);
    std::string out;
    for (const std::string& p : TORQTableChecker::CheckDatabase(db)) out += p + "\n";
    return out;
  }

  int RunOrqtoolCheck() {
    std::string cmd = std::string(DUZ_BIN_DIR) + "/orqtool check " + path;
    if (!password_.Password.empty()) cmd += " --password " + password_.Password;
    const int rc = std::system((cmd + " > /dev/null 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }

  // Runs fn on the file opened for writing, with a connected session.
  void Session(const std::function<void(TORQDiskDatabaseData& db, int32_t session)>& fn) {
    TORQDiskDatabaseData db;
    db.OpenDatabase(path, password_, false, false, false);
    const int32_t session = db.ConnectSession(false);
    fn(db, session);
    db.DisconnectSession(session);
    db.CloseDatabase();
  }

  const TORQTableMetadata& Metadata() const { return meta_; }

  TempDir dir;
  const std::string path = dir / "check.fdb";
  std::vector<TORQRecordId> rids;
  int32_t recordsPerPage = 0;
  int64_t liveRecords = 0;
  int32_t tableId = -1;
  // Called for each new record before it is inserted.
  std::function<void(TORQDiskTable& t, std::vector<uint8_t>& record, int i)> onRecord;

 private:
  TORQPassword password_;
  uint16_t pageSize_;
  TORQTableMetadata meta_;
};

}  // namespace duz::test
