// An index over record fields: keys built from field values, leaf values are
// record ids; entries with equal keys are kept in record-id order. The record
// manager maintains it with InsertKey/DeleteKey and asks KeyMayBeInserted /
// KeyMayBeUpdated for unique and primary indexes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "sqlengine/sql/value/orq_variant.h"
#include "sqlengine/storage/btree/btree.h"
#include "sqlengine/storage/btree/record_key_ref.h"
#include "sqlengine/storage/record_id.h"

namespace duz {

// Full field values of a stored record (index columns, in index order).
using TORQIndexValuesOf = std::function<std::vector<TORQVariant>(TORQRecordId)>;
// Whether a record passes a cursor's filter.
using TORQRecordFilter = std::function<bool(TORQRecordId)>;

class TORQBTreeRecordIndex {
 public:
  // rootPageNo -1 describes an index that has no tree yet ("Invalid page
  // number" from every tree operation).
  TORQBTreeRecordIndex(TORQPageManager& pages, std::vector<TORQIndexField> fields, int32_t rootPageNo,
                       bool unique = false, bool primary = false);

  // Allocates the empty root leaf; returns its page number (the index's root).
  int32_t Create(int32_t session);
  int32_t RootPageNo() const { return root_; }
  const TORQRecordKeyRef& Keys() const { return keys_; }
  bool Unique() const { return unique_; }
  bool Primary() const { return primary_; }

  void InsertKey(int32_t session, const std::vector<TORQVariant>& values, TORQRecordId rid);
  // "Index error: cannot delete entry. Entry not found" when absent.
  void DeleteKey(int32_t session, const std::vector<TORQVariant>& values, TORQRecordId rid);

  // First entry whose key is >= values; with partial, string columns compare
  // only as many characters as the search value has. A prefix column is
  // searched by its prefix: the caller compares full values of the records.
  bool Find(int32_t session, const std::vector<TORQVariant>& values, bool partial, TORQKeyPath& path);
  // Last entry whose key is <= values.
  bool FindLast(int32_t session, const std::vector<TORQVariant>& values, bool partial, TORQKeyPath& path);
  // The entry of one record.
  bool FindRecord(int32_t session, const std::vector<TORQVariant>& values, TORQRecordId rid, TORQKeyPath& path);

  bool First(int32_t session, TORQKeyPath& path) { return Tree().First(session, path); }
  bool Last(int32_t session, TORQKeyPath& path) { return Tree().Last(session, path); }
  bool Next(int32_t session, TORQKeyPath& path) { return Tree().Next(session, path); }
  bool Prior(int32_t session, TORQKeyPath& path) { return Tree().Prior(session, path); }

  TORQRecordId RecordId(int32_t session, const TORQKeyPath& path);
  // The same, and whether the entry's leading columns (as many as `values`
  // has) certainly hold other values than `values`: then no record from
  // here on in index order has those values. A prefix column never tells.
  TORQRecordId RecordId(int32_t session, const TORQKeyPath& path, const std::vector<TORQVariant>& values,
                        bool& differs);
  std::vector<TORQVariant> KeyValues(int32_t session, const TORQKeyPath& path);

  // One-based record number of the entry in index order, counting only
  // records that pass the filter (all when none is given).
  int64_t RecNo(int32_t session, const TORQKeyPath& path, const TORQRecordFilter& filter = {});
  // Positions on the record with that number ("Cannot retrieve record from
  // empty index", "Cannot set RecNo greater than RecordCount").
  void SetRecNo(int32_t session, int64_t recNo, TORQKeyPath& path, const TORQRecordFilter& filter = {});
  int64_t RecordCount(int32_t session) { return Tree().Count(session); }

  // True for an index that is neither unique nor primary; otherwise true when
  // no entry's key equals the values' key. Where a prefix column makes keys
  // equal, fullValues decides on the records' full values; without it equal
  // prefixes count as equal keys.
  bool KeyMayBeInserted(int32_t session, const std::vector<TORQVariant>& values,
                        const TORQIndexValuesOf& fullValues = {});
  // True when the old and new values are equal keys, else KeyMayBeInserted.
  bool KeyMayBeUpdated(int32_t session, const std::vector<TORQVariant>& oldValues,
                       const std::vector<TORQVariant>& newValues, const TORQIndexValuesOf& fullValues = {});

  void Drop(int32_t session);
  void Empty(int32_t session);
  TORQBTreeCheckResult Check(int32_t session) { return Tree().Check(session); }
  TORQBTree& Tree();

 private:
  TORQPageManager& pages_;
  TORQRecordKeyRef keys_;
  int32_t root_;
  bool unique_;
  bool primary_;
  std::unique_ptr<TORQBTree> tree_;
  std::vector<uint8_t> entryKey_;  // scratch of RecordId
};

}  // namespace duz
