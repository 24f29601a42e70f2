/*
 * Turns table counters into a flat byte string and back, each value copied in the host's memory
 * layout; Parse raises error 20164 whenever the content runs out before a value.
 */
#include "sqlengine/storage/records/table_counters.h"

#include <cstring>

#include "sqlengine/orq_raise.h"

namespace duz {

namespace {
template <typename T>
void Put(std::string& s, T v) {
  char b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  s.append(b, sizeof(T));
}
template <typename T>
T Get(const std::string& s, size_t& at) {
  if (at + sizeof(T) > s.size()) RaiseORQ(20164, "Invalid table header data");
  T v;
  std::memcpy(&v, s.data() + at, sizeof(T));
  at += sizeof(T);
  return v;
}
}  // namespace

std::string TORQTableCounters::Serialize() const {
  std::string s;
  Put<int32_t>(s, static_cast<int32_t>(LastAutoinc.size()));
  for (int64_t v : LastAutoinc) Put<int64_t>(s, v);
  Put<int32_t>(s, ChangeCounter);
  Put<int32_t>(s, static_cast<int32_t>(RecordCount));
  return s;
}

TORQTableCounters TORQTableCounters::Parse(const std::string& content) {
  TORQTableCounters c;
  size_t at = 0;
  int32_t n = Get<int32_t>(content, at);
  // A negative count, or one needing more eight-byte values than the content holds, is rejected
  // before any value is read.
  if (n < 0 || static_cast<size_t>(n) > content.size() / 8) RaiseORQ(20164, "Invalid table header data");
  for (int32_t i = 0; i < n; ++i) c.LastAutoinc.push_back(Get<int64_t>(content, at));
  c.ChangeCounter = Get<int32_t>(content, at);
  // The stored 32 bits are read back as unsigned, so the record count is never negative.
  c.RecordCount = static_cast<uint32_t>(Get<int32_t>(content, at));
  return c;
}

}  // namespace duz
