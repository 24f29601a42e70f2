// View of one index page's data area: flags, level links, key size, entry
// count and fixed-size sorted entries (key bytes followed by value bytes).
#pragma once

#include <cstddef>
#include <cstdint>

#include "sqlengine/storage/page.h"

namespace duz {

// Offsets inside the data area of an index page.
constexpr int kBtRootFlag = 0;      // u8, 1 on the root
constexpr int kBtLeafFlag = 1;      // u8, 1 on leaves
constexpr int kBtPrevPage = 2;      // i32, -1 none
constexpr int kBtNextPage = 6;      // i32, -1 none
constexpr int kBtCreatedRoot = 10;  // u8, 1 on a root as created; never read
constexpr int kBtWideEntries = 11;  // u8, always 0
constexpr int kBtKeySize = 12;      // u16
constexpr int kBtCount = 14;        // u16
constexpr int kBtExtraSize = 16;    // u16, 0
constexpr int kBtEntries = 18;

// Value size of a node entry: the child page number.
constexpr size_t kBtNodeValueSize = 4;

class TORQBTreePage {
 public:
  // leafValueSize: value bytes of a leaf entry (6 for record ids, 2 for counters).
  TORQBTreePage(TORQPage* page, size_t leafValueSize);

  // Fresh empty page with the given flags.
  void Init(bool root, bool leaf, uint16_t keySize);

  TORQPage* Page() const { return page_; }
  int32_t PageNo() const { return page_->PageNo; }
  size_t DataSize() const { return page_->DataSize(); }
  bool IsRoot() const { return data_[kBtRootFlag] != 0; }
  void SetRoot(bool v) { data_[kBtRootFlag] = v ? 1 : 0; }
  bool IsLeaf() const { return data_[kBtLeafFlag] != 0; }
  void SetLeaf(bool v) { data_[kBtLeafFlag] = v ? 1 : 0; }
  int32_t Prev() const;
  void SetPrev(int32_t v);
  int32_t Next() const;
  void SetNext(int32_t v);
  uint16_t KeySize() const;
  uint16_t Count() const;
  void SetCount(uint16_t v);
  uint16_t Extra() const;

  size_t ValueSize() const { return IsLeaf() ? leafValueSize_ : kBtNodeValueSize; }
  size_t EntrySize() const { return KeySize() + ValueSize(); }
  // Entries that fit in the data area.
  size_t Capacity() const;
  bool IsFull() const { return (Count() + 1u) * EntrySize() + kBtEntries + Extra() > DataSize(); }
  bool IsUnderfull() const { return Count() * EntrySize() < (DataSize() - kBtEntries - Extra()) / 2; }

  uint8_t* Entry(size_t i) const { return data_ + kBtEntries + Extra() + i * EntrySize(); }
  uint8_t* Key(size_t i) const { return Entry(i); }
  uint8_t* Value(size_t i) const { return Entry(i) + KeySize(); }
  // Child page of a node entry.
  int32_t Child(size_t i) const;
  void SetChild(size_t i, int32_t child);

  // Inserts at i (shifting later entries up); the page must not be full.
  void InsertAt(size_t i, const uint8_t* key, const uint8_t* value);
  void RemoveAt(size_t i);
  // Replaces all entries with n entries taken from a packed array.
  void SetEntries(const uint8_t* entries, size_t n);
  void MarkDirty() { page_->Dirty = true; }

 private:
  TORQPage* page_;
  uint8_t* data_;
  size_t leafValueSize_;
};

}  // namespace duz
