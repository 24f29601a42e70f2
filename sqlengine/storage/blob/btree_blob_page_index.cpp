#include "sqlengine/storage/blob/btree_blob_page_index.h"

#include "sqlengine/storage/byte_order.h"

namespace duz {

TORQBTreeBlobPageIndex::TORQBTreeBlobPageIndex(TORQPageManager& pages, int32_t rootPageNo)
    : tree_(pages, keys_, rootPageNo) {}

int32_t TORQBTreeBlobPageIndex::Create(TORQPageManager& pages, int32_t sessionId) {
  TORQPageKeyRef keys;
  return TORQBTree::CreateRoot(pages, sessionId, keys);
}

bool TORQBTreeBlobPageIndex::Find(int32_t sessionId, int32_t pageNo, TORQKeyPath& path, uint16_t* used) {
  uint8_t key[4];
  le::PutI32(key, pageNo);
  if (!tree_.FindFirst(sessionId, key, false, path)) return false;
  std::vector<uint8_t> k, v;
  tree_.ReadEntry(sessionId, path, &k, &v);
  if (k.size() < 4 || le::GetI32(k.data()) != pageNo) return false;
  if (used) *used = v.size() >= 2 ? le::GetU16(v.data()) : 0;
  return true;
}

int32_t TORQBTreeBlobPageIndex::FindPageWithRoom(int32_t sessionId, size_t storedSize, size_t dataSize) {
  TORQKeyPath path;
  for (bool ok = tree_.First(sessionId, path); ok; ok = tree_.Next(sessionId, path)) {
    std::vector<uint8_t> k, v;
    tree_.ReadEntry(sessionId, path, &k, &v);
    if (SharedPageHasRoom(le::GetU16(v.data()), storedSize, dataSize)) return le::GetI32(k.data());
  }
  return -1;
}

uint16_t TORQBTreeBlobPageIndex::Used(int32_t sessionId, int32_t pageNo) {
  TORQKeyPath path;
  uint16_t used = 0;
  return Find(sessionId, pageNo, path, &used) ? used : 0;
}

void TORQBTreeBlobPageIndex::SetUsed(int32_t sessionId, int32_t pageNo, uint16_t used) {
  TORQKeyPath path;
  uint8_t value[2];
  le::PutU16(value, used);
  if (Find(sessionId, pageNo, path, nullptr)) {
    tree_.WriteValue(sessionId, path, value);
    return;
  }
  uint8_t key[4];
  le::PutI32(key, pageNo);
  tree_.Insert(sessionId, key, value);
}

void TORQBTreeBlobPageIndex::Remove(int32_t sessionId, int32_t pageNo) {
  TORQKeyPath path;
  uint16_t used = 0;
  if (!Find(sessionId, pageNo, path, &used)) return;
  uint8_t key[4];
  uint8_t value[2];
  le::PutI32(key, pageNo);
  le::PutU16(value, used);
  tree_.Remove(sessionId, key, value);
}

std::map<int32_t, uint16_t> TORQBTreeBlobPageIndex::Pages(int32_t sessionId) {
  std::map<int32_t, uint16_t> out;
  TORQKeyPath path;
  for (bool ok = tree_.First(sessionId, path); ok; ok = tree_.Next(sessionId, path)) {
    std::vector<uint8_t> k, v;
    tree_.ReadEntry(sessionId, path, &k, &v);
    out[le::GetI32(k.data())] = le::GetU16(v.data());
  }
  return out;
}

}  // namespace duz
