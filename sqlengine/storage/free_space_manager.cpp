/*
 * Tracks which pages of the database file are in use through two kinds of map page. PFS pages hold
 * one used bit per page. EAM pages hold a two-bit pair per extent, where bit 2 marks the extent
 * full and the value 1 marks it partly used. Map reads go through OperationMap, which keeps a copy
 * of each page in loaded_ and reads the page again when its stamp differs from operation_. Each
 * change is written through store_ straight away. Allocation, freeing, growth and shrinking update
 * TotalPageCount and HighestPageInUse directly in the caller's header.
 */
#include "sqlengine/storage/free_space_manager.h"

#include <algorithm>

#include "platform/error.h"
#include "sqlengine/orq_raise.h"
#include "sqlengine/storage/page_header.h"
#include "sqlengine/storage/page_types.h"

namespace duz {

namespace {
// Native numbers of "Wrong page type..." by map operation.
constexpr int kWrongTypeScanEam = 30423;
constexpr int kWrongTypeScanPfs = 30424;
constexpr int kWrongTypeMarkUsed = 30428;
constexpr int kWrongTypeMarkFree = 30430;
constexpr int kWrongTypeHighest = 30432;
}  // namespace

// The header is held by reference, so the counts changed here are the caller's. map_ takes the
// page size and pages per extent only once, at construction.
TORQDatabaseFreeSpaceManager::TORQDatabaseFreeSpaceManager(TORQMapPageStore& store, TORQMainHeader& header)
    : store_(store), header_(header), map_(header.PageSize, header.PagesPerExtent) {}

// A tenth of the page count, never less than one extent. With 8 pages per extent, 200 pages give a
// step of 20 and 50 pages give 8.
int32_t TORQDatabaseFreeSpaceManager::GrowthStep() const {
  return std::max<int32_t>(header_.TotalPageCount / 10, header_.PagesPerExtent);
}

// Reads into the caller's buffer and bypasses loaded_, so Check leaves the operation cache
// untouched.
void TORQDatabaseFreeSpaceManager::LoadMap(int64_t pageNo, uint16_t expectedType, int wrongTypeError,
                                           std::vector<uint8_t>& buf) {
  buf.resize(header_.PageSize);
  store_.ReadMapPage(static_cast<int32_t>(pageNo), buf.data());
  uint16_t type = TORQPageHeader(buf.data()).PageType();
  if (type != expectedType)
    RaiseORQFmt(wrongTypeError, "Wrong page type. Found '%s', but expecting: '%s'", PageTypeName(type).c_str(),
                PageTypeName(expectedType).c_str());
}

std::vector<uint8_t>& TORQDatabaseFreeSpaceManager::OperationMap(int64_t pageNo, uint16_t expectedType,
                                                                int wrongTypeError) {
  TORQLoadedMapPage& page = loaded_[pageNo];
  if (page.Operation != operation_) {
    // The stamp is cleared before the read, so a read that throws leaves the entry stale instead
    // of marking half-filled bytes as current.
    page.Operation = 0;
    page.Bytes.resize(header_.PageSize);
    store_.ReadMapPage(static_cast<int32_t>(pageNo), page.Bytes.data());
    page.Operation = operation_;
  }
  // The type is checked on every call, cached or not, with each caller passing its own error
  // number.
  const uint16_t type = TORQPageHeader(page.Bytes.data()).PageType();
  if (type != expectedType)
    RaiseORQFmt(wrongTypeError, "Wrong page type. Found '%s', but expecting: '%s'", PageTypeName(type).c_str(),
                PageTypeName(expectedType).c_str());
  return page.Bytes;
}

void TORQDatabaseFreeSpaceManager::CreateMapPage(int64_t pageNo, uint16_t type) {
  std::vector<uint8_t> buf(header_.PageSize, 0);
  TORQPageHeader(buf.data()).Init(type, RandomInitialChangeCounter());
  buf[kPageHeaderSize] = 1;  // PFS: its own bit; EAM: its first extent partly used
  // The cached copy is dropped so that a later OperationMap in the same operation reads the page
  // just written, not the old bytes.
  loaded_.erase(pageNo);
  store_.WriteMapPage(static_cast<int32_t>(pageNo), buf.data());
}

bool TORQDatabaseFreeSpaceManager::IsPageUsed(int32_t pageNo) {
  // Pages outside the file count as free, and no map is read for them.
  if (pageNo < 0 || pageNo >= header_.TotalPageCount) return false;
  BeginOperation();
  const std::vector<uint8_t>& pfs = OperationMap(map_.PfsPageOf(pageNo), ptPFS, kWrongTypeScanPfs);
  return (pfs[kPageHeaderSize + map_.PfsByteOf(pageNo)] >> map_.PfsBitOf(pageNo)) & 1;
}

// First free page of an extent group whose EAM pair says it is not full.
int32_t TORQDatabaseFreeSpaceManager::ScanGroup(int64_t group) {
  const int64_t total = header_.TotalPageCount;
  const int64_t eamPage = map_.EamPageNo(group);
  if (eamPage >= total) return -1;
  const std::vector<uint8_t>& eam = OperationMap(eamPage, ptEAM, kWrongTypeScanEam);
  const std::vector<uint8_t>* pfs = nullptr;
  int64_t loadedPfs = -1;
  const int64_t e = map_.PagesPerExtent();
  for (int64_t i = 0; i < map_.DataSize(); ++i) {
    uint8_t byte = eam[kPageHeaderSize + i];
    // The byte 0xFF means all four pairs are 3, so every extent in this byte is full.
    if (byte == 0xFF) continue;
    for (int j = 0; j < 4; ++j) {
      // Each byte holds four pairs. With group 0, byte 2 and j = 1 this is extent 9, which is
      // pages 72 to 79 at 8 pages per extent.
      int64_t extent = group * map_.ExtentsPerEam() + 4 * i + j;
      int64_t first = extent * e;
      // Extents are visited in ascending order, so the first one past the file ends the scan of
      // the whole group.
      if (first >= total) return -1;
      // Bit 2 of the pair is the full flag, so pairs of 0 and 1 may still hold free pages.
      if ((byte >> (2 * j)) & 2) continue;
      int64_t end = std::min(first + e, total);
      for (int64_t p = first; p < end; ++p) {
        int64_t pfsPage = map_.PfsPageOf(p);
        // The PFS page is fetched again only when the scan crosses into another PFS range.
        if (pfsPage != loadedPfs) {
          pfs = &OperationMap(pfsPage, ptPFS, kWrongTypeScanPfs);
          loadedPfs = pfsPage;
        }
        // Map pages never count as free, even when their bit is clear.
        if (!(((*pfs)[kPageHeaderSize + map_.PfsByteOf(p)] >> map_.PfsBitOf(p)) & 1) && !map_.IsMapPage(p))
          return static_cast<int32_t>(p);
      }
    }
  }
  return -1;
}

int32_t TORQDatabaseFreeSpaceManager::AllocatePage() {
  // Growth starts after the highest page in use: a header that puts it
  // outside the file would make the file grow without bound.
  if (header_.HighestPageInUse < -1 || header_.HighestPageInUse >= header_.TotalPageCount)
    RaiseORQ(20237, "Invalid database format");
  BeginOperation();
  int32_t found = -1;
  // When no page is in use or the file is empty, the scan is skipped and Grow supplies the page.
  if (header_.HighestPageInUse >= 0 && header_.TotalPageCount > 0) {
    // The group holding the last page is scanned first, then the others from group 0 upward.
    int64_t lastGroup = (static_cast<int64_t>(header_.TotalPageCount) - 1) / map_.PagesPerEam();
    found = ScanGroup(lastGroup);
    for (int64_t g = 0; found < 0 && g < lastGroup; ++g) found = ScanGroup(g);
  }
  if (found < 0 || found >= header_.TotalPageCount) found = Grow();
  // tolerateSame is false here, so a page the maps already mark used raises "already used" and is
  // not handed out twice.
  SetUsedBit(found, true, false);
  header_.HighestPageInUse = std::max(header_.HighestPageInUse, found);
  return found;
}

// Returns the first non-map page after HighestPageInUse and always enlarges the file: by 6 pages
// when it is empty, otherwise by GrowthStep. Example: 200 pages, highest page 199 and 8 pages per
// extent give a step of 20, new page 200 (unless that is a map page) and a new count of 220.
int32_t TORQDatabaseFreeSpaceManager::Grow() {
  int64_t newPage = static_cast<int64_t>(header_.HighestPageInUse) + 1;
  while (map_.IsMapPage(newPage)) ++newPage;
  const int64_t oldTotal = header_.TotalPageCount;
  int64_t amount = oldTotal == 0 ? 6 : GrowthStep();
  // Stretches the growth so that newPage falls inside the new count. With 10 pages, a step of 8
  // and newPage 30, amount becomes 21 and the count becomes 31.
  if (oldTotal + amount <= newPage) amount = newPage - oldTotal + 1;
  while (map_.IsMapPage(oldTotal + amount - 1)) ++amount;
  // The new count is checked in 64 bits before it is narrowed to int32_t.
  if (oldTotal + amount > INT32_MAX) RaiseORQFmt(30430, "Page: %d cannot be addressed. TotalPageCount=%d",
                                                 static_cast<int>(newPage), header_.TotalPageCount);
  const int64_t newTotal = oldTotal + amount;
  // The store is resized before any new map page is written into the added range.
  store_.SetPageCount(static_cast<int32_t>(newTotal));
  header_.TotalPageCount = static_cast<int32_t>(newTotal);
  std::vector<int64_t> created;
  // Starts at the PFS page covering oldTotal. Only PFS pages at or past oldTotal are new, because
  // earlier ones already exist.
  for (int64_t p = map_.PfsPageOf(oldTotal); p < newTotal; p += map_.PagesPerPfs())
    if (p >= oldTotal) {
      CreateMapPage(p, ptPFS);
      created.push_back(p);
    }
  for (int64_t g = oldTotal / map_.PagesPerEam(); map_.EamPageNo(g) < newTotal; ++g) {
    int64_t p = map_.EamPageNo(g);
    if (p >= oldTotal) {
      CreateMapPage(p, ptEAM);
      created.push_back(p);
    }
  }
  // A new map page's first data byte already covers itself: marking it must
  // not fail as "already used".
  for (int64_t p : created) SetUsedBit(static_cast<int32_t>(p), true, true);
  // The returned page is not marked yet, and AllocatePage marks it.
  return static_cast<int32_t>(newPage);
}

void TORQDatabaseFreeSpaceManager::SetUsedBit(int32_t pageNo, bool used, bool tolerateSame) {
  // The range is checked against the current count, so a page removed by a shrink raises "cannot
  // be addressed".
  if (pageNo < 0 || pageNo >= header_.TotalPageCount)
    RaiseORQFmt(used ? 30430 : 30431, "Page: %d cannot be addressed. TotalPageCount=%d", pageNo,
                header_.TotalPageCount);
  const int64_t pfsPage = map_.PfsPageOf(pageNo);
  std::vector<uint8_t>& pfs = OperationMap(pfsPage, ptPFS, used ? kWrongTypeMarkUsed : kWrongTypeMarkFree);
  uint8_t& byte = pfs[kPageHeaderSize + map_.PfsByteOf(pageNo)];
  const uint8_t mask = static_cast<uint8_t>(1u << map_.PfsBitOf(pageNo));
  bool isSet = byte & mask;
  // Setting a bit to the value it already has raises unless tolerateSame is set. The PFS page is
  // written only when a bit changed.
  if (isSet == used) {
    if (!tolerateSame) RaiseORQFmt(used ? 30425 : 30427, used ? "Page: %d already used" : "Page: %d already free", pageNo);
  } else {
    byte = used ? (byte | mask) : (byte & ~mask);
    store_.WriteMapPage(static_cast<int32_t>(pfsPage), pfs.data());
  }
  // The extent pair is recomputed even when the bit did not change.
  UpdateExtentPair(map_.ExtentOf(pageNo));
}

// Counts the used bits of the extent's pages below TotalPageCount. It stores 3 when all are used,
// 1 when some are and 0 when none are. With 8 pages per extent, 5 used pages give 1. A last extent
// cut short by the end of the file can never reach 3.
void TORQDatabaseFreeSpaceManager::UpdateExtentPair(int64_t extent) {
  const int64_t total = header_.TotalPageCount;
  const int64_t eamPage = map_.EamPageOfExtent(extent);
  // No EAM page exists for this extent inside the file, so there is nothing to update.
  if (eamPage >= total) return;
  const int64_t first = extent * map_.PagesPerExtent();
  const int64_t end = first + map_.PagesPerExtent();
  const std::vector<uint8_t>* pfs = nullptr;
  int64_t loadedPfs = -1;
  int64_t used = 0;
  for (int64_t p = first; p < end && p < total; ++p) {
    int64_t pfsPage = map_.PfsPageOf(p);
    if (pfsPage != loadedPfs) {
      pfs = &OperationMap(pfsPage, ptPFS, kWrongTypeMarkUsed);
      loadedPfs = pfsPage;
    }
    used += ((*pfs)[kPageHeaderSize + map_.PfsByteOf(p)] >> map_.PfsBitOf(p)) & 1;
  }
  uint8_t pair = used == map_.PagesPerExtent() ? 3 : used > 0 ? 1 : 0;
  std::vector<uint8_t>& eam = OperationMap(eamPage, ptEAM, kWrongTypeMarkUsed);
  uint8_t& byte = eam[kPageHeaderSize + map_.EamByteOf(extent)];
  const int shift = map_.EamShiftOf(extent);
  uint8_t updated = static_cast<uint8_t>((byte & ~(3u << shift)) | (pair << shift));
  // The EAM page is written only when the pair actually changed.
  if (updated != byte) {
    byte = updated;
    store_.WriteMapPage(static_cast<int32_t>(eamPage), eam.data());
  }
}

void TORQDatabaseFreeSpaceManager::FreePage(int32_t pageNo) {
  // Map pages are refused before any bit is touched.
  if (map_.IsMapPage(pageNo)) RaiseORQFmt(30434, "Cannot delete PFS or EAM page. PageNo=%d", pageNo);
  BeginOperation();
  SetUsedBit(pageNo, false, false);
  store_.MarkPageFreed(pageNo);
  // The highest page in use is found again from the maps, and the file may then shrink down to it.
  header_.HighestPageInUse = FindHighestUsed();
  ShrinkIfPossible();
}

int32_t TORQDatabaseFreeSpaceManager::FindHighestUsed() {
  const int64_t total = header_.TotalPageCount;
  if (total <= 0) return -1;
  // Walks the PFS pages backward, from the one covering the last page down to 0. Bit r of a PFS
  // page stands for page pfsPage + r.
  for (int64_t pfsPage = map_.PfsPageOf(total - 1); pfsPage >= 0; pfsPage -= map_.PagesPerPfs()) {
    const std::vector<uint8_t>& pfs = OperationMap(pfsPage, ptPFS, kWrongTypeHighest);
    // Bits past the last page of the file are ignored.
    int64_t last = std::min<int64_t>(total - 1 - pfsPage, map_.PagesPerPfs() - 1);
    for (int64_t r = last; r >= 0; --r) {
      if (!((pfs[kPageHeaderSize + r / 8] >> (r % 8)) & 1)) continue;
      // Map pages are never reported as the highest page, so the result is -1 when only map pages
      // are marked used.
      if (!map_.IsMapPage(pfsPage + r)) return static_cast<int32_t>(pfsPage + r);
    }
  }
  return -1;
}

// Removes only whole steps of spare pages. With 300 pages, highest page 150 and a step of 30, 149
// pages are spare, 120 are removed and 180 remain.
void TORQDatabaseFreeSpaceManager::ShrinkIfPossible() {
  const int32_t step = GrowthStep();
  const int32_t spare = header_.TotalPageCount - 1 - header_.HighestPageInUse;
  if (spare < step) return;
  header_.TotalPageCount -= spare / step * step;
  store_.SetPageCount(header_.TotalPageCount);
}

void TORQDatabaseFreeSpaceManager::Truncate() {
  // Removes every page past the highest in use. With 180 pages and highest page 150, 29 pages are
  // removed and 151 remain.
  const int32_t n = header_.TotalPageCount - 1 - header_.HighestPageInUse;
  if (n <= 0) return;
  header_.TotalPageCount -= n;
  store_.SetPageCount(header_.TotalPageCount);
}

// Returns problems as text instead of raising, and checks at most pageLimit pages. A map page that
// fails to load is recorded and its range is skipped. Its pages then stay 0 in usedBits, so the
// EAM check counts them as free.
std::vector<std::string> TORQDatabaseFreeSpaceManager::Check(int64_t pageLimit) {
  std::vector<std::string> problems;
  const int64_t total = std::min<int64_t>(header_.TotalPageCount, pageLimit);
  auto readMap = [&](int64_t p, uint16_t type, std::vector<uint8_t>& buf) {
    try {
      LoadMap(p, type, kWrongTypeHighest, buf);
      return true;
    } catch (const Exception& e) {
      problems.push_back(Format("Map page %lld: %s", static_cast<long long>(p), e.what()));
      return false;
    }
  };
  std::vector<uint8_t> pfs, eam;
  int64_t highest = -1;
  std::vector<uint8_t> usedBits(static_cast<size_t>(std::max<int64_t>(total, 0)), 0);
  for (int64_t pfsPage = 0; pfsPage < total; pfsPage += map_.PagesPerPfs()) {
    if (!readMap(pfsPage, ptPFS, pfs)) continue;
    for (int64_t p = pfsPage; p < total && p < pfsPage + map_.PagesPerPfs(); ++p) {
      bool used = (pfs[kPageHeaderSize + map_.PfsByteOf(p)] >> map_.PfsBitOf(p)) & 1;
      usedBits[p] = used;
      if (map_.IsMapPage(p) && !used)
        problems.push_back(Format("Map page %lld is not marked used", static_cast<long long>(p)));
      if (used && !map_.IsMapPage(p)) highest = p;
    }
  }
  if (highest != header_.HighestPageInUse)
    problems.push_back(Format("Highest page in use is %d in the header, %lld in the maps", header_.HighestPageInUse,
                              static_cast<long long>(highest)));
  for (int64_t g = 0; map_.EamPageNo(g) < total; ++g) {
    if (!readMap(map_.EamPageNo(g), ptEAM, eam)) continue;
    for (int64_t x = g * map_.ExtentsPerEam(); x < (g + 1) * map_.ExtentsPerEam(); ++x) {
      int64_t first = x * map_.PagesPerExtent();
      if (first >= total) break;
      int64_t used = 0;
      for (int64_t p = first; p < first + map_.PagesPerExtent() && p < total; ++p) used += usedBits[p];
      int pair = (eam[kPageHeaderSize + map_.EamByteOf(x)] >> map_.EamShiftOf(x)) & 3;
      bool full = used == map_.PagesPerExtent();
      // Only the full flag is compared, so a pair of 0 where 1 is due, or 1 where 0 is due, goes
      // unreported.
      if (((pair & 2) != 0) != full)
        problems.push_back(Format("Extent %lld: EAM says %s, PFS counts %lld used pages", static_cast<long long>(x),
                                  (pair & 2) ? "full" : "not full", static_cast<long long>(used)));
    }
  }
  return problems;
}

}  // namespace duz
