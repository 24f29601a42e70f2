#include "sqlengine/storage/btree/btree_record_index.h"

#include "sqlengine/storage/orq_raise.h"

namespace duz {

TORQBTreeRecordIndex::TORQBTreeRecordIndex(TORQPageManager& pages, std::vector<TORQIndexField> fields,
                                           int32_t rootPageNo, bool unique, bool primary)
    : pages_(pages), keys_(std::move(fields)), root_(rootPageNo), unique_(unique), primary_(primary) {}

TORQBTree& TORQBTreeRecordIndex::Tree() {
  if (root_ < 0) RaiseORQ(20126, "Invalid page number");
  if (!tree_) tree_ = std::make_unique<TORQBTree>(pages_, keys_, root_);
  return *tree_;
}

int32_t TORQBTreeRecordIndex::Create(int32_t session) {
  root_ = TORQBTree::CreateRoot(pages_, session, keys_);
  tree_.reset();
  return root_;
}

void TORQBTreeRecordIndex::InsertKey(int32_t session, const std::vector<TORQVariant>& values, TORQRecordId rid) {
  const std::vector<uint8_t> key = keys_.MakeKey(values);
  uint8_t value[kRecordIdSize];
  PutRecordId(value, rid);
  Tree().Insert(session, key.data(), value);
}

void TORQBTreeRecordIndex::DeleteKey(int32_t session, const std::vector<TORQVariant>& values, TORQRecordId rid) {
  const std::vector<uint8_t> key = keys_.MakeKey(values);
  uint8_t value[kRecordIdSize];
  PutRecordId(value, rid);
  Tree().Remove(session, key.data(), value, 20250);
}

bool TORQBTreeRecordIndex::Find(int32_t session, const std::vector<TORQVariant>& values, bool partial,
                                TORQKeyPath& path) {
  const std::vector<uint8_t> key = keys_.MakeKey(values);
  return Tree().FindFirst(session, key.data(), partial, path);
}

bool TORQBTreeRecordIndex::FindLast(int32_t session, const std::vector<TORQVariant>& values, bool partial,
                                    TORQKeyPath& path) {
  const std::vector<uint8_t> key = keys_.MakeKey(values);
  return Tree().FindLast(session, key.data(), partial, path);
}

bool TORQBTreeRecordIndex::FindRecord(int32_t session, const std::vector<TORQVariant>& values, TORQRecordId rid,
                                      TORQKeyPath& path) {
  const std::vector<uint8_t> key = keys_.MakeKey(values);
  uint8_t value[kRecordIdSize];
  PutRecordId(value, rid);
  return Tree().FindExact(session, key.data(), value, path);
}

TORQRecordId TORQBTreeRecordIndex::RecordId(int32_t session, const TORQKeyPath& path) {
  std::vector<uint8_t> value;
  Tree().ReadEntry(session, path, nullptr, &value);
  return GetRecordId(value.data());
}

std::vector<TORQVariant> TORQBTreeRecordIndex::KeyValues(int32_t session, const TORQKeyPath& path) {
  std::vector<uint8_t> key;
  Tree().ReadEntry(session, path, &key, nullptr);
  return keys_.DecodeKey(key.data());
}

int64_t TORQBTreeRecordIndex::RecNo(int32_t session, const TORQKeyPath& path, const TORQRecordFilter& filter) {
  if (!filter) return Tree().Position(session, path) + 1;
  const TORQRecordId target = RecordId(session, path);
  TORQKeyPath walk;
  int64_t n = 0;
  for (bool ok = First(session, walk); ok; ok = Next(session, walk)) {
    const TORQRecordId rid = RecordId(session, walk);
    if (filter(rid)) ++n;
    if (rid == target && walk.Leaf().PageNo == path.Leaf().PageNo) return n;
  }
  RaiseORQ(20099, "Index error: invalid position");
}

void TORQBTreeRecordIndex::SetRecNo(int32_t session, int64_t recNo, TORQKeyPath& path,
                                    const TORQRecordFilter& filter) {
  TORQKeyPath walk;
  if (!First(session, walk)) RaiseORQ(20074, "Cannot retrieve record from empty index");
  if (recNo < 1) RaiseORQ(20101, "Index error: invalid position");
  if (!filter) {
    if (!Tree().AtPosition(session, recNo - 1, path)) RaiseORQ(20075, "Cannot set RecNo greater than RecordCount");
    return;
  }
  int64_t n = 0;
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
  if (!unique_ && !primary_) return true;
  const std::vector<uint8_t> key = keys_.MakeKey(values);
  TORQKeyPath path;
  std::vector<uint8_t> found, value;
  for (bool ok = Tree().FindFirst(session, key.data(), false, path); ok; ok = Tree().Next(session, path)) {
    Tree().ReadEntry(session, path, &found, &value);
    if (keys_.CompareKeys(found.data(), key.data()) != 0) return true;
    // Equal prefixes are equal keys only when the full values are equal too.
    if (!keys_.HasPrefixColumn() || !fullValues) return false;
    if (keys_.CompareValueLists(fullValues(GetRecordId(value.data())), values) == 0) return false;
  }
  return true;
}

bool TORQBTreeRecordIndex::KeyMayBeUpdated(int32_t session, const std::vector<TORQVariant>& oldValues,
                                           const std::vector<TORQVariant>& newValues,
                                           const TORQIndexValuesOf& fullValues) {
  if (keys_.CompareValueLists(oldValues, newValues) == 0) return true;
  return KeyMayBeInserted(session, newValues, fullValues);
}

void TORQBTreeRecordIndex::Drop(int32_t session) {
  Tree().Drop(session);
  root_ = -1;
  tree_.reset();
}

void TORQBTreeRecordIndex::Empty(int32_t session) { Tree().Empty(session); }

}  // namespace duz
