/*
 * Implements both internal-file kinds. The transacted kind walks the next-page links with Chain on
 * each call, reads and rewrites the whole image through the page manager under a session, and
 * decompresses when the algorithm byte is nonzero. The direct kind resolves its chain once, in
 * Create or Open, keeps it in chain_, and then turns byte positions into file offsets with
 * ByteOffset for unbuffered reads, writes and byte locks. Both treat startPage_ of -1 as closed,
 * and their reads, writes and locks first pass RequireOpen.
 */
#include "sqlengine/storage/internal_file.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "sqlengine/storage/buffer_compression.h"
#include "platform/byte_order.h"
#include "sqlengine/storage/disk_page_manager.h"
#include "sqlengine/orq_raise.h"
#include "sqlengine/storage/page_hold.h"
#include "sqlengine/storage/page_manager.h"

namespace duz {

TORQInternalDBTransactedAccessFile::TORQInternalDBTransactedAccessFile(TORQPageManager& pages, uint16_t pageType,
                                                                       uint8_t compression, int compressionLevel)
    : pages_(pages), pageType_(pageType), compression_(compression), level_(compressionLevel) {}

void TORQInternalDBTransactedAccessFile::RequireOpen(const char* operation) const {
  if (startPage_ < 0) RaiseORQFmt(30389, "Cannot perform this operation (%s) on closed internal file", operation);
}

int32_t TORQInternalDBTransactedAccessFile::Create(int32_t sessionId) {
  if (startPage_ >= 0) RaiseORQFmt(30383, "Cannot create Internal file. File already exists. StartPageNo=%d", startPage_);
  TORQPageHold page(pages_, pages_.AddPage(sessionId, pageType_));
  uint8_t* d = page->Data();
  std::memset(d, 0, page->DataSize());
  // The stored and logical sizes in bytes 1..8 stay zero from the memset; only the header size and
  // the algorithm id are set.
  d[0] = kInternalFileHeaderSize;
  d[9] = compression_;
  page->Dirty = true;
  startPage_ = page->PageNo;
  return startPage_;
}

void TORQInternalDBTransactedAccessFile::Open(int32_t startPageNo) {
  // Nothing is read here, so a bad start page only shows up at the first Chain, Stamp or Read.
  if (startPage_ >= 0) RaiseORQFmt(30383, "Cannot create Internal file. File already exists. StartPageNo=%d", startPage_);
  startPage_ = startPageNo;
}

std::vector<int32_t> TORQInternalDBTransactedAccessFile::Chain(int32_t sessionId) {
  RequireOpen("GetChain");
  std::vector<int32_t> chain;
  // The page count of a disk file as this process last read it bounds the
  // chain; the file lock and header read are paid only for a page beyond it
  // (another process may have grown the file since).
  auto* disk = dynamic_cast<TORQDiskPageManager*>(&pages_);
  int32_t total = disk ? disk->Header().TotalPageCount : pages_.GetTotalPageCount();
  std::set<int32_t> seen;  // a chain that loops back is damaged, not endless
  for (int32_t next = startPage_; next != -1;) {
    // For a disk file the count is refreshed only when a link reaches the cached total, so
    // ordinary chains never take the file lock.
    if (next >= total && disk) total = pages_.GetTotalPageCount();
    // A link of -1 ends the loop, so this catches other negatives, pages past the end and
    // revisits. For the chain 5, 9, 5 the second 5 is already in seen and the error reports index
    // 2.
    if (next < 0 || next >= total || !seen.insert(next).second)
      RaiseORQFmt(20300, "Error getting %d-th table file page. Probably database is corrupted and needs repair.",
                  static_cast<int>(chain.size()));
    chain.push_back(next);
    TORQPageHold page(pages_, pages_.GetPage(sessionId, next, true, static_cast<uint8_t>(pageType_)));
    next = page->Header().NextPage();
  }
  return chain;
}

std::optional<int32_t> TORQInternalDBTransactedAccessFile::Stamp(int32_t sessionId) {
  RequireOpen("Read");
  TORQPageHold page(pages_, pages_.GetPage(sessionId, startPage_, true, static_cast<uint8_t>(pageType_)));
  // A page with no header area has no change counter to report.
  if (page->List != TORQPageListKind::SharedCache || page->HeaderSize() == 0 || page->Header().NextPage() != -1)
    return std::nullopt;
  return page->Header().ChangeCounter();
}

std::string TORQInternalDBTransactedAccessFile::Read(int32_t sessionId) {
  RequireOpen("Read");
  const size_t d = pages_.DataSize();
  std::vector<int32_t> chain = Chain(sessionId);
  int32_t stored, logical;
  uint8_t algorithm;
  std::string bytes;
  {
    TORQPageHold first(pages_, pages_.GetPage(sessionId, startPage_, true, static_cast<uint8_t>(pageType_)));
    const uint8_t* h = first->Data();
    stored = le::GetI32(h + 1);
    logical = le::GetI32(h + 5);
    algorithm = h[9];
  }
  // With D = 4000 and a chain of two pages, at most 7990 stored bytes fit after the 10-byte
  // header; a larger stored size cannot come from this chain.
  const int64_t capacity = static_cast<int64_t>(chain.size()) * static_cast<int64_t>(d) - kInternalFileHeaderSize;
  if (stored < 0 || logical < 0 || stored > capacity)
    RaiseORQFmt(30388, "Cannot Read %% bytes from internal file. FileSize=%d. ReadSize=%d, Count=%d", logical, stored,
                static_cast<int>(std::max<int64_t>(capacity, 0)));
  bytes.reserve(static_cast<size_t>(stored));
  // The first page contributes from data offset 10 and later pages their whole data area. Since
  // stored is at most capacity, i stays inside the chain. With D = 4000 and stored = 5000, page 0
  // gives 3990 bytes and page 1 gives 1010.
  for (size_t i = 0; bytes.size() < static_cast<size_t>(stored); ++i) {
    TORQPageHold page(pages_, pages_.GetPage(sessionId, chain[i], true, static_cast<uint8_t>(pageType_)));
    size_t from = i == 0 ? kInternalFileHeaderSize : 0;
    size_t n = std::min(d - from, static_cast<size_t>(stored) - bytes.size());
    bytes.append(reinterpret_cast<const char*>(page->Data() + from), n);
  }
  if (algorithm == 0) {
    // Uncompressed content must have equal stored and logical sizes.
    if (logical != stored) RaiseORQFmt(30387, "Cannot Read internal file. FileSize=%d. ReadSize=%d", stored, logical);
    return bytes;
  }
  // zlib cannot expand beyond about 1032:1; a larger claim is corruption.
  if (static_cast<int64_t>(logical) > static_cast<int64_t>(stored) * 1100 + 1024)
    RaiseORQFmt(20189, "Table file decompression error. Possible table corruption (%s)", "invalid size");
  std::optional<std::string> out = DecompressBuffer(algorithm, bytes, static_cast<size_t>(logical));
  if (!out) RaiseORQFmt(20189, "Table file decompression error. Possible table corruption (%s)", "decompress");
  return *out;
}

void TORQInternalDBTransactedAccessFile::Write(int32_t sessionId, const std::string& content) {
  RequireOpen("Write");
  std::string stored = content;
  // Empty content is kept raw and its algorithm byte is written as 0, so Read returns it without
  // calling the decompressor.
  if (compression_ != 0 && !content.empty()) {
    std::optional<std::string> packed = CompressBuffer(compression_, level_, content);
    if (!packed || packed->empty()) RaiseORQ(20187, "Table file compression error");
    stored = std::move(*packed);
  }
  std::string image(kInternalFileHeaderSize, '\0');
  image[0] = static_cast<char>(kInternalFileHeaderSize);
  le::PutI32(reinterpret_cast<uint8_t*>(&image[1]), static_cast<int32_t>(stored.size()));
  le::PutI32(reinterpret_cast<uint8_t*>(&image[5]), static_cast<int32_t>(content.size()));
  image[9] = static_cast<char>(content.empty() ? 0 : compression_);
  image += stored;
  const size_t d = pages_.DataSize();
  // The image always holds at least the 10-byte header, so at least one page is needed. An image
  // of 5010 bytes with D = 4000 needs 2 pages.
  const size_t needed = (image.size() + d - 1) / d;
  std::vector<int32_t> chain = Chain(sessionId);
  // Pages past the needed count are set aside and freed only after the kept pages have been
  // rewritten and relinked.
  std::vector<int32_t> extra(chain.begin() + static_cast<std::ptrdiff_t>(std::min(needed, chain.size())), chain.end());
  chain.resize(std::min(needed, chain.size()));
  // New pages get their next-page links in the loop below, once every page number of the chain is
  // known.
  while (chain.size() < needed) {
    TORQPageHold added(pages_, pages_.AddPage(sessionId, pageType_));
    chain.push_back(added->PageNo);
  }
  // Each page is rewritten in full: the unused tail of the last page is zeroed, and its link of -1
  // ends the walk in Chain.
  for (size_t k = 0; k < needed; ++k) {
    TORQPageHold page(pages_, pages_.GetPage(sessionId, chain[k], true, static_cast<uint8_t>(pageType_)));
    uint8_t* data = page->Data();
    size_t n = std::min(d, image.size() - k * d);
    std::memcpy(data, image.data() + k * d, n);
    std::memset(data + n, 0, d - n);
    page->Header().SetNextPage(k + 1 < needed ? chain[k + 1] : -1);
    page->Dirty = true;
  }
  // By now the last kept page links to -1, so no freed page is still reachable from the chain.
  for (int32_t pageNo : extra) pages_.FreePage(sessionId, pageNo);
}

void TORQInternalDBTransactedAccessFile::FreeAll(int32_t sessionId) {
  // Chain runs first and needs the file open; the file is marked closed only after every page has
  // been handed to FreePage.
  for (int32_t pageNo : Chain(sessionId)) pages_.FreePage(sessionId, pageNo);
  startPage_ = -1;
}

// ---------------------------------------------------------------------------

TORQInternalDBDirectAccessFile::TORQInternalDBDirectAccessFile(TORQDiskPageManager& pages, uint16_t pageType)
    : pages_(pages), pageType_(pageType) {}

void TORQInternalDBDirectAccessFile::RequireOpen(const char* operation) const {
  if (startPage_ < 0) RaiseORQFmt(20156, "Cannot perform this operation (%s) on closed internal file", operation);
}

int32_t TORQInternalDBDirectAccessFile::Create(int32_t sessionId, int32_t size) {
  if (startPage_ >= 0) RaiseORQFmt(20157, "Cannot create Internal file. File already exists. StartPageNo=%d", startPage_);
  const size_t d = pages_.DataSize();
  // The 10-byte header counts toward the size, so size 100 with D = 4000 needs one page and size
  // 3991 needs two.
  const size_t needed = (static_cast<size_t>(size) + kInternalFileHeaderSize + d - 1) / d;
  std::vector<int32_t> chain;
  for (size_t k = 0; k < needed; ++k) {
    TORQPageHold page(pages_, pages_.AddPage(sessionId, pageType_));
    // These pages are later read and written at raw file positions, so they must be stored
    // unencrypted.
    page->EncryptOnWrite = false;
    std::memset(page->Data(), 0, d);
    chain.push_back(page->PageNo);
  }
  // This second pass fills in the links now that every number is known. Only the stored size is
  // written; the logical size and algorithm id stay zero.
  for (size_t k = 0; k < needed; ++k) {
    TORQPageHold page(pages_, pages_.GetPage(sessionId, chain[k], false, static_cast<uint8_t>(pageType_)));
    if (k == 0) le::PutI32(page->Data() + 1, size);
    page->Header().SetNextPage(k + 1 < needed ? chain[k + 1] : -1);
    page->Dirty = true;
  }
  // Keeping chain_ lets ByteOffset work without reading the links again.
  startPage_ = chain.front();
  size_ = size;
  chain_ = std::move(chain);
  return startPage_;
}

void TORQInternalDBDirectAccessFile::Open(int32_t startPageNo) {
  if (startPage_ >= 0) RaiseORQFmt(20157, "Cannot create Internal file. File already exists. StartPageNo=%d", startPage_);
  // This uses the header's total as last read by this process, not a fresh count.
  const int32_t total = pages_.Header().TotalPageCount;
  const uint64_t base = pages_.BaseOffset();
  auto corrupt = [](size_t index) {
    RaiseORQFmt(20300, "Error getting %d-th table file page. Probably database is corrupted and needs repair.",
                static_cast<int>(index));
  };
  if (startPageNo < 0 || startPageNo >= total) corrupt(0);
  // This covers the page header plus the first 5 data bytes: the header-size byte and the i32
  // stored size.
  uint8_t header[kPageHeaderSize + 5];
  pages_.ReadDirect(pages_.PagePosition(startPageNo) - base, header, sizeof header, 10474);
  uint16_t type = TORQPageHeader(header).PageType();
  if (type != pageType_) RaiseORQFmt(20155, "Invalid PageType found: %d but expecting: %d", type, pageType_);
  const int32_t size = le::GetI32(header + kPageHeaderSize + 1);
  const size_t d = pages_.DataSize();
  if (size < 0) corrupt(0);
  const size_t needed = (static_cast<size_t>(size) + kInternalFileHeaderSize + d - 1) / d;
  // A size that needs more pages than the file holds is rejected before any link is followed.
  if (needed > static_cast<size_t>(total)) corrupt(0);
  std::vector<int32_t> chain{startPageNo};
  int32_t next = TORQPageHeader(header).NextPage();
  std::set<int32_t> seen{startPageNo};
  // Only as many links as the size needs are followed, reading just each page's header. The last
  // page's own link is never checked.
  while (chain.size() < needed) {
    if (next < 0 || next >= total || !seen.insert(next).second) corrupt(chain.size());
    chain.push_back(next);
    pages_.ReadDirect(pages_.PagePosition(next) - base, header, kPageHeaderSize, 10474);
    if (TORQPageHeader(header).PageType() != pageType_)
      RaiseORQFmt(20155, "Invalid PageType found: %d but expecting: %d", TORQPageHeader(header).PageType(), pageType_);
    next = TORQPageHeader(header).NextPage();
  }
  startPage_ = startPageNo;
  size_ = size;
  chain_ = std::move(chain);
}

void TORQInternalDBDirectAccessFile::Close() {
  startPage_ = -1;
  size_ = 0;
  chain_.clear();
}

// With D = 4000 and b = 3995, at = 4005 gives chain_[1] and data offset 5. There is no range check
// here, so b must lie inside the file.
uint64_t TORQInternalDBDirectAccessFile::ByteOffset(int32_t b) const {
  const uint64_t d = pages_.DataSize();
  const uint64_t at = static_cast<uint64_t>(b) + kInternalFileHeaderSize;
  return pages_.PagePosition(chain_[at / d]) - pages_.BaseOffset() + kPageHeaderSize + at % d;
}

void TORQInternalDBDirectAccessFile::ReadBytes(int32_t position, void* buffer, int32_t count) {
  RequireOpen("Read");
  // A position equal to the size is allowed only with a count of 0.
  if (position < 0 || position > size_ || count < 0 || count > size_ - position)
    RaiseORQFmt(20159, "Seek position bigger then file size. FileSize=%d. Position=%d", size_, position);
  auto* out = static_cast<uint8_t*>(buffer);
  const int32_t d = static_cast<int32_t>(pages_.DataSize());
  while (count > 0) {
    // inPage stops at the end of the current page's data. With D = 4000 and position 3985, the
    // next 5 bytes fit here; position 3990 then starts at data offset 0 of the next page.
    int32_t inPage = std::min(count, d - (position + kInternalFileHeaderSize) % d);
    pages_.ReadDirect(ByteOffset(position), out, static_cast<size_t>(inPage), 10474);
    out += inPage;
    position += inPage;
    count -= inPage;
  }
}

void TORQInternalDBDirectAccessFile::WriteBytes(int32_t position, const void* buffer, int32_t count) {
  RequireOpen("Write");
  if (position < 0 || count < 0 || position > size_ || count > size_ - position)
    RaiseORQFmt(20158, "Cannot write after end of file. FileSize=%d. Position=%d, Count=%d", size_, position, count);
  auto* in = static_cast<const uint8_t*>(buffer);
  const int32_t d = static_cast<int32_t>(pages_.DataSize());
  while (count > 0) {
    int32_t inPage = std::min(count, d - (position + kInternalFileHeaderSize) % d);
    pages_.WriteDirect(ByteOffset(position), in, static_cast<size_t>(inPage), 10475);
    in += inPage;
    position += inPage;
    count -= inPage;
  }
}

bool TORQInternalDBDirectAccessFile::LockByte(int32_t b) {
  RequireOpen("Lock");
  // An out-of-range byte returns false without touching any lock. A single attempt with no delay
  // is made.
  return b >= 0 && b < size_ && pages_.LockArea(ByteOffset(b), 1, 0);
}

bool TORQInternalDBDirectAccessFile::UnlockByte(int32_t b) {
  RequireOpen("Unlock");
  return b >= 0 && b < size_ && pages_.UnlockArea(ByteOffset(b));
}

bool TORQInternalDBDirectAccessFile::TestByte(int32_t b) {
  RequireOpen("Test");
  return b >= 0 && b < size_ && pages_.TestArea(ByteOffset(b));
}

bool TORQInternalDBDirectAccessFile::LockFile(int attempts, unsigned delayMs) {
  RequireOpen("LockFile");
  // This locks the position where the first page starts, which is ahead of its page header and the
  // 10-byte file header, so it never coincides with any ByteOffset used by LockByte.
  return pages_.LockArea(pages_.PagePosition(startPage_) - pages_.BaseOffset(), attempts, delayMs);
}

bool TORQInternalDBDirectAccessFile::UnlockFile() {
  RequireOpen("UnlockFile");
  return pages_.UnlockArea(pages_.PagePosition(startPage_) - pages_.BaseOffset());
}

}  // namespace duz
