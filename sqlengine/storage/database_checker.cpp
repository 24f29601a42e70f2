/*
 * Checks a disk database for structural damage and collects each finding as a text line instead of
 * stopping at the first one. Check resets the shared state and runs one Pass. The Pass examines
 * the main header and file size, then the free-space maps, then the internal files reached from
 * the system directory and table list, and finally every page the maps mark as used. Each internal
 * file's pages are claimed for a named owner in owners_, so pages that are reached twice, lie
 * outside the file or are marked free get reported, and the final sweep can find used pages that
 * no structure reaches. Errors are caught per step and become problem lines, so one damaged
 * structure does not hide the rest.
 */
#include "sqlengine/storage/database_checker.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "platform/error.h"
#include "sqlengine/storage/buffer_compression.h"
#include "platform/byte_order.h"
#include "sqlengine/storage/disk_database_data.h"
#include "sqlengine/storage/page_header.h"
#include "sqlengine/storage/page_types.h"
#include "sqlengine/storage/system_directory.h"

namespace duz {

class TORQDatabaseChecker::Pass {
 public:
  explicit Pass(TORQDatabaseChecker& checker) : checker_(checker), pm_(checker.db_.Pages()) {}

  std::vector<std::string> Run() {
    // Order matters. Header sets present_ and pageLimit_, which the free-space check and every
    // Claim rely on, and Structures fills owners_ before PagesInUse reads it.
    Header();
    for (auto& p : pm_.FreeSpace().Check(present_)) Problem(p);
    Structures();
    PagesInUse();
    // The collected lines are moved out of the checker rather than copied.
    return std::move(checker_.problems_);
  }

 private:
  static constexpr int32_t kSession = kSystemSessionId;

  void Problem(std::string text) { checker_.Problem(std::move(text)); }

  // Runs one step; an engine error becomes a problem line for `what`.
  bool Step(const std::string& what, const std::function<void()>& fn) {
    // Only errors derived from std::exception are caught. The step's name prefixes the message, as
    // in "File size: ...".
    try {
      fn();
      return true;
    } catch (const std::exception& e) {
      Problem(what + ": " + e.what());
      return false;
    }
  }

  void Header() {
    const TORQMainHeader& h = pm_.Header();
    if (h.State != kStateConsistent) Problem(Format("Main header: state byte is %d, the database needs repair", h.State));
    // Written as a negation, so a NaN version also counts as too old.
    if (!(h.FormatVersion >= kMinSoundFormatVersion))
      Problem(Format("Main header: format version %g is too old, the database needs repair", h.FormatVersion));
    if (h.HighestPageInUse >= h.TotalPageCount)
      Problem(Format("Main header: highest page in use %d is beyond the total page count %d", h.HighestPageInUse,
                     h.TotalPageCount));
    Step("File size", [&] {
      // For example, with base offset 0, 4096-byte pages and 10 pages, the file must be
      // kPagesOffset + 40960 bytes long.
      const uint64_t expected = pm_.BaseOffset() + kPagesOffset + static_cast<uint64_t>(h.TotalPageCount) * h.PageSize;
      const uint64_t size = pm_.File().Size();
      const uint64_t start = pm_.BaseOffset() + kPagesOffset;
      // Counts whole pages after the page area start. A trailing partial page is not counted, and
      // a file no longer than the start gives 0.
      present_ = size > start ? static_cast<int64_t>((size - start) / h.PageSize) : 0;
      // Claims are accepted only for pages that the header promises and the file also holds.
      checker_.pageLimit_ = static_cast<int32_t>(std::min<int64_t>(h.TotalPageCount, present_));
      if (size != expected)
        Problem(Format("File size is %llu bytes, the header's %d pages need %llu", static_cast<unsigned long long>(size),
                       h.TotalPageCount, static_cast<unsigned long long>(expected)));
    });
  }

  // Records that `owner` uses the pages of a chain.
  void Claim(const std::vector<int32_t>& chain, const std::string& owner) {
    for (int32_t p : chain) checker_.Claim(p, owner);
  }

  void Transacted(const std::string& owner, int32_t start, uint16_t type, uint8_t compression,
                  std::string* content = nullptr) {
    TORQInternalDBTransactedAccessFile f(pm_, type, compression);
    Step(owner, [&] {
      // Pages are claimed before the content is read, so a chain whose content fails still owns
      // its pages. content is set only when the read succeeds.
      f.Open(start);
      Claim(f.Chain(kSession), owner);
      std::string c = f.Read(kSession);
      if (content) *content = std::move(c);
    });
  }

  void Direct(const std::string& owner, int32_t start, uint16_t type, int32_t expectedSize) {
    TORQInternalDBDirectAccessFile f(pm_, type);
    Step(owner, [&] {
      f.Open(start);
      Claim(f.Pages(), owner);
      // A negative expectedSize skips the size comparison.
      if (expectedSize >= 0 && f.Size() != expectedSize)
        Problem(Format("%s holds %d bytes instead of %d", owner.c_str(), f.Size(), expectedSize));
    });
  }

  void Structures() {
    std::string dir;
    // The system directory is read from page 2 without compression.
    Transacted("system directory", 2, ptFileSystemDirectory, 0, &dir);
    // Each entry is 5 bytes: a kind byte followed by a little-endian i32 start page. A trailing
    // partial entry is reported here and skipped by the loop.
    if (dir.size() % 5 != 0) Problem(Format("System directory: size %zu is not a whole number of entries", dir.size()));
    int32_t sessionsStart = -1, listStart = -1;
    for (size_t at = 0; at + 5 <= dir.size(); at += 5) {
      const uint8_t kind = static_cast<uint8_t>(dir[at]);
      const int32_t start = le::GetI32(reinterpret_cast<const uint8_t*>(dir.data()) + at + 1);
      // For an unknown kind, slot refers to listStart but stays unwritten, because the first
      // branch only reports the kind.
      int32_t& slot = kind == kDirActiveSessions ? sessionsStart : listStart;
      if (kind != kDirActiveSessions && kind != kDirTableList)
        Problem(Format("System directory: unknown entry kind %d", kind));
      else if (slot >= 0)
        Problem(Format("System directory: entry kind %d is listed twice", kind));
      else
        slot = start;
    }
    // slots stays -1 when the sessions file is missing or unreadable, and that disables the
    // locks-file size check below.
    int32_t slots = -1;
    if (sessionsStart < 0) {
      Problem("System directory: no active sessions file");
    } else {
      // The file is opened twice: once to claim its pages and once more to read its size into
      // slots.
      Direct("active sessions file", sessionsStart, ptActiveSessionList, -1);
      TORQInternalDBDirectAccessFile f(pm_, ptActiveSessionList);
      Step("active sessions file", [&] {
        f.Open(sessionsStart);
        slots = f.Size();
      });
      if (slots == 0) Problem("Active sessions file: no connection slots");
    }
    if (listStart < 0) {
      Problem("System directory: no table list");
      return;
    }
    std::string list;
    Transacted("table list", listStart, ptTableList, 0, &list);
    // Starts true only when a table walker is set. Any table whose own files report problems
    // clears it.
    walkTables_ = static_cast<bool>(checker_.tableWalk_);
    if (list.size() % kTableListEntrySize != 0)
      Problem(Format("Table list: size %zu is not a whole number of entries", list.size()));
    TORQTableListFile tables(pm_);
    Step("table list", [&] {
      tables.Open(listStart);
      tables.Load(kSession);
    });
    int32_t nextId = 0;
    Step("next object id", [&] {
      uint8_t b[4];
      pm_.ReadDirect(kNextObjectIdByte, b, 4, 30400);
      nextId = le::GetI32(b);
    });
    std::set<std::string> names;
    std::set<int32_t> ids;
    for (const TORQTableListEntry& e : tables.Entries()) {
      const std::string who = "table '" + e.Name + "'";
      // Names are compared upper-cased, so names that differ only in case count as duplicates.
      if (!names.insert(UpperName(e.Name)).second) Problem("Table list: " + who + " is listed twice");
      if (!ids.insert(e.TableId).second) Problem(Format("Table list: table id %d is used twice", e.TableId));
      if (e.TableId > nextId)
        Problem(Format("Table list: %s has id %d above the next object id %d", who.c_str(), e.TableId, nextId));
      std::string metadata, mostUpdated;
      // The count taken before this table's files are read shows afterwards whether those files
      // added problems.
      const size_t before = checker_.problems_.size();
      Transacted(who + " metadata", e.MetadataStart, ptTableMetaData, kCompressionZlib, &metadata);
      Transacted(who + " most-updated data", e.MostUpdatedStart, ptTableMostUpdated, 0, &mostUpdated);
      // Each connection slot takes 12 bytes in a locks file, so 8 slots mean 96 bytes.
      Direct(who + " locks file", e.LocksStart, ptTableLocks, slots > 0 ? 12 * slots : -1);
      if (!checker_.tableWalk_) continue;
      // A problem from any of the three files skips this table's walk.
      if (checker_.problems_.size() != before) {
        // The table's own pages cannot be told without its files.
        walkTables_ = false;
        continue;
      }
      // The walker receives the metadata and most-updated contents already read, and any failure
      // it raises is reported under the table's name.
      Step(who, [&] { checker_.tableWalk_(checker_, e, metadata, mostUpdated); });
    }
  }

  // Every page the maps mark used must have a sound header (and, when
  // encrypted, decrypt with a matching checksum); pages of internal-file
  // types must belong to one of the files walked above.
  void PagesInUse() {
    // Only pages the file actually holds are swept, even when the header counts more.
    const int32_t total = static_cast<int32_t>(std::min<int64_t>(pm_.Header().TotalPageCount, present_));
    const auto& map = pm_.FreeSpace().Map();
    for (int32_t p = 0; p < total; ++p) {
      // Map pages are skipped here; Claim reports them if a structure uses one.
      if (map.IsMapPage(p)) continue;
      bool used = false;
      // A failed map lookup is reported and the page is skipped, and free pages are skipped as
      // well.
      if (!Step(Format("Page %d", p), [&] { used = pm_.FreeSpace().IsPageUsed(p); }) || !used) continue;
      Step(Format("Page %d", p), [&] {
        TORQPage* page = pm_.GetPage(kSession, p, false, kAnyPageType);
        const std::string signature(reinterpret_cast<const char*>(page->Buffer()), 4);
        const uint16_t type = page->Header().PageType();
        pm_.ReleasePage(page);
        if (signature != "ORQP") Problem(Format("Page %d: no page signature", p));
        // Types up to ptPFS or beyond ptTableIndex never belong to a used page. Internal-file
        // types need an owner, and table types need one only when every table was walked.
        if (type <= ptPFS || type > ptTableIndex)
          Problem(Format("Page %d: page type %d cannot be in use here", p, type));
        else if (type >= ptFileSystemDirectory && type <= ptTableMostUpdated && !checker_.owners_.count(p))
          Problem(Format("Page %d (%s) belongs to no internal file", p, PageTypeName(type).c_str()));
        else if (type >= ptTableRecord && walkTables_ && !checker_.owners_.count(p))
          Problem(Format("Page %d (%s) is marked used but no structure reaches it", p, PageTypeName(type).c_str()));
      });
    }
  }

  TORQDatabaseChecker& checker_;
  TORQDiskPageManager& pm_;
  int64_t present_ = 0;  // whole pages the file holds
  // Every table was walked, so every used page must have been reached.
  bool walkTables_ = false;
};

std::vector<std::string> TORQDatabaseChecker::Check() {
  owners_.clear();
  problems_.clear();
  // pageLimit_ 0 makes every Claim report the page as outside the file until Header sets the
  // limit. If the file-size step fails, the limit stays 0.
  pageLimit_ = 0;
  return Pass(*this).Run();
}

bool TORQDatabaseChecker::Claim(int32_t pageNo, const std::string& owner) {
  // Out-of-range pages are reported and are not recorded as owned.
  if (pageNo < 0 || pageNo >= pageLimit_) {
    Problem(Format("Page %d of %s is outside the file", pageNo, owner.c_str()));
    return false;
  }
  // emplace keeps the first owner, so a second claimant is reported together with the first.
  auto [it, fresh] = owners_.emplace(pageNo, owner);
  if (!fresh) Problem(Format("Page %d belongs to both %s and %s", pageNo, it->second.c_str(), owner.c_str()));
  try {
    if (!db_.Pages().FreeSpace().IsPageUsed(pageNo))
      Problem(Format("Page %d of %s is marked free in the allocation maps", pageNo, owner.c_str()));
  } catch (const std::exception& e) {
    Problem(owner + ": " + e.what());
  }
  // A map page is reported after it has been recorded as owned, and false is returned.
  if (db_.Pages().FreeSpace().Map().IsMapPage(pageNo)) {
    Problem(Format("Page %d of %s is an allocation map page", pageNo, owner.c_str()));
    return false;
  }
  return true;
}

}  // namespace duz
