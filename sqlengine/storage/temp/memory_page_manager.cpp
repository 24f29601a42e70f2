/*
 * Serves pages from in-memory blocks in place of disk storage. A used_ flag vector and highest_
 * track allocated page numbers; allocation takes the lowest free number and grows the block array
 * in whole kMemoryPageGrowth steps. Reading and writing copy whole blocks between a page's buffer
 * and its block. SaveToStream writes a header, a bitmap and every block, and LoadFromStream checks
 * all of it before replacing the current state.
 */
#include "sqlengine/storage/temp/memory_page_manager.h"

#include <cstring>

#include "platform/byte_order.h"
#include "sqlengine/orq_raise.h"

namespace duz {

TORQMemoryPageManager::TORQMemoryPageManager() : TORQPageManager(kMemoryPageSize, 0) {
  // Reading a page is a copy of its block, so a large cache of clean copies
  // would only double the memory.
  SetCacheCapacity(kMemoryPageCache);
}

// Adds whole growth steps until at least `slots` blocks exist, keeping used_ the same length as
// blocks_.
void TORQMemoryPageManager::Grow(int32_t slots) {
  while (static_cast<int32_t>(blocks_.size()) < slots) {
    const size_t next = blocks_.size() + kMemoryPageGrowth;
    while (blocks_.size() < next) blocks_.push_back(std::make_unique<Block>());
    used_.resize(next, false);
  }
}

bool TORQMemoryPageManager::IsPageUsed(int32_t pageNo) const {
  return pageNo >= 0 && pageNo < static_cast<int32_t>(used_.size()) && used_[static_cast<size_t>(pageNo)];
}

int32_t TORQMemoryPageManager::PagesInUse() const {
  int32_t n = 0;
  for (bool b : used_) n += b ? 1 : 0;
  return n;
}

void TORQMemoryPageManager::AllocatePageNo(TORQPage& page) {
  // Takes the lowest free number, or else one past the highest; used {0, 1, 3} gives 2, while used
  // {0, 1, 2} gives 3.
  int32_t pageNo = highest_ + 1;
  for (int32_t i = 0; i <= highest_; ++i)
    if (!used_[static_cast<size_t>(i)]) {
      pageNo = i;
      break;
    }
  Grow(pageNo + 1);
  if (used_[static_cast<size_t>(pageNo)]) RaiseORQ(20037, "Page allocation not released");
  // Zeroes the block so a reused number never shows an earlier page's bytes.
  blocks_[static_cast<size_t>(pageNo)]->fill(0);
  used_[static_cast<size_t>(pageNo)] = true;
  if (pageNo > highest_) highest_ = pageNo;
  page.PageNo = pageNo;
}

void TORQMemoryPageManager::FreePageNo(int32_t pageNo) {
  if (!IsPageUsed(pageNo)) RaiseORQ(20037, "Page allocation not released");
  used_[static_cast<size_t>(pageNo)] = false;
  while (highest_ >= 0 && !used_[static_cast<size_t>(highest_)]) --highest_;
}

bool TORQMemoryPageManager::ReadPage(TORQPage& page) {
  // The page number must be allocated, and the result is always true.
  if (!IsPageUsed(page.PageNo)) RaiseORQ(10392, "Page allocation not released");
  page.AllocateBuffer();
  std::memcpy(page.Buffer(), blocks_[static_cast<size_t>(page.PageNo)]->data(), kMemoryPageSize);
  return true;
}

void TORQMemoryPageManager::WritePage(TORQPage& page) {
  if (!IsPageUsed(page.PageNo)) RaiseORQ(10393, "Page allocation not released");
  Block& block = *blocks_[static_cast<size_t>(page.PageNo)];
  // The block is overwritten only when its contents differ.
  if (std::memcmp(block.data(), page.Buffer(), kMemoryPageSize) != 0)
    std::memcpy(block.data(), page.Buffer(), kMemoryPageSize);
}

namespace {

void PutInt(std::ostream& out, int32_t v) {
  uint8_t b[4];
  le::PutI32(b, v);
  out.write(reinterpret_cast<const char*>(b), 4);
}
void PutShort(std::ostream& out, uint16_t v) {
  uint8_t b[2];
  le::PutU16(b, v);
  out.write(reinterpret_cast<const char*>(b), 2);
}
void GetBytes(std::istream& in, void* p, size_t n) {
  // The position is taken before reading so the error can report where the short read began.
  const std::streamoff at = in.tellg();
  in.read(static_cast<char*>(p), static_cast<std::streamsize>(n));
  const auto got = static_cast<int>(in.gcount());
  if (static_cast<size_t>(got) != n)
    RaiseORQFmt(10130, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                static_cast<int>(at), static_cast<int>(at) + got, static_cast<int>(n), got);
}
int32_t GetInt(std::istream& in) {
  uint8_t b[4];
  GetBytes(in, b, 4);
  return le::GetI32(b);
}
uint16_t GetShort(std::istream& in) {
  uint8_t b[2];
  GetBytes(in, b, 2);
  return le::GetU16(b);
}

}  // namespace

void TORQMemoryPageManager::SaveToStream(std::ostream& out) const {
  // The header holds slot count, highest_, growth step, page size, a zero header size and the
  // in-use count, followed by the bitmap and then every block, unused ones included.
  PutInt(out, PageSlots());
  PutInt(out, highest_);
  PutInt(out, kMemoryPageGrowth);
  PutShort(out, kMemoryPageSize);
  PutShort(out, 0);
  PutInt(out, PagesInUse());
  std::vector<char> bits((used_.size() + 7) / 8, 0);
  for (size_t i = 0; i < used_.size(); ++i)
    if (used_[i]) bits[i / 8] = static_cast<char>(bits[i / 8] | (1 << (i % 8)));
  out.write(bits.data(), static_cast<std::streamsize>(bits.size()));
  for (const auto& block : blocks_) out.write(reinterpret_cast<const char*>(block->data()), kMemoryPageSize);
  if (!out) RaiseORQ(10125, "Error writing to stream");
}

void TORQMemoryPageManager::LoadFromStream(std::istream& in) {
  // Loading replaces every block, so no page may still be pending.
  CheckNoPendingPages();
  const int32_t slots = GetInt(in);
  const int32_t highest = GetInt(in);
  // The stored growth step is skipped; the check below uses kMemoryPageGrowth instead.
  GetInt(in);  // growth step
  const uint16_t pageSize = GetShort(in);
  const uint16_t headerSize = GetShort(in);
  const int32_t inUse = GetInt(in);
  // The slot count must be a whole number of growth steps because Grow only ever creates whole
  // steps.
  if (slots < 0 || slots % kMemoryPageGrowth != 0 || highest < -1 || highest >= slots || pageSize != kMemoryPageSize ||
      headerSize != 0 || inUse < 0 || inUse > slots)
    RaiseORQFmt(10092, "Invalid stream size = %d. Should be = %d", slots, highest + 1);
  std::vector<char> bits((static_cast<size_t>(slots) + 7) / 8);
  GetBytes(in, bits.data(), bits.size());
  std::vector<bool> used(static_cast<size_t>(slots));
  int32_t count = 0;
  int32_t top = -1;
  for (int32_t i = 0; i < slots; ++i) {
    used[static_cast<size_t>(i)] = (bits[static_cast<size_t>(i) / 8] >> (i % 8)) & 1;
    if (used[static_cast<size_t>(i)]) {
      ++count;
      top = i;
    }
  }
  // The bitmap must agree with the header's count and highest page.
  if (count != inUse || top != highest)
    RaiseORQFmt(10092, "Invalid stream size = %d. Should be = %d", count, inUse);
  // Everything is read into locals first, so a short or bad stream raises before any current state
  // is touched.
  std::vector<std::unique_ptr<Block>> blocks;
  for (int32_t i = 0; i < slots; ++i) {
    blocks.push_back(std::make_unique<Block>());
    GetBytes(in, blocks.back()->data(), kMemoryPageSize);
  }
  // Cached pages are discarded before the swap so no cached copy of the old contents outlives
  // them.
  DiscardAllCachedPages();
  blocks_ = std::move(blocks);
  used_ = std::move(used);
  highest_ = highest;
}

}  // namespace duz
