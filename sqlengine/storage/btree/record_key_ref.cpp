/*
 * Builds, decodes and compares the byte keys of field indexes. The constructor lays out each
 * column as a marker byte followed by its value bytes and fixes the total key size. MakeKey fills
 * that layout from variant values, View and DecodeKey read it back, and CompareKeys orders two
 * keys column by column. Fixed-size numeric types compare straight from their bytes through
 * CompareFixed; other types go through variant comparison with the column's case and direction
 * rules. Record ids form the leaf values and order entries whose keys tie.
 */
#include "sqlengine/storage/btree/record_key_ref.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"
#include "sqlengine/orq_raise.h"

namespace duz {

// The 6-byte leaf layout holds the page as a little-endian i32 at offset 0 and the slot as a u16
// at offset 4.
void PutRecordId(uint8_t* p, TORQRecordId rid) {
  le::PutI32(p, rid.PageNo);
  le::PutU16(p + 4, rid.Slot);
}

TORQRecordId GetRecordId(const uint8_t* p) { return {le::GetI32(p), le::GetU16(p + 4)}; }

TORQRecordKeyRef::TORQRecordKeyRef(std::vector<TORQIndexField> fields) : fields_(std::move(fields)) {
  int32_t offset = 0;
  for (const TORQIndexField& f : fields_) {
    if (IsBlobType(f.BaseType))
      RaiseORQFmt(20295,
                  "Cannot index BLOB field '%s'. Direct indexing of BLOB fields is not supported yet, please use "
                  "CAST(blob_field, string) function to convert BLOB field to a string expression before indexing.",
                  f.Name.c_str());
    if (!IsValidBaseType(f.BaseType)) RaiseORQFmt(20043, "Cannot find index field '%s'", f.Name.c_str());
    Part p;
    // Offsets accumulate, so each column starts right after the previous column's marker and value
    // bytes.
    p.Offset = offset;
    // A string column declared longer than its indexed length keeps only that
    // many characters and a terminating zero (plus one spare byte).
    if (IsStringType(f.BaseType) && f.IndexedLength > 0 && f.IndexedLength < f.Size) {
      p.Prefix = true;
      // For example, an ANSI string of size 50 indexed to 20 characters gets 22 value bytes and a
      // 23-byte part. A wide string of the same shape gets 42 value bytes.
      p.ValueBytes = f.IndexedLength * (IsWideStringType(f.BaseType) ? 2 : 1) + 2;
    } else {
      p.ValueBytes = BaseTypeDataSize(f.BaseType, f.Size);
    }
    // The extra byte is the marker in front of the value: 0 when present, 1 when NULL.
    p.PartSize = p.ValueBytes + 1;
    offset += p.PartSize;
    parts_.push_back(p);
  }
  // The key size must fit the uint16_t that KeySize returns.
  if (offset > 0xFFFF) RaiseORQ(20078, "Index error: invalid params");
  keySize_ = static_cast<uint16_t>(offset);
  // This decides whether CompareKeys may take its single-integer shortcut: one ascending column of
  // a 4-byte signed integer, date or time type.
  oneInt32_ = fields_.size() == 1 && !fields_[0].Descending && parts_[0].ValueBytes == 4 &&
              (fields_[0].BaseType == bftSignedInt32 || fields_[0].BaseType == bftDate ||
               fields_[0].BaseType == bftTime);
}

bool TORQRecordKeyRef::HasPrefixColumn() const {
  return std::any_of(parts_.begin(), parts_.end(), [](const Part& p) { return p.Prefix; });
}

std::vector<uint8_t> TORQRecordKeyRef::MakeKey(const std::vector<TORQVariant>& values) const {
  std::vector<uint8_t> key(keySize_);
  MakeKey(values, key.data());
  return key;
}

void TORQRecordKeyRef::MakeKey(const std::vector<TORQVariant>& values, uint8_t* key) const {
  // Zeroing first puts in place the unused string bytes, the terminators and the 0 marker of
  // present values. Only NULL needs an explicit marker write.
  std::memset(key, 0, keySize_);
  for (size_t c = 0; c < fields_.size(); ++c) {
    const TORQIndexField& f = fields_[c];
    const Part& p = parts_[c];
    uint8_t* out = key + p.Offset;
    // Missing trailing values and NULLs get marker 1 and all-zero value bytes, so every NULL part
    // is byte-identical.
    if (c >= values.size() || values[c].IsNull()) {
      out[0] = 1;
      continue;
    }
    // A value of the column's type is used in place; others are converted.
    TORQVariant converted;
    const TORQVariant* source = &values[c];
    if (source->Type() != f.BaseType) {
      converted = *source;
      converted.CastTo(f.BaseType);
      source = &converted;
    }
    const TORQVariant& v = *source;
    // A conversion can yield NULL, which is marked like a NULL that was given directly.
    if (v.IsNull()) {
      out[0] = 1;
      continue;
    }
    uint8_t* dst = out + 1;
    if (IsAnsiStringType(f.BaseType)) {
      const std::string text = v.AsString();
      // Room for the text, always leaving its terminating zero.
      const size_t room = static_cast<size_t>(p.ValueBytes) - (p.Prefix ? 2 : 1);
      // With a 22-byte prefix part, at most 20 characters are copied and both trailing zero bytes
      // stay intact. A full string column copies at most ValueBytes-1 characters.
      std::memcpy(dst, text.data(), std::min(text.size(), room));
    } else if (IsWideStringType(f.BaseType)) {
      const std::u16string text = v.AsWideString();
      // Each UTF-16 unit takes two little-endian bytes, and two bytes are kept for the terminating
      // zero. For example, 42 value bytes allow 20 units.
      const size_t room = (static_cast<size_t>(p.ValueBytes) - 2) / 2;
      const size_t n = std::min(text.size(), room);
      for (size_t i = 0; i < n; ++i) le::PutU16(dst + 2 * i, static_cast<uint16_t>(text[i]));
    } else {
      // Other types copy their raw bytes, never more than the part holds.
      const int32_t n = std::min(v.Size(), p.ValueBytes);
      if (n > 0) std::memcpy(dst, v.Data(), static_cast<size_t>(n));
    }
  }
}

TORQVariant TORQRecordKeyRef::View(const uint8_t* key, size_t column) const {
  const Part& p = parts_[column];
  TORQVariant v(fields_[column].BaseType);
  // A 0 marker means a value is present and is read from the bytes after the marker. A NULL part
  // gives an empty variant of the column type.
  if (key[p.Offset] == 0) v.SetData(key + p.Offset + 1, p.ValueBytes, false, fields_[column].BaseType);
  return v;
}

std::vector<TORQVariant> TORQRecordKeyRef::DecodeKey(const uint8_t* key) const {
  std::vector<TORQVariant> out;
  for (size_t c = 0; c < fields_.size(); ++c) {
    const TORQVariant borrowed = View(key, c);
    out.push_back(borrowed);  // a deep copy: the key bytes do not outlive the call
  }
  return out;
}

int TORQRecordKeyRef::CompareColumn(size_t column, const TORQVariant& a, const TORQVariant& b, bool partial) const {
  const TORQIndexField& f = fields_[column];
  int r;
  if (a.IsNull() || b.IsNull()) {
    // NULL sorts before every value.
    r = a.IsNull() && b.IsNull() ? 0 : a.IsNull() ? -1 : 1;
  } else {
    // The partial rule applies only to string columns, and the variant's crLess and crGreater
    // results become -1 and 1.
    const int c = a.Compare(b, false, partial && IsStringType(f.BaseType), f.CaseInsensitive);
    r = c == crLess ? -1 : c == crGreater ? 1 : 0;
  }
  // Descending columns invert the whole result, NULL order included, so NULLs sort last there.
  return f.Descending ? -r : r;
}

namespace {

template <typename T>
int OrderOf(T x, T y) {
  return x < y ? -1 : y < x ? 1 : 0;
}

// Numbers, dates, times and logicals compare by their value bytes directly,
// as the value comparison would after reading them (-2: not such a type).
int CompareFixed(uint8_t type, const uint8_t* x, const uint8_t* y) {
  switch (type) {
    case bftSignedInt8: return OrderOf(static_cast<int8_t>(x[0]), static_cast<int8_t>(y[0]));
    case bftUnsignedInt8: return OrderOf(x[0], y[0]);
    case bftSignedInt16: return OrderOf(le::GetI16(x), le::GetI16(y));
    case bftUnsignedInt16: return OrderOf(le::GetU16(x), le::GetU16(y));
    case bftSignedInt32:
    case bftDate:
    case bftTime: return OrderOf(le::GetI32(x), le::GetI32(y));
    case bftUnsignedInt32: return OrderOf(le::GetU32(x), le::GetU32(y));
    case bftSignedInt64: return OrderOf(le::GetI64(x), le::GetI64(y));
    // Double and currency both compare as stored 8-byte doubles.
    case bftDouble:
    case bftCurrency: {
      double dx, dy;
      std::memcpy(&dx, x, sizeof dx);
      std::memcpy(&dy, y, sizeof dy);
      return OrderOf(dx, dy);
    }
    case bftSingle: {
      float fx, fy;
      std::memcpy(&fx, x, sizeof fx);
      std::memcpy(&fy, y, sizeof fy);
      return OrderOf(fx, fy);
    }
    // Logicals compare only as zero or non-zero 16-bit values, so any two true values tie.
    case bftBoolean: return OrderOf(le::GetI16(x) != 0, le::GetI16(y) != 0);
    // -2 cannot clash with a real result, which is always -1, 0 or 1.
    default: return -2;
  }
}

}  // namespace

int TORQRecordKeyRef::CompareColumnWith(const uint8_t* key, size_t column, const TORQVariant& value) const {
  const Part& p = parts_[column];
  const TORQIndexField& f = fields_[column];
  // A value of the column's own fixed type holds the bytes the key holds.
  if (key[p.Offset] == 0 && !value.IsNull() && value.Type() == f.BaseType && value.Size() == p.ValueBytes) {
    const int r = CompareFixed(f.BaseType, key + p.Offset + 1, value.Data());
    if (r != -2) return f.Descending ? -r : r;
  }
  // Any other case views the key part as a variant and compares it without partial matching.
  return CompareColumn(column, View(key, column), value, false);
}

int TORQRecordKeyRef::CompareKeys(const uint8_t* a, const uint8_t* b, bool partial) const {
  // One ascending 32-bit integer column, both values present: the common
  // primary key, compared without the general walk.
  if (oneInt32_ && a[0] == 0 && b[0] == 0) return OrderOf(le::GetI32(a + 1), le::GetI32(b + 1));
  for (size_t c = 0; c < fields_.size(); ++c) {
    const int32_t off = parts_[c].Offset;
    int r = -2;
    // Bytes are compared directly only when both parts are present. A NULL on either side goes to
    // CompareColumn, so NULL ordering still applies.
    if (a[off] == 0 && b[off] == 0) {
      r = CompareFixed(fields_[c].BaseType, a + off + 1, b + off + 1);
      if (r != -2 && fields_[c].Descending) r = -r;
    }
    if (r == -2) r = CompareColumn(c, View(a, c), View(b, c), partial);
    if (r != 0) return r;
  }
  return 0;
}

int TORQRecordKeyRef::CompareValueLists(const std::vector<TORQVariant>& a, const std::vector<TORQVariant>& b) const {
  // Missing entries count as NULL, matching how MakeKey treats short value lists.
  static const TORQVariant kNull;
  for (size_t c = 0; c < fields_.size(); ++c) {
    const int r = CompareColumn(c, c < a.size() ? a[c] : kNull, c < b.size() ? b[c] : kNull, false);
    if (r != 0) return r;
  }
  return 0;
}

int TORQRecordKeyRef::CompareValues(const uint8_t* a, const uint8_t* b) const {
  // Ties among equal keys are broken by record id, page first and then slot.
  const TORQRecordId x = GetRecordId(a), y = GetRecordId(b);
  return x < y ? -1 : y < x ? 1 : 0;
}

}  // namespace duz
