// A B+-tree of fixed-size entries in index pages of one page manager. Keys
// are ordered by the key description; entries with equal keys by their leaf
// values. Node entries hold the first key of their child (zero bytes in a
// node's first entry) and the child's page number. The root keeps its page
// number for the life of the tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sqlengine/storage/btree/btree_page.h"
#include "sqlengine/storage/btree/key_path.h"
#include "sqlengine/storage/btree/key_ref.h"
#include "sqlengine/storage/page_manager.h"

namespace duz {

struct TORQBTreeCheckResult {
  std::vector<std::string> Problems;
  int64_t Entries = 0;  // leaf entries reached from the root
  int Depth = 0;        // levels, 1 for a lone root leaf
  int64_t Pages = 0;    // pages reached from the root
  std::vector<int32_t> PageNos;  // those pages, in the order they were reached
  bool Ok() const { return Problems.empty(); }
};

class TORQBTree {
 public:
  TORQBTree(TORQPageManager& pages, const TORQBTreeKeyRef& keys, int32_t rootPageNo);

  // Allocates an empty root leaf and returns its page number.
  static int32_t CreateRoot(TORQPageManager& pages, int32_t session, const TORQBTreeKeyRef& keys);

  int32_t RootPageNo() const { return root_; }
  const TORQBTreeKeyRef& Keys() const { return keys_; }

  // Inserts an entry after the entries whose (key, value) is not greater.
  void Insert(int32_t session, const uint8_t* key, const uint8_t* value);
  // Removes the entry with this exact key and value and merges pages that
  // became less than half full into a sibling under the same parent.
  // "Index error: cannot delete entry. Entry not found" when there is none.
  // notFoundError: the native number of the raising caller.
  void Remove(int32_t session, const uint8_t* key, const uint8_t* value, int notFoundError = 20027);

  // Positions on the first entry whose key is >= key (false: none).
  bool FindFirst(int32_t session, const uint8_t* key, bool partial, TORQKeyPath& path);
  // FindFirst that also copies the entry found (KeySize() key bytes and the
  // leaf value bytes; either may be null) while its leaf is at hand.
  bool FindFirstEntry(int32_t session, const uint8_t* key, bool partial, TORQKeyPath& path, uint8_t* keyOut,
                      uint8_t* valueOut);
  // Positions on the last entry whose key is <= key (false: none).
  bool FindLast(int32_t session, const uint8_t* key, bool partial, TORQKeyPath& path);
  // Positions on the entry with this exact key and value (false: none).
  bool FindExact(int32_t session, const uint8_t* key, const uint8_t* value, TORQKeyPath& path);
  // FindExact that replaces the value of the entry found with newValue.
  bool RewriteValue(int32_t session, const uint8_t* key, const uint8_t* value, const uint8_t* newValue,
                    TORQKeyPath& path);

  bool First(int32_t session, TORQKeyPath& path);
  bool Last(int32_t session, TORQKeyPath& path);
  bool Next(int32_t session, TORQKeyPath& path);
  bool Prior(int32_t session, TORQKeyPath& path);

  // Key and value of the entry a path points at ("Invalid index key path").
  void ReadEntry(int32_t session, const TORQKeyPath& path, std::vector<uint8_t>* key,
                 std::vector<uint8_t>* value);
  // The same into caller buffers of KeySize() and LeafValueSize() bytes.
  void ReadEntry(int32_t session, const TORQKeyPath& path, uint8_t* key, uint8_t* value);
  void WriteValue(int32_t session, const TORQKeyPath& path, const uint8_t* value);

  // Zero-based position of the entry in key order, and the reverse.
  int64_t Position(int32_t session, const TORQKeyPath& path);
  bool AtPosition(int32_t session, int64_t position, TORQKeyPath& path);
  int64_t Count(int32_t session);

  // Frees every page, the root too.
  void Drop(int32_t session);
  // Frees every page but the root, which becomes an empty leaf.
  void Empty(int32_t session);

  // Walks the whole tree: entry order inside and across pages, separators
  // against their children, level links, equal depth, page fill.
  TORQBTreeCheckResult Check(int32_t session);

 private:
  class PageRef;
  enum class Bound { FirstGE, LastLE };

  // Descends from the root to a leaf; the leaf index is the bound's position
  // inside the leaf (count when every entry is smaller, -1 for none <= key).
  // Returns the leaf's entry count; where the position names an entry, it is
  // copied to keyOut / valueOut when given.
  int Descend(int32_t session, const uint8_t* key, bool partial, Bound bound, TORQKeyPath& path,
              uint8_t* keyOut = nullptr, uint8_t* valueOut = nullptr);
  // Descend that hands the leaf, while it is held, to onLeaf(TORQBTreePage&)
  // after the path is complete, so callers need not fetch it again.
  template <class OnLeaf>
  int DescendWith(int32_t session, const uint8_t* key, bool partial, Bound bound, TORQKeyPath& path, OnLeaf&& onLeaf);
  // The exact-entry search of FindExact; newValue, when given, replaces the
  // value of the entry found.
  bool FindExactEntry(int32_t session, const uint8_t* key, const uint8_t* value, TORQKeyPath& path,
                      const uint8_t* newValue);
  void DescendEdge(int32_t session, bool leftmost, TORQKeyPath& path);
  bool NextLeaf(int32_t session, TORQKeyPath& path);
  bool PriorLeaf(int32_t session, TORQKeyPath& path);
  int CompareEntry(const TORQBTreePage& page, size_t i, const uint8_t* key, const uint8_t* value) const;
  void SplitUp(int32_t session, TORQKeyPath& path, size_t level, std::vector<uint8_t>& entries, size_t n);
  void InsertIntoLevel(int32_t session, TORQKeyPath& path, size_t level, size_t at, const uint8_t* key,
                       const uint8_t* value);
  void Rebalance(int32_t session, TORQKeyPath& path);
  void FreeSubtree(int32_t session, int32_t pageNo, bool keepThis);
  void CheckPage(int32_t session, int32_t pageNo, int depth, const std::vector<uint8_t>* low,
                 const std::vector<uint8_t>* high, std::vector<std::vector<int32_t>>& levels,
                 std::vector<int32_t>& seen, TORQBTreeCheckResult& result);
  void CheckLevels(int32_t session, const std::vector<std::vector<int32_t>>& levels, TORQBTreeCheckResult& result);

  // Binary search over entries [lo, hi) of a page: the first whose key is
  // >= key (FirstGE) or > key (LastLE).
  int Search(const TORQBTreePage& page, int lo, int hi, const uint8_t* key, bool partial, Bound bound) const;

  TORQPageManager& pages_;
  const TORQBTreeKeyRef& keys_;
  int32_t root_;
  bool int32Keys_;  // keys are plain signed 32-bit numbers
};

}  // namespace duz
