#include "platform/folded_names.h"

namespace duz::os::detail {
namespace {

// File names on disk are compared with ASCII case folding only: names may be
// UTF-8 on disk while the callers pass Windows-1252, so folding other bytes
// could join names that differ.
char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool FoldedEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

constexpr size_t kMinSlots = 16;
constexpr uint64_t kIndexMask = 0xFFFFFFFFull;

uint64_t Tag(uint64_t key) { return key & ~kIndexMask; }

}  // namespace

uint64_t FoldedNameSet::Key(std::string_view name) {
  uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a of the folded bytes
  for (char c : name) h = (h ^ static_cast<unsigned char>(Fold(c))) * 0x100000001b3ull;
  // splitmix64's finaliser: the slot comes from the low bits, which FNV
  // alone leaves poorly mixed.
  h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ull;
  h = (h ^ (h >> 27)) * 0x94d049bb133111ebull;
  return h ^ (h >> 31);
}

void FoldedNameSet::Clear() {
  names_.clear();
  keys_.clear();
  slots_.clear();
}

size_t FoldedNameSet::SlotOf(std::string_view name, uint64_t key) const {
  if (slots_.empty()) return SIZE_MAX;
  const size_t mask = slots_.size() - 1;
  for (size_t s = key & mask;; s = (s + 1) & mask) {
    const uint64_t v = slots_[s];
    if (v == 0) return SIZE_MAX;
    if (Tag(v) == Tag(key) && names_[(v & kIndexMask) - 1] == name) return s;
  }
}

bool FoldedNameSet::Find(std::string_view name, std::string& found) const {
  if (slots_.empty()) return false;
  const uint64_t key = Key(name);
  const size_t mask = slots_.size() - 1;
  const std::string* best = nullptr;
  // Every name of the same folded form lies in the run of slots that starts
  // at the key's slot and ends at an empty one.
  for (size_t s = key & mask;; s = (s + 1) & mask) {
    const uint64_t v = slots_[s];
    if (v == 0) break;
    if (Tag(v) != Tag(key)) continue;
    const std::string& n = names_[(v & kIndexMask) - 1];
    if (FoldedEqual(n, name) && (!best || n < *best)) best = &n;
  }
  if (!best) return false;
  found = *best;
  return true;
}

void FoldedNameSet::Add(std::string_view name) {
  if (SlotOf(name, Key(name)) == SIZE_MAX) AddNew(name);
}

void FoldedNameSet::AddNew(std::string_view name) {
  if ((names_.size() + 1) * 2 > slots_.size()) Grow();
  names_.emplace_back(name);
  keys_.push_back(Key(name));
  Place(static_cast<uint32_t>(names_.size() - 1));
}

void FoldedNameSet::Place(uint32_t index) {
  const size_t mask = slots_.size() - 1;
  size_t s = keys_[index] & mask;
  while (slots_[s] != 0) s = (s + 1) & mask;
  slots_[s] = Tag(keys_[index]) | (uint64_t{index} + 1);
}

void FoldedNameSet::Grow() {
  size_t size = slots_.empty() ? kMinSlots : slots_.size() * 2;
  while ((names_.size() + 1) * 2 > size) size *= 2;
  slots_.assign(size, 0);
  for (uint32_t i = 0; i < names_.size(); ++i) Place(i);
}

void FoldedNameSet::Remove(std::string_view name) {
  const size_t slot = SlotOf(name, Key(name));
  if (slot == SIZE_MAX) return;
  const size_t index = (slots_[slot] & kIndexMask) - 1;
  EraseSlot(slot);
  // The last name takes the removed one's place in the array.
  const size_t last = names_.size() - 1;
  if (index != last) {
    const size_t mask = slots_.size() - 1;
    size_t s = keys_[last] & mask;
    while ((slots_[s] & kIndexMask) != last + 1) s = (s + 1) & mask;
    slots_[s] = Tag(keys_[last]) | (index + 1);
    names_[index] = std::move(names_[last]);
    keys_[index] = keys_[last];
  }
  names_.pop_back();
  keys_.pop_back();
}

// Empties a slot and moves later slots of its run back into the gap, so
// that no run is broken (no markers of removed names needed).
void FoldedNameSet::EraseSlot(size_t slot) {
  const size_t mask = slots_.size() - 1;
  size_t hole = slot;
  for (size_t s = (slot + 1) & mask; slots_[s] != 0; s = (s + 1) & mask) {
    const size_t home = keys_[(slots_[s] & kIndexMask) - 1] & mask;
    // An entry may move back to the hole unless its own slot lies after the
    // hole within the run.
    if (((s - home) & mask) >= ((s - hole) & mask)) {
      slots_[hole] = slots_[s];
      hole = s;
    }
  }
  slots_[hole] = 0;
}

}  // namespace duz::os::detail
