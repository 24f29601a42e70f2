// The BLOB page index kept in the database file: a page-index B-tree whose
// key is the page number and whose value is the bytes in use on the page.
// Its root page number is the table's BLOB-storage parameter.
#pragma once

#include "sqlengine/storage/blob/blob_page_index.h"
#include "sqlengine/storage/btree/btree.h"
#include "sqlengine/storage/btree/key_ref.h"

namespace duz {

class TORQBTreeBlobPageIndex : public TORQBlobPageIndex {
 public:
  TORQBTreeBlobPageIndex(TORQPageManager& pages, int32_t rootPageNo);
  // A new, empty index; returns its root page number.
  static int32_t Create(TORQPageManager& pages, int32_t sessionId);

  int32_t RootPageNo() const { return tree_.RootPageNo(); }
  int32_t FindPageWithRoom(int32_t sessionId, size_t storedSize, size_t dataSize) override;
  uint16_t Used(int32_t sessionId, int32_t pageNo) override;
  void SetUsed(int32_t sessionId, int32_t pageNo, uint16_t used) override;
  void Remove(int32_t sessionId, int32_t pageNo) override;
  std::map<int32_t, uint16_t> Pages(int32_t sessionId) override;

 private:
  // Positions on the page's entry; false when the page is not listed.
  bool Find(int32_t sessionId, int32_t pageNo, TORQKeyPath& path, uint16_t* used);

  TORQPageKeyRef keys_;
  TORQBTree tree_;
};

}  // namespace duz
