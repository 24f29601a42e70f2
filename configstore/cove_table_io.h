// TCoveTableIO: one table of an open store. Loads the table header, record
// directory and index chains into reference lists, and reads, appends,
// modifies and deletes records under the store's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "configstore/cove_db_file_io.h"
#include "configstore/optim_blob_stream.h"
#include "configstore/store_layout.h"

namespace duz::cove {

struct RecordRef {
  int32_t pos = 0;    // RecordBlock position
  int32_t recNo = 0;  // record number (also the dataset's bookmark)
  bool operator==(const RecordRef&) const = default;
};
using RefList = std::vector<RecordRef>;

struct TCoveFieldDef {
  std::string name;
  uint8_t type = 0;
  int32_t size = 0;
  uint8_t dataProcessMode = 0;
};
struct TCoveIndexDef {
  std::string name;
  uint8_t options = 0;
  std::vector<int32_t> fields;
};

// One value per field definition: data points at slot-format bytes (size =
// slot size) in the caller's buffer; BLOB fields use blob instead. Inactive
// items (no field object) are neither read nor written.
struct TFieldBufferItem {
  uint8_t* data = nullptr;
  uint8_t type = 0;
  int32_t size = 0;
  bool active = true;
  TOptimBlobStream* blob = nullptr;
};
using TFieldBuffers = std::vector<TFieldBufferItem>;

// Plain slot bytes of each key field of an index.
using KeyValues = std::vector<std::vector<uint8_t>>;

// Where a reference moved in list `list`: -1 = not there (before / after).
struct ListChange {
  int list = 0;
  int oldPos = -1;
  int newPos = -1;
};

enum class SearchResult { Below, Equal, Above, Empty };

class TCoveTableIO {
 public:
  TCoveTableIO(TCoveDBFileIO& file, int tableNumber, std::string name);

  const std::string& Name() const { return name_; }
  int TableNumber() const { return table_; }

  // Reference counted: the first Open loads, the last Close releases.
  void Open();
  void Close();
  int RefCount() const { return refs_; }

  const std::vector<TCoveFieldDef>& FieldDefs() const { return fieldDefs_; }
  const std::vector<TCoveIndexDef>& IndexDefs() const { return indexDefs_; }
  int FieldIndex(const std::string& name) const;  // -1 when absent (any letter case)
  int IndexNumber(const std::string& name) const; // -1 when absent
  int RecordSize() const { return recordSize_; }
  int SlotOffset(int field) const { return offsets_.at(field); }
  int SlotSizeOf(int field) const { return sizes_.at(field); }
  int AutoIncField() const { return autoIncField_; }
  const TableHeader& Header() const { return header_; }

  // List 0: live records in record-number order; list k: index k-1 order.
  int ListCount() const { return static_cast<int>(lists_.size()); }
  const RefList& List(int k) const { return lists_.at(k); }

  // A fresh buffer set for this table's fields, backed by `storage`
  // (RecordSize bytes, slot layout) and `blobs` (one stream per field).
  TFieldBuffers MakeBuffers(std::vector<uint8_t>& storage, std::vector<TOptimBlobStream>& blobs) const;

  void ReadRecord(const RecordRef& ref, TFieldBuffers& values);
  // Plain slot bytes of one fixed field.
  std::vector<uint8_t> ReadField(const RecordRef& ref, int field);

  std::vector<ListChange> AppendRecord(TFieldBuffers& values, RecordRef* added = nullptr);
  std::vector<ListChange> ModifyRecord(const RecordRef& ref, TFieldBuffers& values);
  std::vector<ListChange> DeleteRecord(const RecordRef& ref);

  // Binary search of list k (k >= 1) for key. afterEqual: the position after
  // every equal key (where a new record goes); else the first equal one.
  int Search(int list, const KeyValues& key, bool afterEqual, SearchResult* result = nullptr);
  int CompareKeys(int index, const KeyValues& a, const KeyValues& b) const;
  KeyValues ReadKey(int index, const RecordRef& ref);
  KeyValues KeyOf(int index, const std::vector<uint8_t>& plainRecord) const;
  std::string KeyText(int index, const KeyValues& key) const;

  // Comparison of two plain slot values of a type ("natural order").
  static int CompareSlots(uint8_t type, const uint8_t* a, const uint8_t* b, bool caseInsensitive);

 private:
  void Load();
  [[noreturn]] void Damaged() const;
  bool Encrypted(int field) const;
  bool Compressed(int field) const;
  std::vector<uint8_t> ReadPlainBlock(const RecordRef& ref);
  void EncodeBlock(std::vector<uint8_t>& block) const;
  void StoreValues(std::vector<uint8_t>& plain, TFieldBuffers& values, bool modify);
  void UniqueCheck(const std::vector<uint8_t>& plain, int32_t self);
  void WriteBlob(int field, TOptimBlobStream& stream, uint8_t* descriptor, bool isNew);
  void WriteHeader();
  int64_t ChainEntryPos(int index, int32_t recNo) const;
  int32_t ChainNext(int index, int32_t recNo);
  void SetChainNext(int index, int32_t recNo, int32_t next);
  void LinkInChain(int index, int32_t recNo, int listPos);
  void UnlinkFromChain(int index, int32_t recNo, int oldListPos);
  int FindInList(int list, int32_t recNo) const;
  std::vector<ListChange> AsOneChange(const std::function<std::vector<ListChange>()>& operation);
  std::vector<ListChange> AppendRecordUnit(TFieldBuffers& values, RecordRef* added);
  std::vector<ListChange> ModifyRecordUnit(const RecordRef& ref, TFieldBuffers& values);
  std::vector<ListChange> DeleteRecordUnit(const RecordRef& ref);

  TCoveDBFileIO& file_;
  int table_;
  std::string name_;
  int refs_ = 0;
  TableHeader header_;
  std::vector<TCoveFieldDef> fieldDefs_;
  std::vector<TCoveIndexDef> indexDefs_;
  std::vector<int> offsets_, sizes_;
  int recordSize_ = 0;
  int autoIncField_ = -1;
  std::vector<int32_t> dirBlocks_;
  std::vector<std::vector<int32_t>> chainBlocks_;
  std::vector<RefList> lists_;
};

}  // namespace duz::cove
