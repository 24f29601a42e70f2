// Pages of temporary tables: 4096 bytes without page header, the first N
// page numbers in memory (N from a tenth of the available memory), later
// ones in a temporary file at page number x 4096. The file is created on
// first need and deleted when the manager goes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "sqlengine/storage/page_manager.h"

namespace duz {

class TORQTemporaryPageManager : public TORQPageManager {
 public:
  // memoryOnly keeps every page in memory; memoryPages < 0 takes the budget
  // (available memory / 10 / 4096 pages).
  explicit TORQTemporaryPageManager(bool memoryOnly = false, int32_t memoryPages = -1);
  ~TORQTemporaryPageManager() override;

  void AllocatePageNo(TORQPage& page) override;
  void FreePageNo(int32_t pageNo) override;
  bool ReadPage(TORQPage& page) override;
  void WritePage(TORQPage& page) override;
  int32_t GetTotalPageCount() override { return static_cast<int32_t>(used_.size()); }

  bool IsPageUsed(int32_t pageNo) const;
  int32_t MemoryPages() const { return memoryPages_; }
  // Empty until a page had to go to the file.
  const std::string& TempFileName() const { return fileName_; }

 private:
  using Block = std::array<uint8_t, 4096>;
  Block& MemoryBlock(int32_t pageNo);
  void EnsureFile(uint64_t needed);

  int32_t memoryPages_;
  std::vector<std::unique_ptr<Block>> blocks_;
  std::vector<bool> used_;
  std::string fileName_;
  os::File file_;
  uint64_t fileSize_ = 0;
};

// Pages a tenth of the available memory holds (at least 1).
int32_t TemporaryMemoryBudgetPages();

}  // namespace duz
