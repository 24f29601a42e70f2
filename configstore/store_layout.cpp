/*
 * Implements the type-code helpers and the byte encoding of DBOptions and TableHeader. kTypeNames
 * is the single table behind IsKnownType, FieldTypeName and FieldTypeFromName. Each Decode first
 * copies the whole raw block and then reads its interpreted fields out of it. Each Encode starts
 * from raw and overwrites only those fields, so bytes it does not model survive a round trip.
 * TableHeader::Decode raises a "damaged" database error for counts or key field numbers out of
 * range before any item is used.
 */
#include "configstore/store_layout.h"

#include <cstring>

#include "configstore/bytes.h"
#include "configstore/cove_error.h"
#include "platform/error.h"
#include "platform/text.h"

namespace duz::cove {

namespace {
struct TypeName {
  uint8_t type;
  const char* name;
};
// Codes absent from this table, such as 8 or 22, fail IsKnownType and are shown as plain numbers
// by FieldTypeName.
constexpr TypeName kTypeNames[] = {
    {cftString, "ftString"},       {cftSmallint, "ftSmallint"},     {cftInteger, "ftInteger"},
    {cftWord, "ftWord"},           {cftBoolean, "ftBoolean"},       {cftFloat, "ftFloat"},
    {cftCurrency, "ftCurrency"},   {cftDate, "ftDate"},             {cftTime, "ftTime"},
    {cftDateTime, "ftDateTime"},   {cftAutoInc, "ftAutoInc"},       {cftBlob, "ftBlob"},
    {cftMemo, "ftMemo"},           {cftGraphic, "ftGraphic"},       {cftFmtMemo, "ftFmtMemo"},
    {cftParadoxOle, "ftParadoxOle"}, {cftDBaseOle, "ftDBaseOle"},   {cftTypedBinary, "ftTypedBinary"},
    {cftFixedChar, "ftFixedChar"}, {cftLargeint, "ftLargeint"},     {cftOraBlob, "ftOraBlob"},
    {cftOraClob, "ftOraClob"},
};
}  // namespace

// The range 15 to 21 covers Blob through TypedBinary, while OraBlob (30) and OraClob (31) lie
// outside it and are tested separately.
bool IsBlobType(uint8_t t) { return (t >= cftBlob && t <= cftTypedBinary) || t == cftOraBlob || t == cftOraClob; }
bool IsStringType(uint8_t t) { return t == cftString || t == cftFixedChar; }
bool IsKnownType(uint8_t t) {
  for (const auto& tn : kTypeNames)
    if (tn.type == t) return true;
  return false;
}

int SlotSize(uint8_t type, int32_t declaredSize) {
  switch (type) {
    case cftString:
    case cftFixedChar:
      // A negative or absurd declared size cannot describe a slot.
      if (declaredSize < 0 || declaredSize > 65535) GeneralError();
      // One byte is added for the terminating NUL, so a declared size of 20 gives a 21-byte slot.
      return declaredSize + 1;
    case cftSmallint:
    case cftWord:
    case cftBoolean: return 2;
    case cftInteger:
    case cftAutoInc:
    case cftDate:
    case cftTime: return 4;
    case cftFloat:
    case cftCurrency:
    case cftDateTime:
    case cftLargeint: return 8;
    default:
      // A blob field keeps only its 20-byte descriptor in the record, whatever the length of its
      // content.
      if (IsBlobType(type)) return kBlobDescriptorSize;
      GeneralError();
  }
}

std::string FieldTypeName(uint8_t type) {
  for (const auto& tn : kTypeNames)
    if (tn.type == type) return tn.name;
  // An unknown code comes back as its decimal number, so 8 gives "8".
  return Format("%d", type);
}

uint8_t FieldTypeFromName(const std::string& name) {
  for (const auto& tn : kTypeNames)
    if (SameText(tn.name, name) || SameText(tn.name + 2, name)) return tn.type;
  // 0 is not a type code, so callers can test the result against it.
  return 0;
}

DBOptions DBOptions::Decode(const uint8_t* p) {
  DBOptions o;
  // All 472 bytes are kept so that Encode can write back the bytes no field models.
  std::memcpy(o.raw.data(), p, kDBOptionsSize);
  o.compress = p[kOptCompressFlag] != 0;
  o.compressLevel = p[kOptCompressLevel];
  o.compressAlgo = GetText(p + kOptCompressAlgo, kAlgoNameSize);
  o.encrypt = p[kOptEncryptFlag] != 0;
  o.encryptMode = p[kOptEncryptMode];
  o.encryptAlgo = GetText(p + kOptEncryptAlgo, kAlgoNameSize);
  o.crcVerify = p[kOptCrcVerify] != 0;
  o.passwordCheck = GetText(p + kOptPasswordCheck, kPasswordCheckSize);
  return o;
}

void DBOptions::Encode(uint8_t* p) const {
  // A default-constructed DBOptions has raw all zero, so every byte it does not model is written
  // as zero.
  std::memcpy(p, raw.data(), kDBOptionsSize);
  p[kOptCompressFlag] = compress ? 1 : 0;
  p[kOptCompressLevel] = compressLevel;
  PutText(p + kOptCompressAlgo, kAlgoNameSize, compressAlgo);
  p[kOptEncryptFlag] = encrypt ? 1 : 0;
  p[kOptEncryptMode] = encryptMode;
  PutText(p + kOptEncryptAlgo, kAlgoNameSize, encryptAlgo);
  p[kOptCrcVerify] = crcVerify ? 1 : 0;
  PutText(p + kOptPasswordCheck, kPasswordCheckSize, passwordCheck);
}

TableHeader TableHeader::Decode(const uint8_t* p) {
  TableHeader h;
  std::memcpy(h.raw.data(), p, kTableHeaderSize);
  h.name = GetText(p, kNameSize);
  h.firstBlock = GetI32(p + kHdrFirstBlock);
  h.recordTotal = GetI32(p + kHdrRecordTotal);
  h.autoInc = GetI32(p + kHdrAutoInc);
  int32_t fieldCount = GetI32(p + kHdrFieldCount);
  int32_t indexCount = GetI32(p + kHdrIndexCount);
  // Rejecting these counts keeps the loops below inside the header. 96 field items of 43 bytes
  // from offset 49 end at 4177, exactly kHdrIndexCount, and 8 index items of 78 bytes from 4181
  // end at 4805, inside 4821.
  if (fieldCount < 0 || fieldCount > kMaxFields || indexCount < 0 || indexCount > kMaxIndexes ||
      h.recordTotal < 0)
    DatabaseError(Format("Table '%s' is damaged", h.name.c_str()));
  for (int i = 0; i < fieldCount; ++i) {
    const uint8_t* f = p + kHdrFieldItems + i * kFieldItemSize;
    h.fields.push_back({GetText(f, kNameSize), f[kFieldType], GetI32(f + kFieldSize), f[kFieldProcessMode]});
  }
  for (int i = 0; i < indexCount; ++i) {
    const uint8_t* x = p + kHdrIndexItems + i * kIndexItemSize;
    IndexItem item;
    item.name = GetText(x, kNameSize);
    item.options = x[kIndexOptions];
    for (int k = 0; k < kMaxKeyFields; ++k) {
      int32_t f = GetI32(x + kIndexFields + 4 * k);
      // A -1 ends the key list early; when all eight slots are used there is no end mark.
      if (f == -1) break;
      // Each key field number must name one of this header's fields.
      if (f < 0 || f >= fieldCount) DatabaseError(Format("Table '%s' is damaged", h.name.c_str()));
      item.fields.push_back(f);
    }
    item.chainPos = GetI32(x + kIndexChain);
    item.head = GetI32(x + kIndexHead);
    h.indexes.push_back(std::move(item));
  }
  return h;
}

void TableHeader::Encode(uint8_t* p) const {
  std::memcpy(p, raw.data(), kTableHeaderSize);
  PutText(p, kNameSize, name);
  PutI32(p + kHdrFirstBlock, firstBlock);
  PutI32(p + kHdrRecordTotal, recordTotal);
  PutI32(p + kHdrAutoInc, autoInc);
  PutI32(p + kHdrFieldCount, static_cast<int32_t>(fields.size()));
  for (size_t i = 0; i < fields.size(); ++i) {
    uint8_t* f = p + kHdrFieldItems + i * kFieldItemSize;
    PutText(f, kNameSize, fields[i].name);
    f[kFieldType] = fields[i].type;
    PutI32(f + kFieldSize, fields[i].size);
    f[kFieldProcessMode] = fields[i].dataProcessMode;
  }
  PutI32(p + kHdrIndexCount, static_cast<int32_t>(indexes.size()));
  for (size_t i = 0; i < indexes.size(); ++i) {
    uint8_t* x = p + kHdrIndexItems + i * kIndexItemSize;
    PutText(x, kNameSize, indexes[i].name);
    x[kIndexOptions] = indexes[i].options;
    for (int k = 0; k < kMaxKeyFields; ++k)
      PutI32(x + kIndexFields + 4 * k, k < int(indexes[i].fields.size()) ? indexes[i].fields[k] : -1);
    PutI32(x + kIndexChain, indexes[i].chainPos);
    PutI32(x + kIndexHead, indexes[i].head);
  }
}

}  // namespace duz::cove
