// The shared BLOB pages of a table with the bytes in use in each page's data
// area (2 for the count plus every BLOB with its header).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

namespace duz {

class TORQBlobPageIndex {
 public:
  virtual ~TORQBlobPageIndex() = default;
  // A page with used + n + 22 < dataSize - 2, or -1.
  virtual int32_t FindPageWithRoom(int32_t sessionId, size_t storedSize, size_t dataSize) = 0;
  virtual uint16_t Used(int32_t sessionId, int32_t pageNo) = 0;  // 0 when not listed
  virtual void SetUsed(int32_t sessionId, int32_t pageNo, uint16_t used) = 0;
  virtual void Remove(int32_t sessionId, int32_t pageNo) = 0;
  // Every listed page with its value, in page order.
  virtual std::map<int32_t, uint16_t> Pages(int32_t sessionId) = 0;
};

// Held in memory, not transacted: for tables that never reach a file.
class TORQMemoryBlobPageIndex : public TORQBlobPageIndex {
 public:
  int32_t FindPageWithRoom(int32_t sessionId, size_t storedSize, size_t dataSize) override;
  uint16_t Used(int32_t sessionId, int32_t pageNo) override;
  void SetUsed(int32_t, int32_t pageNo, uint16_t used) override { pages_[pageNo] = used; }
  void Remove(int32_t, int32_t pageNo) override { pages_.erase(pageNo); }
  std::map<int32_t, uint16_t> Pages(int32_t) override { return pages_; }

 private:
  std::map<int32_t, uint16_t> pages_;
};

// Whether a shared page with `used` bytes takes a new BLOB of n stored bytes.
inline bool SharedPageHasRoom(size_t used, size_t storedSize, size_t dataSize) {
  return used + storedSize + 22 + 2 < dataSize;
}

}  // namespace duz
