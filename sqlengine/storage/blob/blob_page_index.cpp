/*
 * In-memory page index: the search returns the lowest-numbered listed page whose used bytes pass
 * SharedPageHasRoom, or -1, and unlisted pages read as 0 used.
 */
#include "sqlengine/storage/blob/blob_page_index.h"

namespace duz {

int32_t TORQMemoryBlobPageIndex::FindPageWithRoom(int32_t, size_t storedSize, size_t dataSize) {
  for (const auto& [pageNo, used] : pages_)
    if (SharedPageHasRoom(used, storedSize, dataSize)) return pageNo;
  return -1;
}

uint16_t TORQMemoryBlobPageIndex::Used(int32_t, int32_t pageNo) {
  auto it = pages_.find(pageNo);
  return it == pages_.end() ? 0 : it->second;
}

}  // namespace duz
