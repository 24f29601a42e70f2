#include "sqlengine/storage/btree/btree.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/byte_order.h"
#include "sqlengine/orq_raise.h"
#include "sqlengine/storage/page_types.h"

namespace duz {

// One index page taken from the page manager for the length of a scope.
class TORQBTree::PageRef {
 public:
  PageRef(TORQPageManager& pages, int32_t session, int32_t pageNo, size_t leafValueSize)
      : pages_(pages), page_(Get(pages, session, pageNo)), view_(page_, leafValueSize) {}
  // A new index page of the session.
  PageRef(TORQPageManager& pages, int32_t session, size_t leafValueSize)
      : pages_(pages), page_(pages.AddPage(session, ptTableIndex)), view_(page_, leafValueSize) {}
  ~PageRef() { pages_.ReleasePage(page_); }
  PageRef(const PageRef&) = delete;
  PageRef& operator=(const PageRef&) = delete;
  TORQBTreePage* operator->() { return &view_; }
  TORQBTreePage& operator*() { return view_; }

 private:
  static TORQPage* Get(TORQPageManager& pages, int32_t session, int32_t pageNo) {
    if (pageNo < 0) RaiseORQ(20070, "Index error: invalid page number");
    return pages.GetPage(session, pageNo, true, ptTableIndex);
  }
  TORQPageManager& pages_;
  TORQPage* page_;
  TORQBTreePage view_;
};

namespace {

std::vector<uint8_t> Bytes(const uint8_t* p, size_t n) { return std::vector<uint8_t>(p, p + n); }

[[noreturn]] void BadPath(int number) { RaiseORQ(number, "Invalid index key path"); }

std::string Integrity(int32_t pageNo, int64_t entry, const char* why) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "Index integrity error. PageNo=%d EntryNo=%lld: %s", pageNo,
                static_cast<long long>(entry), why);
  return buf;
}

}  // namespace

TORQBTree::TORQBTree(TORQPageManager& pages, const TORQBTreeKeyRef& keys, int32_t rootPageNo)
    : pages_(pages), keys_(keys), root_(rootPageNo), int32Keys_(keys.SignedInt32Keys()) {
  if (rootPageNo < 0) RaiseORQ(20104, "Invalid page number");
}

int32_t TORQBTree::CreateRoot(TORQPageManager& pages, int32_t session, const TORQBTreeKeyRef& keys) {
  PageRef root(pages, session, keys.LeafValueSize());
  root->Init(true, true, keys.KeySize());
  return root->PageNo();
}

int TORQBTree::CompareEntry(const TORQBTreePage& page, size_t i, const uint8_t* key, const uint8_t* value) const {
  const int c = keys_.CompareKeys(page.Key(i), key);
  if (c != 0 || value == nullptr) return c;
  return keys_.CompareValues(page.Value(i), value);
}

int TORQBTree::Search(const TORQBTreePage& page, int lo, int hi, const uint8_t* key, bool partial,
                       Bound bound) const {
  // Entries lie at a fixed stride; the first key of a node is never compared.
  const uint8_t* base = page.Entry(0);
  const size_t stride = page.EntrySize();
  const bool upper = bound == Bound::LastLE;
  if (int32Keys_) {
    const int32_t want = le::GetI32(key);
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      const int32_t have = le::GetI32(base + static_cast<size_t>(mid) * stride);
      if (have < want || (upper && have == want))
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    const int c = keys_.CompareKeys(base + static_cast<size_t>(mid) * stride, key, partial);
    if (c < 0 || (upper && c == 0))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

template <class OnLeaf>
int TORQBTree::DescendWith(int32_t session, const uint8_t* key, bool partial, Bound bound, TORQKeyPath& path,
                           OnLeaf&& onLeaf) {
  path.Clear();
  int32_t pageNo = root_;
  for (int depth = 0;; ++depth) {
    if (depth > 64) RaiseORQ(20028, "Index integrity error. PageNo=" + std::to_string(pageNo) + " EntryNo=0");
    PageRef page(pages_, session, pageNo, keys_.LeafValueSize());
    const int n = page->Count();
    if (page->IsLeaf()) {
      // Leaf: first entry >= key, or last entry <= key.
      const int lo = Search(*page, 0, n, key, partial, bound);
      path.Items.push_back({pageNo, bound == Bound::FirstGE ? lo : lo - 1});
      onLeaf(*page);
      return n;
    }
    if (n == 0) RaiseORQ(20024, "Internal index error");
    // Nodes carry no leaf values, so equal keys may continue left of a
    // separator equal to the key: take the child left of the first separator
    // >= key. For the last entry <= key take the last separator <= key.
    const int child = Search(*page, 1, n, key, partial, bound) - 1;
    path.Items.push_back({pageNo, child});
    pageNo = page->Child(static_cast<size_t>(child));
  }
}

int TORQBTree::Descend(int32_t session, const uint8_t* key, bool partial, Bound bound, TORQKeyPath& path,
                       uint8_t* keyOut, uint8_t* valueOut) {
  return DescendWith(session, key, partial, bound, path, [&](TORQBTreePage& leaf) {
    const int at = path.Leaf().Index;
    if (at < 0 || at >= leaf.Count()) return;
    if (keyOut) std::memcpy(keyOut, leaf.Key(static_cast<size_t>(at)), keys_.KeySize());
    if (valueOut) std::memcpy(valueOut, leaf.Value(static_cast<size_t>(at)), keys_.LeafValueSize());
  });
}

void TORQBTree::DescendEdge(int32_t session, bool leftmost, TORQKeyPath& path) {
  int32_t pageNo = path.IsEmpty() ? root_ : -1;
  if (!path.IsEmpty()) {
    PageRef parent(pages_, session, path.Leaf().PageNo, keys_.LeafValueSize());
    pageNo = parent->Child(static_cast<size_t>(path.Leaf().Index));
  }
  for (int depth = 0;; ++depth) {
    if (depth > 64) RaiseORQ(20029, "Index integrity error. PageNo=" + std::to_string(pageNo) + " EntryNo=0");
    PageRef page(pages_, session, pageNo, keys_.LeafValueSize());
    const int n = page->Count();
    if (page->IsLeaf()) {
      path.Items.push_back({pageNo, leftmost ? 0 : n - 1});
      return;
    }
    if (n == 0) RaiseORQ(20020, "Internal index error");
    const int i = leftmost ? 0 : n - 1;
    path.Items.push_back({pageNo, i});
    pageNo = page->Child(static_cast<size_t>(i));
  }
}

bool TORQBTree::NextLeaf(int32_t session, TORQKeyPath& path) {
  TORQKeyPath probe = path;
  probe.Items.pop_back();
  while (!probe.IsEmpty()) {
    PageRef node(pages_, session, probe.Leaf().PageNo, keys_.LeafValueSize());
    if (probe.Leaf().Index + 1 < node->Count()) {
      ++probe.Items.back().Index;
      DescendEdge(session, true, probe);
      path = probe;
      return true;
    }
    probe.Items.pop_back();
  }
  return false;
}

bool TORQBTree::PriorLeaf(int32_t session, TORQKeyPath& path) {
  TORQKeyPath probe = path;
  probe.Items.pop_back();
  while (!probe.IsEmpty()) {
    if (probe.Leaf().Index > 0) {
      --probe.Items.back().Index;
      DescendEdge(session, false, probe);
      path = probe;
      return true;
    }
    probe.Items.pop_back();
  }
  return false;
}

bool TORQBTree::First(int32_t session, TORQKeyPath& path) {
  path.Clear();
  DescendEdge(session, true, path);
  PageRef leaf(pages_, session, path.Leaf().PageNo, keys_.LeafValueSize());
  if (leaf->Count() > 0) return true;
  path.Items.back().Index = -1;
  return Next(session, path);
}

bool TORQBTree::Last(int32_t session, TORQKeyPath& path) {
  path.Clear();
  DescendEdge(session, false, path);
  if (path.Leaf().Index >= 0) return true;
  return Prior(session, path);
}

bool TORQBTree::Next(int32_t session, TORQKeyPath& path) {
  if (path.IsEmpty()) BadPath(20051);
  {
    PageRef leaf(pages_, session, path.Leaf().PageNo, keys_.LeafValueSize());
    if (!leaf->IsLeaf()) BadPath(20052);
    if (path.Leaf().Index + 1 < leaf->Count()) {
      ++path.Items.back().Index;
      return true;
    }
  }
  TORQKeyPath probe = path;
  while (NextLeaf(session, probe)) {
    PageRef leaf(pages_, session, probe.Leaf().PageNo, keys_.LeafValueSize());
    if (leaf->Count() > 0) {
      path = probe;
      return true;
    }
  }
  return false;
}

bool TORQBTree::Prior(int32_t session, TORQKeyPath& path) {
  if (path.IsEmpty()) BadPath(20051);
  if (path.Leaf().Index > 0) {
    --path.Items.back().Index;
    return true;
  }
  TORQKeyPath probe = path;
  while (PriorLeaf(session, probe)) {
    if (probe.Leaf().Index >= 0) {
      path = probe;
      return true;
    }
  }
  return false;
}

bool TORQBTree::FindFirst(int32_t session, const uint8_t* key, bool partial, TORQKeyPath& path) {
  return FindFirstEntry(session, key, partial, path, nullptr, nullptr);
}

bool TORQBTree::FindFirstEntry(int32_t session, const uint8_t* key, bool partial, TORQKeyPath& path,
                               uint8_t* keyOut, uint8_t* valueOut) {
  const int n = Descend(session, key, partial, Bound::FirstGE, path, keyOut, valueOut);
  if (path.Leaf().Index < n) return true;
  // Every entry of that leaf is smaller: the answer starts the next leaf.
  path.Items.back().Index = n - 1;
  if (!Next(session, path)) return false;
  if (keyOut || valueOut) ReadEntry(session, path, keyOut, valueOut);
  return true;
}

bool TORQBTree::FindLast(int32_t session, const uint8_t* key, bool partial, TORQKeyPath& path) {
  Descend(session, key, partial, Bound::LastLE, path);
  if (path.Leaf().Index >= 0) return true;
  return Prior(session, path);
}

bool TORQBTree::FindExact(int32_t session, const uint8_t* key, const uint8_t* value, TORQKeyPath& path) {
  return FindExactEntry(session, key, value, path, nullptr);
}

bool TORQBTree::RewriteValue(int32_t session, const uint8_t* key, const uint8_t* value, const uint8_t* newValue,
                             TORQKeyPath& path) {
  return FindExactEntry(session, key, value, path, newValue);
}

bool TORQBTree::FindExactEntry(int32_t session, const uint8_t* key, const uint8_t* value, TORQKeyPath& path,
                               const uint8_t* newValue) {
  // Equal keys may spread over several leaves: walk right until an entry is
  // not below (key, value). search() answers whether this leaf decides.
  bool found = false;
  const auto search = [&](TORQBTreePage& leaf) {
    const int n = leaf.Count();
    int lo = 0, hi = n;
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (CompareEntry(leaf, static_cast<size_t>(mid), key, value) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    if (lo < n) {
      path.Items.back().Index = lo;
      found = CompareEntry(leaf, static_cast<size_t>(lo), key, value) == 0;
      if (found && newValue) {
        std::memcpy(leaf.Value(static_cast<size_t>(lo)), newValue, leaf.ValueSize());
        leaf.MarkDirty();
      }
      return true;
    }
    return n > 0 && keys_.CompareKeys(leaf.Key(static_cast<size_t>(n - 1)), key) > 0;
  };
  bool decided = false;
  DescendWith(session, key, false, Bound::FirstGE, path, [&](TORQBTreePage& leaf) { decided = search(leaf); });
  while (!decided) {
    if (!NextLeaf(session, path)) return false;
    PageRef leaf(pages_, session, path.Leaf().PageNo, keys_.LeafValueSize());
    decided = search(*leaf);
  }
  return found;
}

void TORQBTree::ReadEntry(int32_t session, const TORQKeyPath& path, std::vector<uint8_t>* key,
                          std::vector<uint8_t>* value) {
  if (path.IsEmpty()) BadPath(20051);
  PageRef leaf(pages_, session, path.Leaf().PageNo, keys_.LeafValueSize());
  const int i = path.Leaf().Index;
  if (!leaf->IsLeaf() || i < 0 || i >= leaf->Count()) BadPath(20052);
  if (key) *key = Bytes(leaf->Key(static_cast<size_t>(i)), leaf->KeySize());
  if (value) *value = Bytes(leaf->Value(static_cast<size_t>(i)), leaf->ValueSize());
}

void TORQBTree::ReadEntry(int32_t session, const TORQKeyPath& path, uint8_t* key, uint8_t* value) {
  if (path.IsEmpty()) BadPath(20051);
  PageRef leaf(pages_, session, path.Leaf().PageNo, keys_.LeafValueSize());
  const int i = path.Leaf().Index;
  if (!leaf->IsLeaf() || i < 0 || i >= leaf->Count()) BadPath(20052);
  if (key) std::memcpy(key, leaf->Key(static_cast<size_t>(i)), keys_.KeySize());
  if (value) std::memcpy(value, leaf->Value(static_cast<size_t>(i)), keys_.LeafValueSize());
}

void TORQBTree::WriteValue(int32_t session, const TORQKeyPath& path, const uint8_t* value) {
  if (path.IsEmpty()) BadPath(20051);
  PageRef leaf(pages_, session, path.Leaf().PageNo, keys_.LeafValueSize());
  const int i = path.Leaf().Index;
  if (!leaf->IsLeaf() || i < 0 || i >= leaf->Count()) BadPath(20052);
  std::memcpy(leaf->Value(static_cast<size_t>(i)), value, leaf->ValueSize());
  leaf->MarkDirty();
}

void TORQBTree::Insert(int32_t session, const uint8_t* key, const uint8_t* value) {
  TORQKeyPath path;
  // Among equal keys the new entry goes after every entry with a smaller
  // value, which may sit in a later leaf. The usual case, a place inside the
  // leaf reached and room there, is done while that leaf is held.
  const auto upperBound = [&](const TORQBTreePage& leaf) {
    int lo = 0, hi = leaf.Count();
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (CompareEntry(leaf, static_cast<size_t>(mid), key, value) <= 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  };
  bool inserted = false;
  DescendWith(session, key, false, Bound::FirstGE, path, [&](TORQBTreePage& leaf) {
    const int lo = upperBound(leaf);
    path.Items.back().Index = lo;
    if (lo < leaf.Count() && !leaf.IsFull()) {
      leaf.InsertAt(static_cast<size_t>(lo), key, value);
      inserted = true;
    }
  });
  if (inserted) return;
  for (bool first = true;; first = false) {
    int n, lo = 0;
    {
      PageRef leaf(pages_, session, path.Leaf().PageNo, keys_.LeafValueSize());
      n = leaf->Count();
      lo = first ? path.Leaf().Index : upperBound(*leaf);
    }
    path.Items.back().Index = lo;
    if (lo < n) break;
    TORQKeyPath probe = path;
    if (!NextLeaf(session, probe)) break;
    PageRef next(pages_, session, probe.Leaf().PageNo, keys_.LeafValueSize());
    if (next->Count() == 0 || CompareEntry(*next, 0, key, value) > 0) break;
    path = probe;
  }
  InsertIntoLevel(session, path, path.Items.size() - 1, static_cast<size_t>(path.Leaf().Index), key, value);
}

void TORQBTree::InsertIntoLevel(int32_t session, TORQKeyPath& path, size_t level, size_t at, const uint8_t* key,
                                const uint8_t* value) {
  PageRef page(pages_, session, path.Items[level].PageNo, keys_.LeafValueSize());
  if (!page->IsFull()) {
    page->InsertAt(at, key, value);
    return;
  }
  // The page image grows by one entry; the split brings it back to size.
  const size_t e = page->EntrySize(), n = page->Count();
  std::vector<uint8_t> entries(page->Entry(0), page->Entry(0) + n * e);
  std::vector<uint8_t> entry(e, 0);
  std::memcpy(entry.data(), key, page->KeySize());
  std::memcpy(entry.data() + page->KeySize(), value, page->ValueSize());
  entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at * e), entry.begin(), entry.end());
  SplitUp(session, path, level, entries, n + 1);
}

void TORQBTree::SplitUp(int32_t session, TORQKeyPath& path, size_t level, std::vector<uint8_t>& entries, size_t n) {
  const size_t lv = keys_.LeafValueSize();
  PageRef page(pages_, session, path.Items[level].PageNo, lv);
  const bool leaf = page->IsLeaf();
  const size_t k = page->KeySize(), e = page->EntrySize();
  const size_t half = n / 2;
  std::vector<uint8_t> separator(k);
  std::vector<uint8_t> nodeValue(kBtNodeValueSize);

  if (page->IsRoot()) {
    // The root keeps its page number: its entries move into two new pages
    // and it becomes a node over them.
    PageRef a(pages_, session, lv), b(pages_, session, lv);
    a->Init(false, leaf, static_cast<uint16_t>(k));
    b->Init(false, leaf, static_cast<uint16_t>(k));
    a->SetEntries(entries.data(), half);
    b->SetEntries(entries.data() + half * e, n - half);
    std::memcpy(separator.data(), b->Key(0), k);
    if (!leaf) std::memset(b->Key(0), 0, k);
    a->SetNext(b->PageNo());
    b->SetPrev(a->PageNo());
    page->SetLeaf(false);
    page->SetEntries(nullptr, 0);
    std::vector<uint8_t> zero(k, 0);
    le::PutI32(nodeValue.data(), a->PageNo());
    page->InsertAt(0, zero.data(), nodeValue.data());
    le::PutI32(nodeValue.data(), b->PageNo());
    page->InsertAt(1, separator.data(), nodeValue.data());
    return;
  }

  PageRef c(pages_, session, lv);
  c->Init(false, leaf, static_cast<uint16_t>(k));
  page->SetEntries(entries.data(), half);
  c->SetEntries(entries.data() + half * e, n - half);
  std::memcpy(separator.data(), c->Key(0), k);
  if (!leaf) std::memset(c->Key(0), 0, k);
  const int32_t oldNext = page->Next();
  c->SetNext(oldNext);
  c->SetPrev(page->PageNo());
  page->SetNext(c->PageNo());
  if (oldNext >= 0) {
    PageRef next(pages_, session, oldNext, lv);
    next->SetPrev(c->PageNo());
    next->MarkDirty();
  }
  le::PutI32(nodeValue.data(), c->PageNo());
  const size_t parentAt = static_cast<size_t>(path.Items[level - 1].Index) + 1;
  InsertIntoLevel(session, path, level - 1, parentAt, separator.data(), nodeValue.data());
}

void TORQBTree::Remove(int32_t session, const uint8_t* key, const uint8_t* value, int notFoundError) {
  TORQKeyPath path;
  if (!FindExact(session, key, value, path))
    RaiseORQ(notFoundError, "Index error: cannot delete entry. Entry not found");
  {
    PageRef leaf(pages_, session, path.Leaf().PageNo, keys_.LeafValueSize());
    leaf->RemoveAt(static_cast<size_t>(path.Leaf().Index));
  }
  Rebalance(session, path);
}

void TORQBTree::Rebalance(int32_t session, TORQKeyPath& path) {
  const size_t lv = keys_.LeafValueSize();
  for (size_t level = path.Items.size() - 1; level > 0; --level) {
    const int32_t pageNo = path.Items[level].PageNo;
    PageRef page(pages_, session, pageNo, lv);
    if (!page->IsUnderfull()) return;
    PageRef parent(pages_, session, path.Items[level - 1].PageNo, lv);
    const size_t pi = static_cast<size_t>(path.Items[level - 1].Index);
    if (parent->Child(pi) != pageNo) RaiseORQ(20030, "Index integrity error. PageNo=" + std::to_string(pageNo) +
                                                         " EntryNo=" + std::to_string(pi));
    const size_t k = page->KeySize(), e = page->EntrySize(), n = page->Count();
    const auto fits = [&](const TORQBTreePage& other) {
      return (other.Count() + n) * e + kBtEntries + other.Extra() < page->DataSize();
    };
    std::vector<uint8_t> mine(page->Entry(0), page->Entry(0) + n * e);
    // A node's first key is zero; once its entries join a sibling it needs
    // its real lower bound, the parent's separator.
    if (!page->IsLeaf() && n > 0) std::memcpy(mine.data(), parent->Key(pi), k);

    bool merged = false;
    if (pi > 0) {
      PageRef left(pages_, session, parent->Child(pi - 1), lv);
      if (fits(*left)) {
        std::vector<uint8_t> all(left->Entry(0), left->Entry(0) + left->Count() * e);
        all.insert(all.end(), mine.begin(), mine.end());
        left->SetEntries(all.data(), all.size() / e);
        const int32_t next = page->Next();
        left->SetNext(next);
        if (next >= 0) {
          PageRef after(pages_, session, next, lv);
          after->SetPrev(left->PageNo());
          after->MarkDirty();
        }
        parent->RemoveAt(pi);
        merged = true;
      }
    }
    if (!merged && pi + 1 < parent->Count()) {
      PageRef right(pages_, session, parent->Child(pi + 1), lv);
      if (fits(*right)) {
        std::vector<uint8_t> theirs(right->Entry(0), right->Entry(0) + right->Count() * e);
        if (!right->IsLeaf() && !theirs.empty()) std::memcpy(theirs.data(), parent->Key(pi + 1), k);
        // The merged page starts with this page's entries; for a node the
        // first key returns to zero.
        mine.insert(mine.end(), theirs.begin(), theirs.end());
        if (!page->IsLeaf() && !mine.empty()) std::memset(mine.data(), 0, k);
        right->SetEntries(mine.data(), mine.size() / e);
        const int32_t prev = page->Prev();
        right->SetPrev(prev);
        if (prev >= 0) {
          PageRef before(pages_, session, prev, lv);
          before->SetNext(right->PageNo());
          before->MarkDirty();
        }
        // The right page now covers this page's range: it takes over the
        // separator of this page.
        std::memcpy(parent->Key(pi + 1), parent->Key(pi), k);
        parent->RemoveAt(pi);
        merged = true;
      }
    }
    if (!merged) return;
    page->SetEntries(nullptr, 0);
    pages_.FreePage(session, pageNo);
  }
}

int64_t TORQBTree::Count(int32_t session) {
  TORQKeyPath path;
  path.Clear();
  DescendEdge(session, true, path);
  int64_t total = 0;
  int32_t pageNo = path.Leaf().PageNo;
  // A chain longer than the file has pages is circular.
  for (int64_t steps = 0; pageNo >= 0; ++steps) {
    if (steps > pages_.GetTotalPageCount() + 1)
      RaiseORQ(20032, "Index integrity error. Circular links. PageNo=" + std::to_string(pageNo) + " EntryNo=0");
    PageRef leaf(pages_, session, pageNo, keys_.LeafValueSize());
    total += leaf->Count();
    pageNo = leaf->Next();
  }
  return total;
}

int64_t TORQBTree::Position(int32_t session, const TORQKeyPath& path) {
  if (path.IsEmpty()) BadPath(20051);
  TORQKeyPath walk;
  DescendEdge(session, true, walk);
  int64_t before = 0;
  int32_t pageNo = walk.Leaf().PageNo;
  while (pageNo != path.Leaf().PageNo) {
    if (pageNo < 0) BadPath(20052);
    PageRef leaf(pages_, session, pageNo, keys_.LeafValueSize());
    before += leaf->Count();
    pageNo = leaf->Next();
  }
  return before + path.Leaf().Index;
}

bool TORQBTree::AtPosition(int32_t session, int64_t position, TORQKeyPath& path) {
  if (position < 0) return false;
  path.Clear();
  DescendEdge(session, true, path);
  for (;;) {
    {
      PageRef leaf(pages_, session, path.Leaf().PageNo, keys_.LeafValueSize());
      if (position < leaf->Count()) {
        path.Items.back().Index = static_cast<int32_t>(position);
        return true;
      }
      position -= leaf->Count();
    }
    if (!NextLeaf(session, path)) return false;
  }
}

void TORQBTree::FreeSubtree(int32_t session, int32_t pageNo, bool keepThis) {
  std::vector<int32_t> children;
  {
    PageRef page(pages_, session, pageNo, keys_.LeafValueSize());
    if (!page->IsLeaf())
      for (size_t i = 0; i < page->Count(); ++i) children.push_back(page->Child(i));
    if (keepThis) {
      page->Init(true, true, keys_.KeySize());
    }
  }
  for (int32_t child : children) FreeSubtree(session, child, false);
  if (!keepThis) pages_.FreePage(session, pageNo);
}

void TORQBTree::Drop(int32_t session) { FreeSubtree(session, root_, false); }
void TORQBTree::Empty(int32_t session) { FreeSubtree(session, root_, true); }

TORQBTreeCheckResult TORQBTree::Check(int32_t session) {
  TORQBTreeCheckResult result;
  std::vector<std::vector<int32_t>> levels;
  std::vector<int32_t> seen;
  try {
    CheckPage(session, root_, 0, nullptr, nullptr, levels, seen, result);
    CheckLevels(session, levels, result);
  } catch (const EORQException& e) {
    result.Problems.push_back(e.what());
  }
  result.PageNos = std::move(seen);
  return result;
}

void TORQBTree::CheckPage(int32_t session, int32_t pageNo, int depth, const std::vector<uint8_t>* low,
                          const std::vector<uint8_t>* high, std::vector<std::vector<int32_t>>& levels,
                          std::vector<int32_t>& seen, TORQBTreeCheckResult& result) {
  if (std::find(seen.begin(), seen.end(), pageNo) != seen.end()) {
    result.Problems.push_back("Index integrity error. Circular links. PageNo=" + std::to_string(pageNo) +
                              " EntryNo=0");
    return;
  }
  seen.push_back(pageNo);
  ++result.Pages;
  if (levels.size() <= static_cast<size_t>(depth)) levels.resize(static_cast<size_t>(depth) + 1);
  levels[static_cast<size_t>(depth)].push_back(pageNo);

  PageRef page(pages_, session, pageNo, keys_.LeafValueSize());
  const size_t n = page->Count(), k = page->KeySize();
  if (k != keys_.KeySize()) {
    result.Problems.push_back(Integrity(pageNo, 0, "key size differs from the index's"));
    return;
  }
  if (page->IsRoot() != (depth == 0)) result.Problems.push_back(Integrity(pageNo, 0, "wrong root flag"));
  if (n > page->Capacity()) {
    result.Problems.push_back(Integrity(pageNo, static_cast<int64_t>(n), "more entries than the page holds"));
    return;
  }
  if (page->IsLeaf()) {
    result.Entries += static_cast<int64_t>(n);
    if (result.Depth == 0)
      result.Depth = depth + 1;
    else if (result.Depth != depth + 1)
      result.Problems.push_back(Integrity(pageNo, 0, "leaf at a different depth"));
  } else if (n == 0) {
    result.Problems.push_back(Integrity(pageNo, 0, "node without entries"));
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* key = page->Key(i);
    const bool zeroKeyEntry = !page->IsLeaf() && i == 0;
    if (zeroKeyEntry) {
      if (std::any_of(key, key + k, [](uint8_t b) { return b != 0; }))
        result.Problems.push_back(Integrity(pageNo, 0, "first node entry has key bytes"));
    } else {
      if (low && keys_.CompareKeys(key, low->data()) < 0)
        result.Problems.push_back(Integrity(pageNo, static_cast<int64_t>(i), "key below its separator"));
      if (high && keys_.CompareKeys(key, high->data()) > 0)
        result.Problems.push_back(Integrity(pageNo, static_cast<int64_t>(i), "key above the next separator"));
    }
    if (i > 0 && !(zeroKeyEntry || (!page->IsLeaf() && i == 1))) {
      const int c = keys_.CompareKeys(page->Key(i - 1), key);
      const bool ordered =
          c < 0 || (c == 0 && (!page->IsLeaf() || keys_.CompareValues(page->Value(i - 1), page->Value(i)) < 0));
      if (!ordered) result.Problems.push_back(Integrity(pageNo, static_cast<int64_t>(i), "entries out of order"));
    }
  }
  if (page->IsLeaf()) return;
  for (size_t i = 0; i < n; ++i) {
    std::vector<uint8_t> childLow, childHigh;
    const std::vector<uint8_t>* lowBound = low;
    const std::vector<uint8_t>* highBound = high;
    if (i > 0) {
      childLow = Bytes(page->Key(i), k);
      lowBound = &childLow;
    }
    if (i + 1 < n) {
      childHigh = Bytes(page->Key(i + 1), k);
      highBound = &childHigh;
    }
    const int32_t child = page->Child(i);
    if (child < 0) {
      result.Problems.push_back(Integrity(pageNo, static_cast<int64_t>(i), "invalid child page"));
      continue;
    }
    CheckPage(session, child, depth + 1, lowBound, highBound, levels, seen, result);
  }
}

void TORQBTree::CheckLevels(int32_t session, const std::vector<std::vector<int32_t>>& levels,
                            TORQBTreeCheckResult& result) {
  std::vector<uint8_t> lastKey, lastValue;
  for (size_t depth = 0; depth < levels.size(); ++depth) {
    const std::vector<int32_t>& row = levels[depth];
    for (size_t i = 0; i < row.size(); ++i) {
      PageRef page(pages_, session, row[i], keys_.LeafValueSize());
      const int32_t wantPrev = i > 0 ? row[i - 1] : -1;
      const int32_t wantNext = i + 1 < row.size() ? row[i + 1] : -1;
      if (page->Prev() != wantPrev || page->Next() != wantNext) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "Index integrity error. Invlaid leaf link. PageNo=%d EntryNo=%d", row[i], 0);
        result.Problems.push_back(buf);
      }
      if (depth > 0 && depth + 1 < levels.size() && page->IsLeaf())
        result.Problems.push_back(Integrity(row[i], 0, "leaf above the leaf level"));
      if (depth > 0 && !page->IsRoot() && page->Count() * page->EntrySize() + kBtEntries > page->DataSize())
        result.Problems.push_back(Integrity(row[i], 0, "page overfull"));
      // A page whose key size or count is wrong was reported by CheckPage;
      // its entries cannot be read.
      if (page->KeySize() != keys_.KeySize() || page->Count() > page->Capacity()) continue;
      if (depth + 1 == levels.size()) {
        // Leaf entries in sequence across pages.
        for (size_t j = 0; j < page->Count(); ++j) {
          if (!lastKey.empty()) {
            const int c = keys_.CompareKeys(lastKey.data(), page->Key(j));
            if (c > 0 || (c == 0 && keys_.CompareValues(lastValue.data(), page->Value(j)) >= 0))
              result.Problems.push_back(Integrity(row[i], static_cast<int64_t>(j), "leaf entries out of order"));
          }
          lastKey = Bytes(page->Key(j), page->KeySize());
          lastValue = Bytes(page->Value(j), page->ValueSize());
        }
      }
    }
  }
}

}  // namespace duz
