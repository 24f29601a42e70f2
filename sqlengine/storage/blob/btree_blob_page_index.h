// The BLOB page index kept in the database file: the table's page-index
// B-tree whose counter is the bytes in use on each shared BLOB page. Its
// root page number is the table's BLOB-storage parameter.
#pragma once

#include <climits>

#include "sqlengine/storage/blob/blob_page_index.h"
#include "sqlengine/storage/btree/btree_page_index.h"

namespace duz {

class TORQBTreeBlobPageIndex : public TORQBlobPageIndex {
 public:
  TORQBTreeBlobPageIndex(TORQPageManager& pages, int32_t rootPageNo) : index_(pages, rootPageNo) {}
  // A new, empty index; returns its root page number.
  static int32_t Create(TORQPageManager& pages, int32_t sessionId);

  int32_t RootPageNo() const { return index_.RootPageNo(); }
  int32_t FindPageWithRoom(int32_t sessionId, size_t storedSize, size_t dataSize) override;
  uint16_t Used(int32_t sessionId, int32_t pageNo) override;
  void SetUsed(int32_t sessionId, int32_t pageNo, uint16_t used) override;
  void Remove(int32_t sessionId, int32_t pageNo) override;
  std::map<int32_t, uint16_t> Pages(int32_t sessionId) override;

 private:
  // How many pages without room a search keeps looking at again next time,
  // so that a smaller BLOB still fills the gaps a larger one left.
  static constexpr int kRevisitedPages = 8;

  TORQBTreePageIndex index_;
  // Where the search for a page with room starts. Pages below it were found
  // full by earlier searches; bulk inserts then cost a few steps each instead
  // of a walk over every shared page. Only a heuristic: a page below it that
  // got room again (another session, a rollback) is merely not reused, and
  // any page handed out still passes the room test.
  int32_t searchFrom_ = INT32_MIN;
};

}  // namespace duz
