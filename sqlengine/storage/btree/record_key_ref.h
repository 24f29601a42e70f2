// Field keys: per column one marker byte (1 = NULL) and the value bytes as
// they stand in a memory record. A column indexed by a prefix of n characters
// stores n value bytes and two more bytes (the first 0, ending the text).
// Entries with equal keys are ordered by record id (page, then slot).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sqlengine/sql/value/orq_variant.h"
#include "sqlengine/storage/btree/key_ref.h"
#include "sqlengine/storage/record_id.h"

namespace duz {

// Columns of a definition index at most this many characters; longer string
// columns are indexed by a prefix.
constexpr int32_t kMaxIndexedStringLength = 20;

struct TORQIndexField {
  std::string Name;
  uint8_t BaseType = bftUnknown;
  int32_t Size = 0;           // declared size (characters for strings)
  int32_t IndexedLength = 0;  // characters indexed; 0 or >= Size: the whole column
  bool Descending = false;
  bool CaseInsensitive = false;
};

// Value bytes of a record id in a leaf entry: i32 page, u16 slot.
constexpr size_t kRecordIdSize = 6;
void PutRecordId(uint8_t* p, TORQRecordId rid);
TORQRecordId GetRecordId(const uint8_t* p);

class TORQRecordKeyRef : public TORQBTreeKeyRef {
 public:
  // "Cannot index BLOB field '%s'..." for BLOB columns.
  explicit TORQRecordKeyRef(std::vector<TORQIndexField> fields);

  uint16_t KeySize() const override { return keySize_; }
  size_t LeafValueSize() const override { return kRecordIdSize; }
  int CompareKeys(const uint8_t* a, const uint8_t* b, bool partial = false) const override;
  int CompareValues(const uint8_t* a, const uint8_t* b) const override;

  const std::vector<TORQIndexField>& Fields() const { return fields_; }
  bool HasPrefixColumn() const;
  // Bytes one column takes in the key: memory size + 1, or n + 3 for a prefix.
  int32_t PartSize(size_t column) const { return parts_[column].PartSize; }
  int32_t PartOffset(size_t column) const { return parts_[column].Offset; }
  bool IsPrefixColumn(size_t column) const { return parts_[column].Prefix; }

  // Key bytes of values given per column (converted to the column types;
  // texts beyond the indexed length are cut). Missing values count as NULL.
  std::vector<uint8_t> MakeKey(const std::vector<TORQVariant>& values) const;
  // The same into a buffer of KeySize() bytes.
  void MakeKey(const std::vector<TORQVariant>& values, uint8_t* key) const;
  // The values a key holds (prefix columns give their prefix).
  std::vector<TORQVariant> DecodeKey(const uint8_t* key) const;
  // Compares full values column by column with the key order (used where
  // prefix keys are equal).
  int CompareValueLists(const std::vector<TORQVariant>& a, const std::vector<TORQVariant>& b) const;
  // One column of a key against a value, in the key order (case and
  // direction as the column has them).
  int CompareColumnWith(const uint8_t* key, size_t column, const TORQVariant& value) const;

 private:
  struct Part {
    int32_t Offset = 0;
    int32_t PartSize = 0;
    int32_t ValueBytes = 0;  // bytes after the marker
    bool Prefix = false;
  };
  TORQVariant View(const uint8_t* key, size_t column) const;
  int CompareColumn(size_t column, const TORQVariant& a, const TORQVariant& b, bool partial) const;

  std::vector<TORQIndexField> fields_;
  std::vector<Part> parts_;
  uint16_t keySize_ = 0;
  bool oneInt32_ = false;  // a single ascending signed 32-bit column
};

}  // namespace duz
