/*
 * Stores fixed-size records numbered 1..count_ in append order. The first memoryRecords_ live in
 * zero-filled blocks of blockRecords_ records in memory, and later ones in a temporary file at
 * (index - memoryRecords_) * recordSize_. The file is created on the first write past the budget,
 * grown by half again whenever it is too small, and deleted with the manager. Records can be
 * overwritten in place or cut from the end with Truncate, which also drops memory blocks beyond
 * the new count.
 */
#include "sqlengine/storage/temp/temporary_record_manager.h"

#include <algorithm>
#include <cstring>

#include "platform/system.h"
#include "sqlengine/orq_raise.h"

namespace duz {

TORQTemporaryRecordManager::TORQTemporaryRecordManager(int32_t recordSize, int32_t blockRecords, int64_t memoryRecords)
    : recordSize_(recordSize), blockRecords_(std::max(blockRecords, 1)) {
  if (recordSize <= 0) RaiseORQ(10124, "Invalid record size = 0");
  // The default budget is a tenth of available memory in records; for example, 1000000000 bytes
  // with 100-byte records gives 1000000 records in memory.
  memoryRecords_ = memoryRecords >= 0
                       ? memoryRecords
                       : static_cast<int64_t>(os::AvailablePhysicalMemory() / 10 / static_cast<uint64_t>(recordSize));
}

TORQTemporaryRecordManager::~TORQTemporaryRecordManager() {
  if (!fileName_.empty()) {
    file_.Close();
    os::DeleteFile(fileName_);
  }
}

uint8_t* TORQTemporaryRecordManager::MemorySlot(int64_t index) {
  // For example, with 50 records per block, index 120 is record 20 of block 2.
  const size_t block = static_cast<size_t>(index / blockRecords_);
  if (blocks_.size() <= block) blocks_.resize(block + 1);
  auto& b = blocks_[block];
  // Blocks are zero-filled when created.
  if (!b) b.reset(new uint8_t[static_cast<size_t>(blockRecords_) * static_cast<size_t>(recordSize_)]());
  return b.get() + static_cast<size_t>(index % blockRecords_) * static_cast<size_t>(recordSize_);
}

void TORQTemporaryRecordManager::FileWrite(int64_t index, const uint8_t* record) {
  // File offsets start at the first record past the budget; for example, with a budget of 1000 and
  // 64-byte records, index 1003 is written at offset 192.
  const uint64_t at = static_cast<uint64_t>(index - memoryRecords_) * static_cast<uint64_t>(recordSize_);
  if (fileName_.empty()) {
    fileName_ = os::UniqueTempFileName(os::TempFolder(), "ORQ");
    file_ = os::File::Open(fileName_, os::FileAccess::ReadWrite, os::FileShare::Exclusive, os::FileCreate::OpenExisting);
  }
  const uint64_t needed = at + static_cast<uint64_t>(recordSize_);
  // Grown by half again of what is needed, to limit reallocations.
  if (fileSize_ < needed) {
    fileSize_ = needed + needed / 2;
    file_.SetSize(fileSize_);
  }
  if (file_.WriteAt(at, record, static_cast<size_t>(recordSize_)) != static_cast<size_t>(recordSize_))
    RaiseORQ(10125, "Error writing to stream");
}

int64_t TORQTemporaryRecordManager::AppendRecord(const uint8_t* record) {
  // index is 0-based, and the returned count is the new record's 1-based number.
  const int64_t index = count_;
  if (index < memoryRecords_) std::memcpy(MemorySlot(index), record, static_cast<size_t>(recordSize_));
  else FileWrite(index, record);
  count_ += 1;
  return count_;
}

void TORQTemporaryRecordManager::WriteRecord(int64_t recNo, const uint8_t* record) {
  // Only existing records can be overwritten; the count grows only through AppendRecord.
  if (recNo < 1 || recNo > count_)
    RaiseORQFmt(10126, "Invalid record count = %d. Limit is %d", static_cast<int>(recNo), static_cast<int>(count_));
  const int64_t index = recNo - 1;
  if (index < memoryRecords_) std::memcpy(MemorySlot(index), record, static_cast<size_t>(recordSize_));
  else FileWrite(index, record);
}

void TORQTemporaryRecordManager::ReadRecord(int64_t recNo, uint8_t* record) const {
  if (recNo < 1 || recNo > count_) RaiseORQ(10127, "Error retrieving record");
  const int64_t index = recNo - 1;
  if (index < memoryRecords_) {
    // Every in-memory record below count_ has its block, because appends create blocks as they
    // reach them and Truncate keeps the blocks that cover the remaining count.
    const auto& b = blocks_[static_cast<size_t>(index / blockRecords_)];
    std::memcpy(record, b.get() + static_cast<size_t>(index % blockRecords_) * static_cast<size_t>(recordSize_),
                static_cast<size_t>(recordSize_));
    return;
  }
  const uint64_t at = static_cast<uint64_t>(index - memoryRecords_) * static_cast<uint64_t>(recordSize_);
  // A short read raises 10130.
  if (file_.ReadAt(at, record, static_cast<size_t>(recordSize_)) != static_cast<size_t>(recordSize_))
    RaiseORQFmt(10130, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                static_cast<int>(at), static_cast<int>(fileSize_), recordSize_, 0);
}

void TORQTemporaryRecordManager::Truncate(int64_t count) {
  if (count < 0 || count > count_)
    RaiseORQFmt(10126, "Invalid record count = %d. Limit is %d", static_cast<int>(count), static_cast<int>(count_));
  count_ = count;
  // Only the blocks that cover the remaining in-memory records are kept; for example, 120 records
  // at 50 per block keeps 3 blocks. The file keeps its size.
  const int64_t inMemory = std::min(count_, memoryRecords_);
  blocks_.resize(static_cast<size_t>((inMemory + blockRecords_ - 1) / blockRecords_));
}

}  // namespace duz
