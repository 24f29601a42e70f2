/*
 * Page numbers are tracked in used_, and the lowest free number is reused first. Numbers below
 * memoryPages_ keep their bytes in 4096-byte memory blocks; the rest live in a temporary file at
 * pageNo * 4096, created and grown on the first write past the budget. Reading, writing or freeing
 * a number that is not allocated raises an error. The destructor closes and deletes the file if
 * one was made.
 */
#include "sqlengine/storage/temp/temporary_page_manager.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/system.h"
#include "sqlengine/orq_raise.h"
#include "sqlengine/storage/temp/memory_page_manager.h"

namespace duz {

namespace {
constexpr uint16_t kTempPageSize = 4096;
}

int32_t TemporaryMemoryBudgetPages() {
  // The budget is a tenth of available memory in 4096-byte pages, clamped to 1..INT32_MAX; for
  // example, 8 GiB gives 858993459 / 4096 = 209715 pages.
  const uint64_t pages = os::AvailablePhysicalMemory() / 10 / kTempPageSize;
  return static_cast<int32_t>(std::clamp<uint64_t>(pages, 1, std::numeric_limits<int32_t>::max()));
}

// memoryOnly makes the budget INT32_MAX, so every page number below that stays in memory.
TORQTemporaryPageManager::TORQTemporaryPageManager(bool memoryOnly, int32_t memoryPages)
    : TORQPageManager(kTempPageSize, 0),
      memoryPages_(memoryOnly ? std::numeric_limits<int32_t>::max()
                              : (memoryPages < 0 ? TemporaryMemoryBudgetPages() : memoryPages)) {
  // Up to kMemoryPageCache (64) clean page copies are cached, as in memory page managers.
  SetCacheCapacity(kMemoryPageCache);
}

TORQTemporaryPageManager::~TORQTemporaryPageManager() {
  if (!fileName_.empty()) {
    file_.Close();
    os::DeleteFile(fileName_);
  }
}

bool TORQTemporaryPageManager::IsPageUsed(int32_t pageNo) const {
  return pageNo >= 0 && pageNo < static_cast<int32_t>(used_.size()) && used_[static_cast<size_t>(pageNo)];
}

TORQTemporaryPageManager::Block& TORQTemporaryPageManager::MemoryBlock(int32_t pageNo) {
  // Blocks are created lazily, and the vector grows to reach pageNo.
  if (blocks_.size() <= static_cast<size_t>(pageNo)) blocks_.resize(static_cast<size_t>(pageNo) + 1);
  auto& block = blocks_[static_cast<size_t>(pageNo)];
  if (!block) block = std::make_unique<Block>();
  return *block;
}

void TORQTemporaryPageManager::AllocatePageNo(TORQPage& page) {
  // The lowest free number is reused; if none is free, a new one is appended.
  auto it = std::find(used_.begin(), used_.end(), false);
  const int32_t pageNo = static_cast<int32_t>(it - used_.begin());
  if (it == used_.end()) used_.push_back(true);
  else *it = true;
  // A reused in-memory number is zeroed, so reading it before any write gives zeros.
  if (pageNo < memoryPages_) MemoryBlock(pageNo).fill(0);
  page.PageNo = pageNo;
}

void TORQTemporaryPageManager::FreePageNo(int32_t pageNo) {
  if (!IsPageUsed(pageNo)) RaiseORQ(10397, "Page allocation not released");
  used_[static_cast<size_t>(pageNo)] = false;
  // Only the memory block is released; a page in the file keeps its bytes there.
  if (pageNo < memoryPages_ && static_cast<size_t>(pageNo) < blocks_.size()) blocks_[static_cast<size_t>(pageNo)].reset();
}

void TORQTemporaryPageManager::EnsureFile(uint64_t needed) {
  if (fileName_.empty()) {
    fileName_ = os::UniqueTempFileName(os::TempFolder(), "ORQ");
    file_ = os::File::Open(fileName_, os::FileAccess::ReadWrite, os::FileShare::Exclusive, os::FileCreate::OpenExisting);
  }
  // Grown by half again of what is needed, to limit reallocations.
  if (fileSize_ < needed) {
    // For example, needing 8192 bytes sets the file size to 12288.
    fileSize_ = needed + needed / 2;
    file_.SetSize(fileSize_);
  }
}

bool TORQTemporaryPageManager::ReadPage(TORQPage& page) {
  if (!IsPageUsed(page.PageNo)) RaiseORQ(10396, "Page allocation not released");
  page.AllocateBuffer();
  if (page.PageNo < memoryPages_) {
    // In-memory pages are copied, so page buffers never alias the blocks.
    std::memcpy(page.Buffer(), MemoryBlock(page.PageNo).data(), kTempPageSize);
    return true;
  }
  // A page past the budget that is read before any file exists raises 30482.
  if (!file_.IsOpen()) RaiseORQ(30482, "Invalid pointer");
  const uint64_t at = static_cast<uint64_t>(page.PageNo) * kTempPageSize;
  // got may fall short past the end of the file, and the rest of the buffer is then zero-filled.
  size_t got = file_.ReadAt(at, page.Buffer(), kTempPageSize);
  // Allocated but never written: zeros.
  std::memset(page.Buffer() + got, 0, kTempPageSize - got);
  return true;
}

void TORQTemporaryPageManager::WritePage(TORQPage& page) {
  if (!IsPageUsed(page.PageNo)) RaiseORQ(10397, "Page allocation not released");
  if (page.PageNo < memoryPages_) {
    std::memcpy(MemoryBlock(page.PageNo).data(), page.Buffer(), kTempPageSize);
    return;
  }
  const uint64_t at = static_cast<uint64_t>(page.PageNo) * kTempPageSize;
  // The file is grown to cover this page before the write.
  EnsureFile(at + kTempPageSize);
  if (file_.WriteAt(at, page.Buffer(), kTempPageSize) != kTempPageSize) RaiseORQ(10125, "Error writing to stream");
}

}  // namespace duz
