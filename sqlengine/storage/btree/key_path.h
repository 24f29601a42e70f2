// The path from the root to the current entry: per level the page number and
// the entry index; the last element is the leaf position.
#pragma once

#include <cstdint>
#include <vector>

namespace duz {

struct TORQKeyPathItem {
  int32_t PageNo = -1;
  int32_t Index = 0;
};

struct TORQKeyPath {
  std::vector<TORQKeyPathItem> Items;
  bool IsEmpty() const { return Items.empty(); }
  void Clear() { Items.clear(); }
  const TORQKeyPathItem& Leaf() const { return Items.back(); }
};

}  // namespace duz
