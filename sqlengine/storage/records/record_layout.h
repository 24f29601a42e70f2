// The two byte layouts of a table's records. Both start with a null bitmap
// (bit i mod 8 of byte i div 8 set = field i is NULL) followed by the field
// values in definition order at fixed offsets. They differ only in BLOB
// fields, whose reference takes 10 bytes in a memory record (what cursors
// and the SQL layer use) and 6 in a stored record (what record pages hold).
#pragma once

#include <cstdint>
#include <vector>

#include "sqlengine/sql/value/orq_variant.h"

namespace duz {

struct TORQRecordLayoutField {
  uint8_t BaseType = bftUnknown;
  int32_t Size = 0;  // declared size of string and bytes types
};

class TORQRecordLayout {
 public:
  TORQRecordLayout() = default;
  explicit TORQRecordLayout(const std::vector<TORQRecordLayoutField>& fields);

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  int32_t BitmapSize() const { return bitmapSize_; }
  int32_t MemorySize() const { return memorySize_; }
  int32_t StoredSize() const { return storedSize_; }
  uint8_t BaseType(int i) const { return fields_[Check(i)].BaseType; }
  int32_t DeclaredSize(int i) const { return fields_[Check(i)].Size; }
  int32_t MemoryOffset(int i) const { return memOffset_[Check(i)]; }
  int32_t StoredOffset(int i) const { return storedOffset_[Check(i)]; }
  int32_t MemoryFieldSize(int i) const { return memSize_[Check(i)]; }
  int32_t StoredFieldSize(int i) const { return storedFieldSize_[Check(i)]; }

  // A zeroed memory record with every field NULL.
  std::vector<uint8_t> NewMemoryRecord() const;
  bool IsNull(const uint8_t* record, int i) const;
  void SetNull(uint8_t* record, int i, bool isNull) const;

  // stored <- memory and memory <- stored: the target is cleared first, then
  // the bitmap and each field's stored-size bytes are copied.
  void MemoryToStored(const uint8_t* memory, uint8_t* stored) const;
  void StoredToMemory(const uint8_t* stored, uint8_t* memory) const;

  // The field's value (a NULL of its base type when its null bit is set,
  // whatever its bytes). BLOB fields give their raw memory reference bytes.
  TORQVariant GetValue(const uint8_t* memory, int i) const;
  // Converts value to the field's base type and writes it (text cut to the
  // declared length, bytes cut or zero-filled); a NULL value sets the bit.
  void SetValue(uint8_t* memory, int i, const TORQVariant& value) const;

  // Equal bitmaps and equal bytes of every non-NULL field.
  bool RecordsEqual(const uint8_t* a, const uint8_t* b) const;

 private:
  int Check(int i) const;  // "Field #%d not found" outside the fields

  std::vector<TORQRecordLayoutField> fields_;
  std::vector<int32_t> memOffset_, storedOffset_, memSize_, storedFieldSize_;
  int32_t bitmapSize_ = 0;
  int32_t memorySize_ = 0;
  int32_t storedSize_ = 0;
};

}  // namespace duz
