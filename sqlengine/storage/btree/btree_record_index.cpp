/*
 * Maps the field values of records to record ids through a B-tree that is built on demand from a
 * stored root page number. Each key operation first turns the values into key bytes with KeyBytes
 * and the record id into its 6-byte leaf value, then passes both to the tree. The tree object is
 * created by the first Tree() call, and Create or Drop discard it whenever they change the root.
 * RecNo and SetRecNo use the tree's own position counting when no filter is given, and otherwise
 * walk the entries from the first one. KeyMayBeInserted guards unique and primary indexes and
 * reads full record values where a prefix column makes keys equal.
 */
#include "sqlengine/storage/btree/btree_record_index.h"

#include "sqlengine/orq_raise.h"

namespace duz {

namespace {

// Key bytes built on the stack for the usual short keys, so a search does
// not allocate.
class KeyBytes {
 public:
  // A key longer than the 128-byte inline array moves data_ to a heap buffer of exactly KeySize
  // bytes; a shorter key keeps pointing at small_. Nothing is written here, so the one-argument
  // form suits buffers that the tree fills.
  explicit KeyBytes(const TORQRecordKeyRef& keys) {
    if (keys.KeySize() > sizeof small_) {
      big_.resize(keys.KeySize());
      data_ = big_.data();
    }
  }
  KeyBytes(const TORQRecordKeyRef& keys, const std::vector<TORQVariant>& values) : KeyBytes(keys) {
    keys.MakeKey(values, data_);
  }
  // Copying is deleted because data_ may point into the object's own small_ array, and a copy
  // would still point at the original's storage.
  KeyBytes(const KeyBytes&) = delete;
  KeyBytes& operator=(const KeyBytes&) = delete;
  uint8_t* data() const { return data_; }

 private:
  uint8_t small_[128];
  std::vector<uint8_t> big_;
  uint8_t* data_ = small_;
};

}  // namespace

TORQBTreeRecordIndex::TORQBTreeRecordIndex(TORQPageManager& pages, std::vector<TORQIndexField> fields,
                                           int32_t rootPageNo, bool unique, bool primary)
    : pages_(pages), keys_(std::move(fields)), root_(rootPageNo), unique_(unique), primary_(primary) {}

// A negative root_ (before Create, or after Drop sets it to -1) raises on every tree operation.
// Once built, the tree is reused until Create or Drop resets it.
TORQBTree& TORQBTreeRecordIndex::Tree() {
  if (root_ < 0) RaiseORQ(20126, "Invalid page number");
  if (!tree_) tree_ = std::make_unique<TORQBTree>(pages_, keys_, root_);
  return *tree_;
}

// Resetting the cached tree makes the next Tree() call build a tree over the new root instead of
// the old one.
int32_t TORQBTreeRecordIndex::Create(int32_t session) {
  root_ = TORQBTree::CreateRoot(pages_, session, keys_);
  tree_.reset();
  return root_;
}

void TORQBTreeRecordIndex::InsertKey(int32_t session, const std::vector<TORQVariant>& values, TORQRecordId rid) {
  const KeyBytes key(keys_, values);
  // The leaf value is the record id packed as an i32 page followed by a u16 slot. Among equal
  // keys, the tree orders entries by this value.
  uint8_t value[kRecordIdSize];
  PutRecordId(value, rid);
  Tree().Insert(session, key.data(), value);
}

void TORQBTreeRecordIndex::DeleteKey(int32_t session, const std::vector<TORQVariant>& values, TORQRecordId rid) {
  const KeyBytes key(keys_, values);
  uint8_t value[kRecordIdSize];
  PutRecordId(value, rid);
  // Both the key and the record id identify the entry, so among equal keys only this record's
  // entry is removed.
  Tree().Remove(session, key.data(), value, 20250);
}

bool TORQBTreeRecordIndex::Find(int32_t session, const std::vector<TORQVariant>& values, bool partial,
                                TORQKeyPath& path) {
  const KeyBytes key(keys_, values);
  return Tree().FindFirst(session, key.data(), partial, path);
}

bool TORQBTreeRecordIndex::FindLast(int32_t session, const std::vector<TORQVariant>& values, bool partial,
                                    TORQKeyPath& path) {
  const KeyBytes key(keys_, values);
  return Tree().FindLast(session, key.data(), partial, path);
}

bool TORQBTreeRecordIndex::FindRecord(int32_t session, const std::vector<TORQVariant>& values, TORQRecordId rid,
                                      TORQKeyPath& path) {
  const KeyBytes key(keys_, values);
  uint8_t value[kRecordIdSize];
  PutRecordId(value, rid);
  return Tree().FindExact(session, key.data(), value, path);
}

TORQRecordId TORQBTreeRecordIndex::RecordId(int32_t session, const TORQKeyPath& path) {
  uint8_t value[kRecordIdSize];
  // A null key pointer reads only the leaf value, which is then unpacked into a record id.
  Tree().ReadEntry(session, path, nullptr, value);
  return GetRecordId(value);
}

TORQRecordId TORQBTreeRecordIndex::RecordId(int32_t session, const TORQKeyPath& path,
                                            const std::vector<TORQVariant>& values, bool& differs) {
  // entryKey_ is member scratch space sized to the key and shared by every call on this object.
  entryKey_.resize(keys_.KeySize());
  uint8_t value[kRecordIdSize];
  Tree().ReadEntry(session, path, entryKey_.data(), value);
  differs = false;
  // Only the leading columns that values supplies are checked. For example, two values on a
  // three-column index check columns 0 and 1. The loop stops at the first prefix column without
  // setting differs, because a cut prefix cannot prove that the full values differ.
  for (size_t c = 0; c < values.size() && c < keys_.Fields().size(); ++c) {
    if (keys_.IsPrefixColumn(c)) break;
    if (keys_.CompareColumnWith(entryKey_.data(), c, values[c]) != 0) {
      differs = true;
      break;
    }
  }
  return GetRecordId(value);
}

std::vector<TORQVariant> TORQBTreeRecordIndex::KeyValues(int32_t session, const TORQKeyPath& path) {
  std::vector<uint8_t> key;
  Tree().ReadEntry(session, path, &key, nullptr);
  return keys_.DecodeKey(key.data());
}

int64_t TORQBTreeRecordIndex::RecNo(int32_t session, const TORQKeyPath& path, const TORQRecordFilter& filter) {
  // Without a filter, the tree's zero-based position plus one is the answer.
  if (!filter) return Tree().Position(session, path) + 1;
  const TORQRecordId target = RecordId(session, path);
  TORQKeyPath walk;
  int64_t n = 0;
  // With a filter, the walk counts passing records from the first entry and matches the target by
  // record id and leaf page. For entries A to E where only C fails, E gets RecNo 4. A target that
  // fails the filter gets the count of passing records before it.
  for (bool ok = First(session, walk); ok; ok = Next(session, walk)) {
    const TORQRecordId rid = RecordId(session, walk);
    if (filter(rid)) ++n;
    if (rid == target && walk.Leaf().PageNo == path.Leaf().PageNo) return n;
  }
  // Reached only when the walk ends without meeting the entry.
  RaiseORQ(20099, "Index error: invalid position");
}

void TORQBTreeRecordIndex::SetRecNo(int32_t session, int64_t recNo, TORQKeyPath& path,
                                    const TORQRecordFilter& filter) {
  TORQKeyPath walk;
  // Emptiness is checked before the range, so an empty index raises the empty-index error even for
  // recNo 0.
  if (!First(session, walk)) RaiseORQ(20074, "Cannot retrieve record from empty index");
  if (recNo < 1) RaiseORQ(20101, "Index error: invalid position");
  if (!filter) {
    // recNo is one-based, while the tree position is zero-based.
    if (!Tree().AtPosition(session, recNo - 1, path)) RaiseORQ(20075, "Cannot set RecNo greater than RecordCount");
    return;
  }
  int64_t n = 0;
  // walk already stands on the first entry from the emptiness check, so the loop starts with ok
  // true. Because && short-circuits, n grows only for records that pass the filter.
  for (bool ok = true; ok; ok = Next(session, walk)) {
    if (filter(RecordId(session, walk)) && ++n == recNo) {
      path = walk;
      return;
    }
  }
  RaiseORQ(20075, "Cannot set RecNo greater than RecordCount");
}

bool TORQBTreeRecordIndex::KeyMayBeInserted(int32_t session, const std::vector<TORQVariant>& values,
                                            const TORQIndexValuesOf& fullValues) {
  // An index that is neither unique nor primary accepts any key without a search.
  if (!unique_ && !primary_) return true;
  const KeyBytes key(keys_, values);
  // found receives the key of each visited entry.
  const KeyBytes found(keys_);
  uint8_t value[kRecordIdSize];
  TORQKeyPath path;
  // The search starts at the first entry whose key is >= the new key. The first entry with a
  // different key ends it with true, because the sorted order means no later entry can be equal.
  for (bool ok = Tree().FindFirstEntry(session, key.data(), false, path, found.data(), value); ok;) {
    if (keys_.CompareKeys(found.data(), key.data()) != 0) return true;
    // Equal prefixes are equal keys only when the full values are equal too.
    if (!keys_.HasPrefixColumn() || !fullValues) return false;
    // The stored record's full values come from the callback by its record id. Equal full values
    // mean a real duplicate.
    if (keys_.CompareValueLists(fullValues(GetRecordId(value)), values) == 0) return false;
    // Moves on and reloads the key and record id. When the tree ends, ok becomes false and the
    // method returns true.
    ok = Tree().Next(session, path);
    if (ok) Tree().ReadEntry(session, path, found.data(), value);
  }
  return true;
}

bool TORQBTreeRecordIndex::KeyMayBeUpdated(int32_t session, const std::vector<TORQVariant>& oldValues,
                                           const std::vector<TORQVariant>& newValues,
                                           const TORQIndexValuesOf& fullValues) {
  // Unchanged values keep the record's own entry, so no search is needed. Otherwise the new key
  // must be free, just as for an insert.
  if (keys_.CompareValueLists(oldValues, newValues) == 0) return true;
  return KeyMayBeInserted(session, newValues, fullValues);
}

void TORQBTreeRecordIndex::Drop(int32_t session) {
  Tree().Drop(session);
  // After the tree frees its pages, root_ -1 makes later tree calls raise until Create runs again.
  root_ = -1;
  tree_.reset();
}

void TORQBTreeRecordIndex::Empty(int32_t session) { Tree().Empty(session); }

}  // namespace duz
