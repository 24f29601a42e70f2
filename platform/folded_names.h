// Internal to the platform layer: a set of file names looked up without
// regard to ASCII letter case, for folders of many thousands of names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace duz::os::detail {

// The names sit in one array, and an open-addressing table of their
// positions (linear probing, at most half full) finds them by the hash of
// their folded form. A name that is absent, the usual question, costs one
// look at the table, where a node per name would cost several scattered
// memory reads.
class FoldedNameSet {
 public:
  void Clear();
  size_t Size() const { return names_.size(); }
  // Adds name unless that exact name is held.
  void Add(std::string_view name);
  // Adds name, known to be absent (names read from a folder are distinct).
  void AddNew(std::string_view name);
  // Removes the exact name, when held.
  void Remove(std::string_view name);
  // The smallest name in byte order equal to name without regard to case.
  bool Find(std::string_view name, std::string& found) const;

 private:
  static uint64_t Key(std::string_view name);
  // The slot holding the exact name, or SIZE_MAX.
  size_t SlotOf(std::string_view name, uint64_t key) const;
  void Place(uint32_t index);
  void Grow();
  void EraseSlot(size_t slot);

  std::vector<std::string> names_;
  std::vector<uint64_t> keys_;  // Key of each name, kept for growing and erasing
  // 0 = empty; else the key's upper half (compared before any name is) and
  // the name's index + 1.
  std::vector<uint64_t> slots_;
};

}  // namespace duz::os::detail
