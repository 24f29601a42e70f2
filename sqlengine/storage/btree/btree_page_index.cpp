/*
 * Keeps a page index in a TORQBTree whose keys are 4-byte little-endian page numbers and whose
 * leaf values are 2-byte little-endian counters. The tree object is built lazily from the stored
 * root and discarded whenever the root changes, in Create and Drop. Lookups and neighbour searches
 * position with FindFirstEntry or FindLast and then read back the page number found. The record
 * subclass drops a page from the index instead of storing a count of 0.
 */
#include "sqlengine/storage/btree/btree_page_index.h"

#include <climits>

#include "platform/byte_order.h"
#include "sqlengine/orq_raise.h"

namespace duz {
namespace {

struct PageKey {
  explicit PageKey(int32_t pageNo) { le::PutI32(bytes, pageNo); }
  uint8_t bytes[4];
};

struct Counter {
  explicit Counter(uint16_t count) { le::PutU16(bytes, count); }
  uint8_t bytes[2];
};

}  // namespace

TORQBTreePageIndex::TORQBTreePageIndex(TORQPageManager& pages, int32_t rootPageNo)
    : pages_(pages), root_(rootPageNo) {}

// A negative root, as after Drop or before Create, raises; otherwise the tree is made once and
// reused.
TORQBTree& TORQBTreePageIndex::Tree() {
  if (root_ < 0) RaiseORQ(20110, "Invalid page number");
  if (!tree_) tree_ = std::make_unique<TORQBTree>(pages_, keys_, root_);
  return *tree_;
}

int32_t TORQBTreePageIndex::Create(int32_t session) {
  root_ = TORQBTree::CreateRoot(pages_, session, keys_);
  // Resetting the cached tree makes the next Tree() call bind to the new root.
  tree_.reset();
  return root_;
}

bool TORQBTreePageIndex::Find(int32_t session, int32_t pageNo, uint16_t* count) {
  const PageKey key(pageNo);
  TORQKeyPath path;
  uint8_t found[4], value[2];
  if (!Tree().FindFirstEntry(session, key.bytes, false, path, found, value)) return false;
  // FindFirstEntry lands on the first key >= pageNo, so a different key means the page is absent.
  // Example: with pages 3 and 7 listed, Find(5) lands on 7 and returns false.
  if (le::GetI32(found) != pageNo) return false;
  if (count) *count = le::GetU16(value);
  return true;
}

void TORQBTreePageIndex::SetCount(int32_t session, int32_t pageNo, uint16_t count) {
  const PageKey key(pageNo);
  const Counter value(count);
  TORQKeyPath path;
  if (!Tree().RewriteValue(session, key.bytes, value.bytes, value.bytes, path)) Tree().Insert(session, key.bytes, value.bytes);
}

void TORQBTreePageIndex::AdjustCount(int32_t session, int32_t pageNo, int delta) {
  uint16_t count = 0;
  if (!Find(session, pageNo, &count)) RaiseORQ(20078, "Index error: invalid params");
  // Summing in int lets an out-of-range result be caught before narrowing. Example: counter 2 with
  // delta -3 gives -1 and raises.
  const int next = count + delta;
  if (next < 0 || next > 0xFFFF) RaiseORQ(20078, "Index error: invalid params");
  SetCount(session, pageNo, static_cast<uint16_t>(next));
}

void TORQBTreePageIndex::RemovePage(int32_t session, int32_t pageNo) {
  const PageKey key(pageNo);
  const Counter value(0);
  Tree().Remove(session, key.bytes, value.bytes);
}

int32_t TORQBTreePageIndex::FirstPage(int32_t session) {
  TORQKeyPath path;
  uint8_t key[4];
  if (!Tree().First(session, path)) return -1;
  Tree().ReadEntry(session, path, key, nullptr);
  return le::GetI32(key);
}

int32_t TORQBTreePageIndex::LastPage(int32_t session) {
  TORQKeyPath path;
  uint8_t key[4];
  if (!Tree().Last(session, path)) return -1;
  Tree().ReadEntry(session, path, key, nullptr);
  return le::GetI32(key);
}

int32_t TORQBTreePageIndex::NextPage(int32_t session, int32_t pageNo) {
  // pageNo + 1 would overflow here. Searching from the following number finds the next listed page
  // even when pageNo itself is unlisted; with 3, 7 and 9 listed, NextPage(5) returns 7.
  if (pageNo == INT32_MAX) return -1;
  const PageKey key(pageNo + 1);
  TORQKeyPath path;
  uint8_t found[4];
  if (!Tree().FindFirstEntry(session, key.bytes, false, path, found, nullptr)) return -1;
  return le::GetI32(found);
}

int32_t TORQBTreePageIndex::PriorPage(int32_t session, int32_t pageNo) {
  // No page before 0 is looked for, which also keeps pageNo - 1 from overflowing.
  if (pageNo <= 0) return -1;
  const PageKey key(pageNo - 1);
  TORQKeyPath path;
  uint8_t found[4];
  if (!Tree().FindLast(session, key.bytes, false, path)) return -1;
  Tree().ReadEntry(session, path, found, nullptr);
  return le::GetI32(found);
}

int32_t TORQBTreePageIndex::FindPage(int32_t session, const std::function<bool(int32_t, uint16_t)>& test) {
  // INT32_MIN is the smallest signed key, so the scan covers the whole index.
  return FindPageFrom(session, INT32_MIN, test);
}

int32_t TORQBTreePageIndex::FindPageFrom(int32_t session, int32_t fromPageNo,
                                         const std::function<bool(int32_t, uint16_t)>& test) {
  const PageKey from(fromPageNo);
  TORQKeyPath path;
  uint8_t key[4], value[2];
  if (!Tree().FindFirstEntry(session, from.bytes, false, path, key, value)) return -1;
  do {
    if (test(le::GetI32(key), le::GetU16(value))) return le::GetI32(key);
    // Next moves the path to the following entry before its key and counter are read; reaching the
    // end returns -1.
    if (!Tree().Next(session, path)) return -1;
    Tree().ReadEntry(session, path, key, value);
  } while (true);
}

void TORQBTreePageIndex::ForEach(int32_t session, const std::function<void(int32_t, uint16_t)>& visit) {
  FindPage(session, [&](int32_t pageNo, uint16_t count) {
    visit(pageNo, count);
    // The test always fails, so FindPage visits every entry and its -1 result is ignored.
    return false;
  });
}

void TORQBTreePageIndex::Drop(int32_t session) {
  Tree().Drop(session);
  // With root -1, later calls raise "Invalid page number" until Create.
  root_ = -1;
  tree_.reset();
}

void TORQBTreeRecordPageIndex::SetCount(int32_t session, int32_t pageNo, uint16_t count) {
  // A count of 0 deletes a listed page; for an unlisted page it does nothing.
  if (count == 0) {
    if (Find(session, pageNo)) RemovePage(session, pageNo);
    return;
  }
  TORQBTreePageIndex::SetCount(session, pageNo, count);
}

int32_t TORQBTreeRecordPageIndex::PageWithFreeSlot(int32_t session, int32_t recordsPerPage) {
  return FindPage(session, [&](int32_t, uint16_t count) { return count < recordsPerPage; });
}

int64_t TORQBTreeRecordPageIndex::TotalRecords(int32_t session) {
  int64_t total = 0;
  // Summing into int64_t avoids overflow across many pages of up to 65535 records each.
  ForEach(session, [&](int32_t, uint16_t count) { total += count; });
  return total;
}

}  // namespace duz
