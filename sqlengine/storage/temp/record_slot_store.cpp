/*
 * Two stores keep fixed-size record bytes by slot number. The memory store holds one zero-filled
 * array per page of slotsPerPage_ records, made on first write. The temporary store holds densely
 * numbered records in a temporary record manager, where slot n is record n + 1. Slots that were
 * never written read as zeros in both stores.
 */
#include "sqlengine/storage/temp/record_slot_store.h"

#include <cstring>

namespace duz {

uint8_t* TORQMemorySlotStore::At(int64_t slot, bool create) {
  // For example, with 10 slots per page, slot 23 is record 3 of page 2.
  const size_t page = static_cast<size_t>(slot / slotsPerPage_);
  if (page >= pages_.size()) {
    // Reads never allocate; a page that is missing reads as zeros.
    if (!create) return nullptr;
    pages_.resize(page + 1);
  }
  auto& block = pages_[page];
  if (!block) {
    if (!create) return nullptr;
    // The trailing () zero-fills the new array.
    block.reset(new uint8_t[static_cast<size_t>(slotsPerPage_) * static_cast<size_t>(recordSize_)]());
  }
  return block.get() + static_cast<size_t>(slot % slotsPerPage_) * static_cast<size_t>(recordSize_);
}

void TORQMemorySlotStore::Read(int64_t slot, uint8_t* record) {
  const uint8_t* p = At(slot, false);
  if (p) std::memcpy(record, p, static_cast<size_t>(recordSize_));
  else std::memset(record, 0, static_cast<size_t>(recordSize_));
}

void TORQMemorySlotStore::Write(int64_t slot, const uint8_t* record) {
  std::memcpy(At(slot, true), record, static_cast<size_t>(recordSize_));
}

void TORQMemorySlotStore::ReleasePage(int32_t pageNo) {
  // Trailing empty pages are trimmed, so the vector shrinks with the table.
  if (pageNo >= 0 && static_cast<size_t>(pageNo) < pages_.size()) pages_[static_cast<size_t>(pageNo)].reset();
  while (!pages_.empty() && !pages_.back()) pages_.pop_back();
}

TORQTemporarySlotStore::TORQTemporarySlotStore(int32_t recordSize, int32_t slotsPerPage, int64_t memoryRecords)
    : slotsPerPage_(slotsPerPage),
      records_(recordSize, slotsPerPage, memoryRecords),
      zeros_(static_cast<size_t>(recordSize > 0 ? recordSize : 0), 0) {}

void TORQTemporarySlotStore::Read(int64_t slot, uint8_t* record) {
  if (slot >= records_.RecordCount()) {
    std::memset(record, 0, zeros_.size());
    return;
  }
  records_.ReadRecord(slot + 1, record);
}

void TORQTemporarySlotStore::Write(int64_t slot, const uint8_t* record) {
  // Records are numbered densely: slots before this one are filled with zeros.
  while (records_.RecordCount() < slot) records_.AppendRecord(zeros_.data());
  // A slot equal to the count appends; a lower slot overwrites record slot + 1.
  if (records_.RecordCount() == slot) records_.AppendRecord(record);
  else records_.WriteRecord(slot + 1, record);
}

void TORQTemporarySlotStore::ReleasePage(int32_t pageNo) {
  const int64_t first = static_cast<int64_t>(pageNo) * slotsPerPage_;
  // Records are given back only for the page that holds the last records, by truncating to its
  // first slot; for example, with 10 slots per page and 25 records, page 2 truncates to 20 and
  // page 1 does nothing.
  if (first + slotsPerPage_ >= records_.RecordCount() && first < records_.RecordCount()) records_.Truncate(first);
}

}  // namespace duz
