// Fixed-size records of temporary results, addressed by number (1-based):
// the first records in memory blocks of a given number of records, up to a
// tenth of the available memory; the rest in a temporary file that is
// deleted when the manager goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"

namespace duz {

class TORQTemporaryRecordManager {
 public:
  // "Invalid record size = 0" for a record size of 0. memoryRecords < 0
  // takes the budget (available memory / 10 / record size records).
  TORQTemporaryRecordManager(int32_t recordSize, int32_t blockRecords, int64_t memoryRecords = -1);
  ~TORQTemporaryRecordManager();
  TORQTemporaryRecordManager(const TORQTemporaryRecordManager&) = delete;
  TORQTemporaryRecordManager& operator=(const TORQTemporaryRecordManager&) = delete;

  int32_t RecordSize() const { return recordSize_; }
  int32_t BlockRecords() const { return blockRecords_; }
  int64_t MemoryRecords() const { return memoryRecords_; }
  int64_t RecordCount() const { return count_; }
  // Empty until a record had to go to the file.
  const std::string& TempFileName() const { return fileName_; }

  // Returns the new record's number.
  int64_t AppendRecord(const uint8_t* record);
  // "Invalid record count = %d. Limit is %d" beyond the last record.
  void WriteRecord(int64_t recNo, const uint8_t* record);
  // "Error retrieving record" for a number that holds no record.
  void ReadRecord(int64_t recNo, uint8_t* record) const;
  // Drops the records after the first count ones.
  void Truncate(int64_t count);

 private:
  uint8_t* MemorySlot(int64_t index);
  void FileWrite(int64_t index, const uint8_t* record);

  int32_t recordSize_;
  int32_t blockRecords_;
  int64_t memoryRecords_;
  int64_t count_ = 0;
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  std::string fileName_;
  os::File file_;
  uint64_t fileSize_ = 0;
};

}  // namespace duz
