// Where a slot-addressed record manager keeps its record bytes: slot n of a
// table is slot n mod R of page n div R. The memory store keeps them in
// arrays; the temporary store in a temporary record manager, which moves the
// records beyond its memory budget to a temporary file.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sqlengine/storage/temp/temporary_record_manager.h"

namespace duz {

class TORQRecordSlotStore {
 public:
  virtual ~TORQRecordSlotStore() = default;
  virtual void Read(int64_t slot, uint8_t* record) = 0;
  virtual void Write(int64_t slot, const uint8_t* record) = 0;
  // The page's slots hold nothing any more.
  virtual void ReleasePage(int32_t pageNo) = 0;
  virtual void Clear() = 0;
};

class TORQMemorySlotStore : public TORQRecordSlotStore {
 public:
  TORQMemorySlotStore(int32_t recordSize, int32_t slotsPerPage) : recordSize_(recordSize), slotsPerPage_(slotsPerPage) {}
  void Read(int64_t slot, uint8_t* record) override;
  void Write(int64_t slot, const uint8_t* record) override;
  void ReleasePage(int32_t pageNo) override;
  void Clear() override { pages_.clear(); }

 private:
  uint8_t* At(int64_t slot, bool create);

  int32_t recordSize_;
  int32_t slotsPerPage_;
  std::vector<std::unique_ptr<uint8_t[]>> pages_;
};

class TORQTemporarySlotStore : public TORQRecordSlotStore {
 public:
  // memoryRecords < 0 takes the budget of the temporary record manager.
  TORQTemporarySlotStore(int32_t recordSize, int32_t slotsPerPage, int64_t memoryRecords = -1);
  void Read(int64_t slot, uint8_t* record) override;
  void Write(int64_t slot, const uint8_t* record) override;
  // Trailing pages that are free give their records back.
  void ReleasePage(int32_t pageNo) override;
  void Clear() override { records_.Truncate(0); }
  const TORQTemporaryRecordManager& Records() const { return records_; }

 private:
  int32_t slotsPerPage_;
  TORQTemporaryRecordManager records_;
  std::vector<uint8_t> zeros_;
};

}  // namespace duz
