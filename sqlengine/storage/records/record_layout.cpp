/*
 * Computes, once per field list, the null-bitmap size and each field's offset and size in both the
 * memory record and the stored record. Those tables are then used to convert whole records between
 * the two forms and to read and write single values through TORQVariant. Every per-field accessor
 * goes through Check, so a bad field number raises 20042 before any offset is used. Memory and
 * stored offsets differ only after a BLOB field, and each BLOB makes the memory record 4 bytes
 * longer.
 */
#include "sqlengine/storage/records/record_layout.h"

#include <algorithm>
#include <cstring>

#include "sqlengine/orq_raise.h"
#include "sqlengine/storage/records/field_type_catalogue.h"

namespace duz {

TORQRecordLayout::TORQRecordLayout(const std::vector<TORQRecordLayoutField>& fields) : fields_(fields) {
  const int n = FieldCount();
  // One null bit per field, rounded up to whole bytes: 10 fields take 2 bytes, 8 take 1, and none
  // take 0.
  bitmapSize_ = (n + 7) / 8;
  int32_t mem = bitmapSize_, stored = bitmapSize_;
  // Offsets accumulate in definition order. Example: with fields BLOB and then another field, and
  // a 1-byte bitmap, the BLOB sits at 1 in both forms; the second field sits at 11 in memory and
  // at 7 in storage.
  for (const auto& f : fields_) {
    memOffset_.push_back(mem);
    storedOffset_.push_back(stored);
    memSize_.push_back(MemoryDataSize(f.BaseType, f.Size));
    storedFieldSize_.push_back(StoredDataSize(f.BaseType, f.Size));
    mem += memSize_.back();
    stored += storedFieldSize_.back();
  }
  memorySize_ = mem;
  storedSize_ = stored;
}

int TORQRecordLayout::Check(int i) const {
  if (i < 0 || i >= FieldCount()) RaiseORQFmt(20042, "Field #%d not found", i);
  return i;
}

std::vector<uint8_t> TORQRecordLayout::NewMemoryRecord() const {
  std::vector<uint8_t> r(static_cast<size_t>(memorySize_), 0);
  // Every null bit is set and every value byte is zero, so the first SetValue on a field is what
  // makes it non-NULL.
  for (int i = 0; i < FieldCount(); ++i) SetNull(r.data(), i, true);
  return r;
}

bool TORQRecordLayout::IsNull(const uint8_t* record, int i) const {
  Check(i);
  // Field 10 is bit 2 of byte 1.
  return (record[i / 8] >> (i % 8)) & 1;
}

void TORQRecordLayout::SetNull(uint8_t* record, int i, bool isNull) const {
  Check(i);
  const uint8_t bit = static_cast<uint8_t>(1u << (i % 8));
  if (isNull)
    record[i / 8] |= bit;
  else
    record[i / 8] &= static_cast<uint8_t>(~bit);
}

void TORQRecordLayout::MemoryToStored(const uint8_t* memory, uint8_t* stored) const {
  // Each field copies its stored size, so a BLOB keeps only the first 6 of its 10 memory reference
  // bytes.
  std::memset(stored, 0, static_cast<size_t>(storedSize_));
  std::memcpy(stored, memory, static_cast<size_t>(bitmapSize_));
  for (int i = 0; i < FieldCount(); ++i)
    std::memcpy(stored + storedOffset_[i], memory + memOffset_[i], static_cast<size_t>(storedFieldSize_[i]));
}

void TORQRecordLayout::StoredToMemory(const uint8_t* stored, uint8_t* memory) const {
  // Because the target is cleared first, the last 4 bytes of each BLOB memory slot read back as
  // zero.
  std::memset(memory, 0, static_cast<size_t>(memorySize_));
  std::memcpy(memory, stored, static_cast<size_t>(bitmapSize_));
  for (int i = 0; i < FieldCount(); ++i)
    std::memcpy(memory + memOffset_[i], stored + storedOffset_[i], static_cast<size_t>(storedFieldSize_[i]));
}

TORQVariant TORQRecordLayout::GetValue(const uint8_t* memory, int i) const {
  const uint8_t type = BaseType(i);
  TORQVariant v(type);
  // Whatever bytes a NULL field holds, the result is a NULL of the field's base type.
  if (IsNull(memory, i)) return v;
  const uint8_t* p = memory + memOffset_[i];
  const int32_t size = memSize_[i];
  if (IsAnsiStringType(type)) {
    // The slot always ends with a zero; stop at the first one.
    const void* z = std::memchr(p, 0, static_cast<size_t>(size));
    // When the slot contains no zero byte, the text is cut to size - 1 bytes.
    int32_t len = z ? static_cast<int32_t>(static_cast<const uint8_t*>(z) - p) : size - 1;
    v.SetAsString(std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(len)));
    return v;
  }
  if (IsWideStringType(type)) {
    std::u16string text;
    // Reads two-byte units, low byte first, until a zero unit or the end of the slot. A trailing
    // odd byte is ignored.
    for (int32_t k = 0; k + 1 < size; k += 2) {
      char16_t c = static_cast<char16_t>(p[k] | (p[k + 1] << 8));
      if (c == 0) break;
      text.push_back(c);
    }
    v.SetAsWideString(text);
    return v;
  }
  if (IsBytesType(type)) {
    // A bytes field always returns its declared size, including any zero padding.
    v.SetData(p, DeclaredSize(i), true, type);
    return v;
  }
  v.SetData(p, size, true, type);
  return v;
}

void TORQRecordLayout::SetValue(uint8_t* memory, int i, const TORQVariant& value) const {
  const uint8_t type = BaseType(i);
  uint8_t* p = memory + MemoryOffset(i);
  const int32_t size = memSize_[i];
  // The slot is cleared first, so shorter values end in zeros and a NULL leaves the slot zeroed.
  std::memset(p, 0, static_cast<size_t>(size));
  if (value.IsNull()) {
    SetNull(memory, i, true);
    return;
  }
  TORQVariant v(value);
  if (v.Type() != type) v.CastTo(type);
  if (IsAnsiStringType(type)) {
    std::string s = v.AsString();
    // Text is cut to the declared size in bytes: with a declared size of 5, "abcdefg" is stored as
    // "abcde".
    size_t n = std::min(s.size(), static_cast<size_t>(DeclaredSize(i)));
    std::memcpy(p, s.data(), n);
  } else if (IsWideStringType(type)) {
    std::u16string s = v.AsWideString();
    // The limit counts UTF-16 units, and each unit is written low byte first, matching how
    // GetValue reads it.
    size_t n = std::min(s.size(), static_cast<size_t>(DeclaredSize(i)));
    for (size_t k = 0; k < n; ++k) {
      p[2 * k] = static_cast<uint8_t>(s[k] & 0xFF);
      p[2 * k + 1] = static_cast<uint8_t>(s[k] >> 8);
    }
  } else if (IsBytesType(type)) {
    std::string s = v.AsBytes();
    std::memcpy(p, s.data(), std::min(s.size(), static_cast<size_t>(DeclaredSize(i))));
  } else {
    // Other types copy at most the slot size.
    std::memcpy(p, v.Data(), static_cast<size_t>(std::min(v.Size(), size)));
  }
  // The null bit is cleared only after the value bytes have been written.
  SetNull(memory, i, false);
}

bool TORQRecordLayout::RecordsEqual(const uint8_t* a, const uint8_t* b) const {
  if (std::memcmp(a, b, static_cast<size_t>(bitmapSize_)) != 0) return false;
  for (int i = 0; i < FieldCount(); ++i) {
    // Since the bitmaps match, a NULL in a is also NULL in b, and the bytes of that field are not
    // compared.
    if (IsNull(a, i)) continue;
    if (std::memcmp(a + memOffset_[i], b + memOffset_[i], static_cast<size_t>(memSize_[i])) != 0) return false;
  }
  return true;
}

}  // namespace duz
