// The per-table counters kept in the table's most-updated file: the last
// autoincrement value of every field, the change counter (bumped by every
// insert, update and delete; record bitmaps compare against it) and the
// record count. Stored as i32 N, N x i64 last values, i32 change counter,
// i32 record count.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace duz {

struct TORQTableCounters {
  std::vector<int64_t> LastAutoinc;  // one per field
  int32_t ChangeCounter = 0;
  int64_t RecordCount = 0;

  std::string Serialize() const;
  // "Invalid table header data" (20164) for content of the wrong size.
  static TORQTableCounters Parse(const std::string& content);
};

}  // namespace duz
