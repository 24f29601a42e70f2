// Pages that live only in memory: 4096-byte pages without page header, kept
// in an array of blocks that grows by 50 at a time, with a bit per page in
// use. Nothing is transacted: a commit just copies changed pages back. Page
// images are copies of their blocks, so a session's changes that are rolled
// back never reach the blocks.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "sqlengine/storage/page_manager.h"

namespace duz {

constexpr uint16_t kMemoryPageSize = 4096;
constexpr int32_t kMemoryPageGrowth = 50;
// Clean page copies kept by the page cache of a memory or temporary manager.
constexpr size_t kMemoryPageCache = 64;

class TORQMemoryPageManager : public TORQPageManager {
 public:
  TORQMemoryPageManager();

  // A new page takes the first clear bit, or the number after the highest.
  void AllocatePageNo(TORQPage& page) override;
  void FreePageNo(int32_t pageNo) override;
  bool ReadPage(TORQPage& page) override;
  void WritePage(TORQPage& page) override;
  int32_t GetTotalPageCount() override { return highest_ + 1; }

  bool IsPageUsed(int32_t pageNo) const;
  int32_t PagesInUse() const;
  int32_t PageSlots() const { return static_cast<int32_t>(blocks_.size()); }
  int32_t HighestPageNo() const { return highest_; }

  // i32 page slots, i32 highest page number, i32 growth step, u16 page
  // size, u16 header size, i32 pages in use, the bit array (one bit per
  // slot, lowest bit first), then every slot's 4096 bytes.
  void SaveToStream(std::ostream& out) const;
  // Replaces every page; pages handed out must have been released.
  void LoadFromStream(std::istream& in);

 private:
  using Block = std::array<uint8_t, kMemoryPageSize>;
  void Grow(int32_t slots);

  std::vector<std::unique_ptr<Block>> blocks_;
  std::vector<bool> used_;
  int32_t highest_ = -1;
};

}  // namespace duz
