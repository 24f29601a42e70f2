// Byte layout of a store file: constants, field type codes and the fixed
// structures (DBOptions, TableHeader with its FieldItems and IndexItems).
// Structures keep the raw bytes they were read from, so bytes this code does
// not interpret are written back unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace duz::cove {

// File header and fixed part.
constexpr int kMagicSize = 7;            // "CoveDB" + NUL
constexpr int kVersionOffset = 7;
constexpr int kVersionSize = 5;
constexpr int kHeaderPrefixSize = 12;    // magic + version
constexpr int kDBOptionsOffset = 2317;
constexpr int kDBOptionsSize = 472;
constexpr int kTableDirOffset = 2789;
constexpr int kTableDirSize = 1032;
constexpr int kFixedPartSize = 3821;
constexpr int kMaxTables = 256;
constexpr char kFormatVersion[] = "2.0";

// DBOptions, relative to its start.
constexpr int kOptCompressFlag = 0;
constexpr int kOptCompressLevel = 1;
constexpr int kOptCompressAlgo = 2;
constexpr int kOptEncryptFlag = 35;
constexpr int kOptEncryptMode = 36;
constexpr int kOptEncryptAlgo = 37;
constexpr int kOptCrcVerify = 70;
constexpr int kOptPasswordCheck = 327;
constexpr int kAlgoNameSize = 33;
constexpr int kPasswordCheckSize = 129;

// TableHeader.
constexpr int kTableHeaderSize = 4821;
constexpr int kNameSize = 33;  // names hold at most 32 characters
constexpr int kHdrFirstBlock = 33;
constexpr int kHdrRecordTotal = 37;
constexpr int kHdrAutoInc = 41;
constexpr int kHdrFieldCount = 45;
constexpr int kHdrFieldItems = 49;
constexpr int kHdrIndexCount = 4177;
constexpr int kHdrIndexItems = 4181;
constexpr int kMaxFields = 96;
constexpr int kMaxIndexes = 8;
constexpr int kMaxKeyFields = 8;

// FieldItem (43 bytes): name, type, declared size, DataProcessMode.
constexpr int kFieldItemSize = 43;
constexpr int kFieldType = 33;
constexpr int kFieldSize = 34;
constexpr int kFieldProcessMode = 38;

// IndexItem (78 bytes): name, options, 8 key field numbers, chain, head.
constexpr int kIndexItemSize = 78;
constexpr int kIndexOptions = 33;
constexpr int kIndexFields = 34;
constexpr int kIndexChain = 66;
constexpr int kIndexHead = 70;

// Record directory and index chains.
constexpr int kEntriesPerBlock = 1024;
constexpr int kRecordEntrySize = 5;
constexpr int kRecordTabBlockSize = 4 + kEntriesPerBlock * kRecordEntrySize;  // 5124
constexpr int kIndexEntrySize = 8;
constexpr int kIndexTabBlockSize = 4 + kEntriesPerBlock * kIndexEntrySize;    // 8196

// BlobDescriptor and BLOB areas.
constexpr int kBlobDescriptorSize = 20;
constexpr int kBlobPos = 0;
constexpr int kBlobStoredSize = 4;
constexpr int kBlobAreaSize = 8;
constexpr int kBlobGranule = 64;

// Index options (TCDIndexOption bits).
constexpr uint8_t tiPrimary = 1;
constexpr uint8_t tiUnique = 2;
constexpr uint8_t tiDescending = 4;
constexpr uint8_t tiCaseInsensitive = 8;

// Field type codes: the class library's TFieldType numbering.
enum CoveFieldType : uint8_t {
  cftString = 1,
  cftSmallint = 2,
  cftInteger = 3,
  cftWord = 4,
  cftBoolean = 5,
  cftFloat = 6,
  cftCurrency = 7,
  cftDate = 9,
  cftTime = 10,
  cftDateTime = 11,
  cftAutoInc = 14,
  cftBlob = 15,
  cftMemo = 16,
  cftGraphic = 17,
  cftFmtMemo = 18,
  cftParadoxOle = 19,
  cftDBaseOle = 20,
  cftTypedBinary = 21,
  cftFixedChar = 23,
  cftLargeint = 25,
  cftOraBlob = 30,
  cftOraClob = 31,
};

bool IsBlobType(uint8_t type);
bool IsStringType(uint8_t type);
bool IsKnownType(uint8_t type);
// Slot size in a RecordBlock; "General error" for an unknown type.
int SlotSize(uint8_t type, int32_t declaredSize);
// The library's name of a type ("ftString") and back; 0 when unknown.
std::string FieldTypeName(uint8_t type);
uint8_t FieldTypeFromName(const std::string& name);

struct DBOptions {
  bool compress = false;
  uint8_t compressLevel = 0;
  std::string compressAlgo;
  bool encrypt = false;
  uint8_t encryptMode = 0;
  std::string encryptAlgo;
  bool crcVerify = false;
  std::string passwordCheck;
  std::array<uint8_t, kDBOptionsSize> raw{};

  static DBOptions Decode(const uint8_t* p);
  void Encode(uint8_t* p) const;  // raw bytes with the interpreted fields replaced
};

struct FieldItem {
  std::string name;
  uint8_t type = 0;
  int32_t size = 0;
  uint8_t dataProcessMode = 0;
};

struct IndexItem {
  std::string name;
  uint8_t options = 0;
  std::vector<int32_t> fields;  // key field numbers, without the -1 end marks
  int32_t chainPos = 0;
  int32_t head = 0;
};

struct TableHeader {
  std::string name;
  int32_t firstBlock = 0;
  int32_t recordTotal = 0;
  int32_t autoInc = 0;
  std::vector<FieldItem> fields;
  std::vector<IndexItem> indexes;
  std::array<uint8_t, kTableHeaderSize> raw{};

  // Throws when counts are out of range (the header is damaged).
  static TableHeader Decode(const uint8_t* p);
  void Encode(uint8_t* p) const;
};

}  // namespace duz::cove
