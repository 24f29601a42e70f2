/*
 * Implements the index page view over the raw data area: multi-byte header fields are read and
 * written little-endian through the byte_order helpers, and entries sit packed back to back after
 * the header. InsertAt and RemoveAt shift the tail of the entry array in place, and SetEntries
 * rewrites it whole. Each edit marks the page dirty, and bad positions or a full page raise ORQ
 * errors.
 */
#include "sqlengine/storage/btree/btree_page.h"

#include <cstring>

#include "platform/byte_order.h"
#include "sqlengine/orq_raise.h"

namespace duz {

TORQBTreePage::TORQBTreePage(TORQPage* page, size_t leafValueSize)
    : page_(page), data_(page->Data()), leafValueSize_(leafValueSize) {}

// The whole data area is zeroed first, so count, extra size and the wide-entries byte start at 0
// and no old entry bytes survive. Prev and next of -1 mean no neighbour on the level.
void TORQBTreePage::Init(bool root, bool leaf, uint16_t keySize) {
  std::memset(data_, 0, DataSize());
  SetRoot(root);
  SetLeaf(leaf);
  SetPrev(-1);
  SetNext(-1);
  data_[kBtCreatedRoot] = root ? 1 : 0;
  le::PutU16(data_ + kBtKeySize, keySize);
  MarkDirty();
}

int32_t TORQBTreePage::Prev() const { return le::GetI32(data_ + kBtPrevPage); }
void TORQBTreePage::SetPrev(int32_t v) { le::PutI32(data_ + kBtPrevPage, v); }
int32_t TORQBTreePage::Next() const { return le::GetI32(data_ + kBtNextPage); }
void TORQBTreePage::SetNext(int32_t v) { le::PutI32(data_ + kBtNextPage, v); }
uint16_t TORQBTreePage::KeySize() const { return le::GetU16(data_ + kBtKeySize); }
uint16_t TORQBTreePage::Count() const { return le::GetU16(data_ + kBtCount); }
void TORQBTreePage::SetCount(uint16_t v) { le::PutU16(data_ + kBtCount, v); }
uint16_t TORQBTreePage::Extra() const { return le::GetU16(data_ + kBtExtraSize); }

// Example: with 4096 data bytes, no extra, a 4-byte key and a 2-byte leaf value, room is 4078 and
// capacity is 679 entries.
size_t TORQBTreePage::Capacity() const {
  // A damaged extra size larger than the data area leaves room for nothing.
  if (kBtEntries + static_cast<size_t>(Extra()) > DataSize()) return 0;
  const size_t room = DataSize() - kBtEntries - Extra();
  return room / EntrySize();
}

int32_t TORQBTreePage::Child(size_t i) const { return le::GetI32(Value(i)); }
void TORQBTreePage::SetChild(size_t i, int32_t child) { le::PutI32(Value(i), child); }

void TORQBTreePage::InsertAt(size_t i, const uint8_t* key, const uint8_t* value) {
  const size_t n = Count();
  if (IsFull()) RaiseORQ(20106, "Cannot add data item to page. Page is full");
  if (i > n) RaiseORQ(20068, "Index error: invalid position");
  const size_t e = EntrySize();
  // The ranges overlap, hence memmove; when i equals the count, zero bytes move and the entry is
  // appended.
  std::memmove(Entry(i + 1), Entry(i), (n - i) * e);
  // Zeroing the key first means a null key leaves all-zero key bytes, as a node's first entry
  // needs.
  std::memset(Entry(i), 0, KeySize());
  if (key) std::memcpy(Key(i), key, KeySize());
  std::memcpy(Value(i), value, ValueSize());
  SetCount(static_cast<uint16_t>(n + 1));
  MarkDirty();
}

void TORQBTreePage::RemoveAt(size_t i) {
  const size_t n = Count();
  if (n == 0) RaiseORQ(20025, "Index error: page is empty");
  if (i >= n) RaiseORQ(20069, "Index error: invalid position");
  const size_t e = EntrySize();
  std::memmove(Entry(i), Entry(i + 1), (n - i - 1) * e);
  // The slot freed at the old end is zeroed, so bytes past the count stay zero.
  std::memset(Entry(n - 1), 0, e);
  SetCount(static_cast<uint16_t>(n - 1));
  MarkDirty();
}

void TORQBTreePage::SetEntries(const uint8_t* entries, size_t n) {
  // Checked against Capacity rather than IsFull, because the n entries replace the current ones
  // instead of adding to them.
  if (n > Capacity()) RaiseORQ(20106, "Cannot add data item to page. Page is full");
  const size_t e = EntrySize();
  const size_t room = DataSize() - kBtEntries - Extra();
  // The whole entry area is cleared first, so entries beyond the new count from a larger old count
  // do not remain.
  std::memset(Entry(0), 0, room);
  if (n) std::memcpy(Entry(0), entries, n * e);
  SetCount(static_cast<uint16_t>(n));
  MarkDirty();
}

}  // namespace duz
