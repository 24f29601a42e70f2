/*
 * Loads one table's layout, record directory and index chains into memory, and applies appends,
 * edits and deletes both to the file and to those lists. lists_[0] holds the live records in
 * record-number order, and lists_[k + 1] holds them in index k's order, rebuilt by walking that
 * index's on-file chain from its head. Directory and chain blocks are parallel linked lists of
 * fixed-size blocks, each block starting with the position of the next. Each record operation runs
 * under the store lock inside AsOneChange, so a failure undoes its file writes and restores the
 * lists. Open and Close are counted, and only the first Open loads.
 */
#include "configstore/cove_table_io.h"

#include <algorithm>
#include <cstring>

#include "configstore/bytes.h"
#include "configstore/cove_error.h"
#include "configstore/field_text.h"
#include "crypto/crc32.h"
#include "platform/error.h"
#include "platform/text.h"

namespace duz::cove {

namespace {
// Rewrites of a BLOB whose read-back does not match before giving up.
constexpr int kMaxCrcRewrites = 3;

// Rounds up to the next whole granule and always adds room: a size of 2.5 granules gets 3
// granules, and a size of exactly 2 granules also gets 3.
int64_t AreaFor(int64_t storedSize) { return storedSize - storedSize % kBlobGranule + kBlobGranule; }
}  // namespace

// Nothing is read here; the layout and lists come from the first Open.
TCoveTableIO::TCoveTableIO(TCoveDBFileIO& file, int tableNumber, std::string name)
    : file_(file), table_(tableNumber), name_(std::move(name)) {}

void TCoveTableIO::Damaged() const { DatabaseError(Format("Table '%s' is damaged", name_.c_str())); }

// Only the first Open loads, under the store lock; later calls only count. The last Close drops
// the lists and block positions but keeps the header and definitions.
void TCoveTableIO::Open() {
  if (refs_ == 0) {
    StoreLock lock(file_);
    Load();
  }
  ++refs_;
}

void TCoveTableIO::Close() {
  if (refs_ == 0) return;
  if (--refs_ == 0) {
    lists_.clear();
    dirBlocks_.clear();
    chainBlocks_.clear();
  }
}

// A case-insensitive search that returns the first match, or -1.
int TCoveTableIO::FieldIndex(const std::string& name) const {
  for (size_t i = 0; i < fieldDefs_.size(); ++i)
    if (SameText(fieldDefs_[i].name, name)) return static_cast<int>(i);
  return -1;
}

int TCoveTableIO::IndexNumber(const std::string& name) const {
  for (size_t i = 0; i < indexDefs_.size(); ++i)
    if (SameText(indexDefs_[i].name, name)) return static_cast<int>(i);
  return -1;
}

// Field slots are laid end to end in definition order. For example, slots of 4, 21 and 8 bytes
// start at offsets 0, 4 and 25, giving a 33-byte record.
void TCoveTableIO::Load() {
  header_ = file_.ReadTableHeader(table_);
  fieldDefs_.clear();
  indexDefs_.clear();
  offsets_.clear();
  sizes_.clear();
  autoIncField_ = -1;
  recordSize_ = 0;
  for (const FieldItem& f : header_.fields) {
    fieldDefs_.push_back({f.name, f.type, f.size, f.dataProcessMode});
    int size = SlotSize(f.type, f.size);
    offsets_.push_back(recordSize_);
    sizes_.push_back(size);
    recordSize_ += size;
    // Only the first AutoInc field is treated as the counter field.
    if (f.type == cftAutoInc && autoIncField_ < 0) autoIncField_ = static_cast<int>(fieldDefs_.size()) - 1;
  }
  for (const IndexItem& x : header_.indexes) indexDefs_.push_back({x.name, x.options, x.fields});

  // Record directory: ceil(total / 1024) blocks from the first one.
  const int64_t end = file_.DataEnd();
  const int32_t total = header_.recordTotal;
  // A ceiling division: with N entries per block, N records need 1 block and N + 1 need 2, while
  // an empty table reads none.
  const int64_t blocks = (int64_t(total) + kEntriesPerBlock - 1) / kEntriesPerBlock;
  // A directory that could not fit in the file at all is treated as damaged before any block is
  // read.
  if (blocks * kRecordTabBlockSize > end) Damaged();
  dirBlocks_.clear();
  std::vector<uint8_t> entries(size_t(blocks) * kEntriesPerBlock * kRecordEntrySize);
  std::vector<uint8_t> block(kRecordTabBlockSize);
  int32_t pos = header_.firstBlock;
  for (int64_t b = 0; b < blocks; ++b) {
    // A block inside the fixed part, or one seen before (a loop), marks the table as damaged.
    if (pos < kFixedPartSize || std::find(dirBlocks_.begin(), dirBlocks_.end(), pos) != dirBlocks_.end()) Damaged();
    file_.ReadData(pos, block.data(), block.size());
    dirBlocks_.push_back(pos);
    // The 4-byte link is skipped, so the entries of all blocks become one array indexed by record
    // number.
    std::memcpy(entries.data() + b * kEntriesPerBlock * kRecordEntrySize, block.data() + 4,
                kEntriesPerBlock * kRecordEntrySize);
    pos = GetI32(block.data());
  }
  // Each directory entry holds the record's position in its first 4 bytes, and the byte after it
  // is 0 while the record is live.
  auto entryPos = [&](int32_t n) { return GetI32(entries.data() + size_t(n) * kRecordEntrySize); };
  auto live = [&](int32_t n) { return entries[size_t(n) * kRecordEntrySize + 4] == 0; };

  lists_.assign(indexDefs_.size() + 1, {});
  // The physical list is in record-number order and skips deleted entries.
  for (int32_t n = 0; n < total; ++n)
    if (live(n)) lists_[0].push_back({entryPos(n), n});

  chainBlocks_.assign(indexDefs_.size(), {});
  // Sized for one chain block more than the directory uses, so the tolerated extra block always
  // fits.
  std::vector<uint8_t> chain(size_t(blocks + 1) * kEntriesPerBlock * kIndexEntrySize);
  std::vector<uint8_t> cblock(kIndexTabBlockSize);
  for (size_t k = 0; k < indexDefs_.size(); ++k) {
    int32_t cpos = header_.indexes[k].chainPos;
    // A chain position of 0 means the index has no chain yet, so its list stays empty.
    if (cpos == 0) continue;
    std::fill(chain.begin(), chain.end(), 0);
    // A chain shorter than the directory ends the walk where it ends.
    // One block more than the records need: an append cut short may have
    // linked a new one.
    int64_t read = 0;
    for (; read < blocks + 1 && cpos != 0; ++read) {
      if (cpos < kFixedPartSize ||
          std::find(chainBlocks_[k].begin(), chainBlocks_[k].end(), cpos) != chainBlocks_[k].end())
        Damaged();
      file_.ReadData(cpos, cblock.data(), cblock.size());
      chainBlocks_[k].push_back(cpos);
      std::memcpy(chain.data() + read * kEntriesPerBlock * kIndexEntrySize, cblock.data() + 4,
                  kEntriesPerBlock * kIndexEntrySize);
      cpos = GetI32(cblock.data());
    }
    // Only entries actually read can be followed. The walk below stops without error at an
    // out-of-range or repeated entry, leaving the list shorter. Entries past the total or deleted
    // are skipped, but their links are still followed.
    const int64_t covered = read * kEntriesPerBlock;
    std::vector<bool> seen(size_t(covered), false);
    int32_t r = header_.indexes[k].head;
    // The record total bounds the walk, plus one entry of an append cut
    // short, which is passed over.
    for (int32_t steps = 0; r != -1 && steps <= total; ++steps) {
      if (r < 0 || r >= covered || seen[size_t(r)]) break;
      seen[size_t(r)] = true;
      if (r < total && live(r)) lists_[k + 1].push_back({entryPos(r), r});
      r = GetI32(chain.data() + size_t(r) * kIndexEntrySize + 4);
    }
  }
}

// Each field gets a pointer into storage, or into its stream for BLOB fields. The caller must keep
// storage and blobs alive while the buffers are in use, and storage starts zeroed.
TFieldBuffers TCoveTableIO::MakeBuffers(std::vector<uint8_t>& storage, std::vector<TOptimBlobStream>& blobs) const {
  storage.assign(size_t(recordSize_), 0);
  blobs.assign(fieldDefs_.size(), {});
  TFieldBuffers out;
  for (size_t i = 0; i < fieldDefs_.size(); ++i) {
    TFieldBufferItem item;
    item.type = fieldDefs_[i].type;
    item.size = sizes_[i];
    if (IsBlobType(item.type))
      item.blob = &blobs[i];
    else
      item.data = storage.data() + offsets_[i];
    out.push_back(item);
  }
  return out;
}

// Both encryption and compression need the store option on and a field whose dataProcessMode is 0.
bool TCoveTableIO::Encrypted(int field) const {
  return file_.Options().encrypt && fieldDefs_[size_t(field)].dataProcessMode == 0;
}
bool TCoveTableIO::Compressed(int field) const {
  return file_.Options().compress && fieldDefs_[size_t(field)].dataProcessMode == 0;
}

// Returns the record with every encrypted fixed slot decoded. BLOB descriptor slots are never
// encrypted, so they stay as stored.
std::vector<uint8_t> TCoveTableIO::ReadPlainBlock(const RecordRef& ref) {
  std::vector<uint8_t> block(static_cast<size_t>(recordSize_));
  file_.ReadData(ref.pos, block.data(), block.size());
  for (size_t i = 0; i < fieldDefs_.size(); ++i)
    if (!IsBlobType(fieldDefs_[i].type) && Encrypted(int(i))) file_.DecodeSlot(block.data() + offsets_[i], sizes_[i]);
  return block;
}

void TCoveTableIO::EncodeBlock(std::vector<uint8_t>& block) const {
  for (size_t i = 0; i < fieldDefs_.size(); ++i)
    if (!IsBlobType(fieldDefs_[i].type) && Encrypted(int(i))) file_.EncodeSlot(block.data() + offsets_[i], sizes_[i]);
}

// Inactive items and fields beyond values are skipped. A BLOB stream is only pointed at its
// descriptor's position to be read later. Other slots are decoded and copied up to the smaller of
// the buffer and the slot size.
void TCoveTableIO::ReadRecord(const RecordRef& ref, TFieldBuffers& values) {
  StoreLock lock(file_);
  std::vector<uint8_t> block(static_cast<size_t>(recordSize_));
  file_.ReadData(ref.pos, block.data(), block.size());
  for (size_t i = 0; i < fieldDefs_.size() && i < values.size(); ++i) {
    TFieldBufferItem& item = values[i];
    if (!item.active) continue;
    uint8_t* slot = block.data() + offsets_[i];
    if (IsBlobType(fieldDefs_[i].type)) {
      if (item.blob) item.blob->SetLazySource(&file_, int64_t(ref.pos) + offsets_[i], Encrypted(int(i)), Compressed(int(i)));
      continue;
    }
    if (Encrypted(int(i))) file_.DecodeSlot(slot, sizes_[i]);
    if (item.data) std::memcpy(item.data, slot, size_t(std::min(item.size, sizes_[i])));
  }
}

// Reads just that one slot. sizes_.at rejects a field number out of range before any read.
std::vector<uint8_t> TCoveTableIO::ReadField(const RecordRef& ref, int field) {
  StoreLock lock(file_);
  std::vector<uint8_t> slot(size_t(sizes_.at(field)));
  file_.ReadData(int64_t(ref.pos) + offsets_[field], slot.data(), slot.size());
  if (!IsBlobType(fieldDefs_[field].type) && Encrypted(field)) file_.DecodeSlot(slot.data(), slot.size());
  return slot;
}

// Overlays the active non-BLOB values on plain. On an edit, an AutoInc value of 0 keeps the stored
// number. Other values clear the slot first, so a shorter buffer leaves zeros behind it. On an
// append, AutoInc takes the plain branch, and a 0 there is numbered later by AppendRecordUnit.
void TCoveTableIO::StoreValues(std::vector<uint8_t>& plain, TFieldBuffers& values, bool modify) {
  for (size_t i = 0; i < fieldDefs_.size() && i < values.size(); ++i) {
    const TFieldBufferItem& item = values[i];
    uint8_t type = fieldDefs_[i].type;
    if (!item.active || IsBlobType(type) || !item.data) continue;
    uint8_t* slot = plain.data() + offsets_[i];
    if (IsStringType(type)) {
      // Cut to the slot, NUL-terminated, zero-filled: no stale bytes remain.
      PutText(slot, size_t(sizes_[i]), GetText(item.data, size_t(item.size)));
    } else if (type == cftAutoInc && modify) {
      int32_t v = GetI32(item.data);
      if (v != 0) PutI32(slot, v);
    } else {
      std::memset(slot, 0, size_t(sizes_[i]));
      std::memcpy(slot, item.data, size_t(std::min(item.size, sizes_[i])));
    }
  }
}

// Returns -1, 0 or 1 by comparing the decoded values. Texts use the locale order, optionally
// ignoring case, and types not listed compare as equal.
int TCoveTableIO::CompareSlots(uint8_t type, const uint8_t* a, const uint8_t* b, bool caseInsensitive) {
  auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
  switch (type) {
    case cftString:
    case cftFixedChar: {
      // Slots are NUL-terminated within their size; the callers pass whole slots.
      std::string_view x(reinterpret_cast<const char*>(a)), y(reinterpret_cast<const char*>(b));
      int r = LocaleCompare(x, y, caseInsensitive);
      return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    case cftSmallint: return cmp(GetI16(a), GetI16(b));
    case cftWord:
    case cftBoolean: return cmp(GetU16(a), GetU16(b));
    case cftInteger:
    case cftAutoInc:
    case cftDate:
    case cftTime: return cmp(GetI32(a), GetI32(b));
    case cftFloat:
    case cftCurrency:
    case cftDateTime: return cmp(GetF64(a), GetF64(b));
    case cftLargeint: return cmp(GetI64(a), GetI64(b));
    default: return 0;  // BLOBs do not order
  }
}

// Fields are compared in key order until one differs, and a descending index flips the sign. Keys
// with fewer parts are compared only on the parts both have.
int TCoveTableIO::CompareKeys(int index, const KeyValues& a, const KeyValues& b) const {
  const TCoveIndexDef& def = indexDefs_.at(index);
  bool ci = def.options & tiCaseInsensitive;
  for (size_t k = 0; k < def.fields.size() && k < a.size() && k < b.size(); ++k) {
    uint8_t type = fieldDefs_[size_t(def.fields[k])].type;
    // Texts need their terminator inside the compared bytes.
    std::vector<uint8_t> x = a[k], y = b[k];
    // The copies get a terminator, so a text filling its whole slot still ends inside the compared
    // bytes.
    x.push_back(0);
    y.push_back(0);
    int r = CompareSlots(type, x.data(), y.data(), ci);
    if (r != 0) return (def.options & tiDescending) ? -r : r;
  }
  return 0;
}

// Cuts the key from a plain record already in memory, with no file access.
KeyValues TCoveTableIO::KeyOf(int index, const std::vector<uint8_t>& plain) const {
  KeyValues key;
  for (int32_t f : indexDefs_.at(index).fields)
    key.emplace_back(plain.begin() + offsets_[f], plain.begin() + offsets_[f] + sizes_[f]);
  return key;
}

// Reads each key field from the file, decoded, with one locked read per field.
KeyValues TCoveTableIO::ReadKey(int index, const RecordRef& ref) {
  KeyValues key;
  for (int32_t f : indexDefs_.at(index).fields) key.push_back(ReadField(ref, f));
  return key;
}

std::string TCoveTableIO::KeyText(int index, const KeyValues& key) const {
  std::string out;
  const auto& fields = indexDefs_.at(index).fields;
  for (size_t k = 0; k < fields.size() && k < key.size(); ++k) {
    if (k) out += ",";
    out += SlotToText(fieldDefs_[size_t(fields[k])].type, key[k].data(), key[k].size());
  }
  return out;
}

// With afterEqual false this is a lower bound, and with true an upper bound. For keys 2, 4, 4, 7,
// searching 4 gives 1 (Equal) or 3 (Below), and searching 9 gives 4 (Above). An empty list returns
// 0 as Empty without taking the lock.
int TCoveTableIO::Search(int list, const KeyValues& key, bool afterEqual, SearchResult* result) {
  const RefList& refs = lists_.at(list);
  const int index = list - 1;
  if (refs.empty()) {
    if (result) *result = SearchResult::Empty;
    return 0;
  }
  StoreLock lock(file_);
  int lo = 0, hi = static_cast<int>(refs.size());
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    int c = CompareKeys(index, ReadKey(index, refs[size_t(mid)]), key);
    if (c < 0 || (afterEqual && c == 0))
      lo = mid + 1;
    else
      hi = mid;
  }
  if (result) {
    if (!afterEqual && lo < int(refs.size()) && CompareKeys(index, ReadKey(index, refs[size_t(lo)]), key) == 0)
      *result = SearchResult::Equal;
    else
      *result = lo < int(refs.size()) ? SearchResult::Below : SearchResult::Above;
  }
  return lo;
}

// For each primary or unique index, the run of equal keys is walked from its first member. Any
// record there other than self raises the error, and self -1 on an append matches none.
void TCoveTableIO::UniqueCheck(const std::vector<uint8_t>& plain, int32_t self) {
  for (size_t k = 0; k < indexDefs_.size(); ++k) {
    if (!(indexDefs_[k].options & (tiPrimary | tiUnique))) continue;
    KeyValues key = KeyOf(int(k), plain);
    int pos = Search(int(k) + 1, key, false);
    const RefList& refs = lists_[k + 1];
    for (size_t p = size_t(pos); p < refs.size(); ++p) {
      if (CompareKeys(int(k), ReadKey(int(k), refs[p]), key) != 0) break;
      if (refs[p].recNo != self)
        DatabaseError(Format("Invalid unique field value '%s'", KeyText(int(k), key).c_str()));
    }
  }
}

void TCoveTableIO::WriteHeader() { file_.WriteTableHeader(table_, header_); }

// The CRC of the plain data is taken once, and each attempt encodes again before writing.
void TCoveTableIO::WriteBlob(int field, TOptimBlobStream& stream, uint8_t* desc, bool isNew) {
  const Bytes& plain = stream.Data();
  const bool enc = Encrypted(field), comp = Compressed(field);
  const uint32_t crc = crypto::Crc32(plain.data(), plain.size());
  for (int attempt = 0;; ++attempt) {
    Bytes encoded = file_.EncodeBlob(plain, enc, comp);
    const int64_t s = int64_t(encoded.size());
    int64_t pos = GetI32(desc + kBlobPos);
    int64_t area = GetI32(desc + kBlobAreaSize);
    // An area that does not lie inside the file is treated as none, so a
    // damaged descriptor cannot send a write far beyond the end.
    if (isNew || pos < kFixedPartSize || area <= 0 || pos + area > file_.DataEnd()) {
      pos = file_.DataEnd();
      area = AreaFor(s);
    } else if (s < area) {
      // fits: the old area is reused as it is
    } else if (pos + area == file_.DataEnd()) {
      area = AreaFor(s);  // the last thing in the file grows in place
    } else {
      pos = file_.DataEnd();
      area = AreaFor(s);
    }
    // The descriptor stores positions as 32-bit values, so the area's end must fit in one.
    if (pos > INT32_MAX - area) DatabaseError("Stream write error");
    // Pads with zeros to the same whole-granule length AreaFor gives for s.
    encoded.resize(size_t(s + (kBlobGranule - s % kBlobGranule)), 0);
    file_.WriteData(pos, encoded.data(), encoded.size());
    PutI32(desc + kBlobPos, int32_t(pos));
    PutI32(desc + kBlobStoredSize, int32_t(s));
    PutI32(desc + kBlobAreaSize, int32_t(area));
    // Without crcVerify, one write is all that is done.
    if (!file_.Options().crcVerify) return;
    bool same = false;
    // Reads back the stored bytes, decodes them and compares the CRC. Any exception on the way
    // counts as a mismatch.
    try {
      Bytes back(static_cast<size_t>(s));
      file_.ReadData(pos, back.data(), back.size());
      Bytes decoded = file_.DecodeBlob(back, enc, comp);
      same = crypto::Crc32(decoded.data(), decoded.size()) == crc;
    } catch (const Exception&) {
      same = false;
    }
    if (same) return;
    if (attempt + 1 >= kMaxCrcRewrites)
      DatabaseError(Format("BLOB data of field '%s' could not be verified", fieldDefs_[size_t(field)].name.c_str()));
    // The descriptor now points at a valid area, so a retry rewrites it in place. Three writes in
    // total are tried before the error.
    isNew = false;  // rewrite over the area just written
  }
}

// Chain blocks parallel the directory blocks: record N + 5 is entry 5 of the second chain block,
// just past its 4-byte link.
int64_t TCoveTableIO::ChainEntryPos(int index, int32_t recNo) const {
  const auto& blocks = chainBlocks_[size_t(index)];
  size_t b = size_t(recNo / kEntriesPerBlock);
  if (recNo < 0 || b >= blocks.size()) Damaged();
  return int64_t(blocks[b]) + 4 + int64_t(recNo % kEntriesPerBlock) * kIndexEntrySize;
}

int32_t TCoveTableIO::ChainNext(int index, int32_t recNo) {
  uint8_t e[kIndexEntrySize];
  file_.ReadData(ChainEntryPos(index, recNo), e, sizeof e);
  return GetI32(e + 4);
}

// A chain entry holds the record number, then the next record number at offset 4.
void TCoveTableIO::SetChainNext(int index, int32_t recNo, int32_t next) {
  uint8_t e[kIndexEntrySize];
  PutI32(e, recNo);
  PutI32(e + 4, next);
  file_.WriteData(ChainEntryPos(index, recNo), e, sizeof e);
}

// listPos: where recNo now stands in the index's list.
void TCoveTableIO::LinkInChain(int index, int32_t recNo, int listPos) {
  IndexItem& item = header_.indexes[size_t(index)];
  if (listPos == 0) {
    SetChainNext(index, recNo, item.head);
    item.head = recNo;
    WriteHeader();
    return;
  }
  const RecordRef& pred = lists_[size_t(index) + 1][size_t(listPos - 1)];
  int32_t next = ChainNext(index, pred.recNo);
  SetChainNext(index, recNo, next);
  SetChainNext(index, pred.recNo, recNo);
}

// oldListPos: where recNo stood before it was taken out of the list (the
// list no longer holds it).
void TCoveTableIO::UnlinkFromChain(int index, int32_t recNo, int oldListPos) {
  IndexItem& item = header_.indexes[size_t(index)];
  int32_t next = ChainNext(index, recNo);
  if (oldListPos == 0) {
    item.head = next;
    WriteHeader();
  } else {
    const RecordRef& pred = lists_[size_t(index) + 1][size_t(oldListPos - 1)];
    SetChainNext(index, pred.recNo, next);
  }
}

// A linear search that returns the position, or -1.
int TCoveTableIO::FindInList(int list, int32_t recNo) const {
  const RefList& refs = lists_.at(list);
  for (size_t i = 0; i < refs.size(); ++i)
    if (refs[i].recNo == recNo) return int(i);
  return -1;
}

// A record operation either happens whole or leaves the file and the
// loaded lists as they were.
std::vector<ListChange> TCoveTableIO::AsOneChange(const std::function<std::vector<ListChange>()>& operation) {
  StoreChange change(file_);
  const TableHeader header = header_;
  const std::vector<int32_t> dirBlocks = dirBlocks_;
  const std::vector<std::vector<int32_t>> chainBlocks = chainBlocks_;
  const std::vector<RefList> lists = lists_;
  try {
    std::vector<ListChange> changes = operation();
    change.Done();
    return changes;
  } catch (...) {
    header_ = header;
    dirBlocks_ = dirBlocks;
    chainBlocks_ = chainBlocks;
    lists_ = lists;
    throw;
  }
}

std::vector<ListChange> TCoveTableIO::AppendRecord(TFieldBuffers& values, RecordRef* added) {
  // A table that was never opened has no lists to update, so the call is refused.
  if (refs_ == 0) GeneralError();
  StoreLock lock(file_);
  return AsOneChange([&] { return AppendRecordUnit(values, added); });
}

std::vector<ListChange> TCoveTableIO::AppendRecordUnit(TFieldBuffers& values, RecordRef* added) {
  std::vector<uint8_t> plain(static_cast<size_t>(recordSize_), 0);
  StoreValues(plain, values, false);
  // Duplicates are rejected before anything is written, and -1 as self matches no record.
  UniqueCheck(plain, -1);

  // A 0 takes the next number, a larger value raises the counter, and a smaller one is stored as
  // given. With the counter at 7: 0 becomes 8, 20 sets the counter to 20, and 3 stays 3 with the
  // counter left at 7. The number is also copied back into the caller's buffer.
  if (autoIncField_ >= 0) {
    uint8_t* slot = plain.data() + offsets_[autoIncField_];
    int32_t v = GetI32(slot);
    if (v == 0) {
      if (header_.autoInc == INT32_MAX) DatabaseError("Auto-increment value out of range");
      v = ++header_.autoInc;
      PutI32(slot, v);
    } else if (v > header_.autoInc) {
      header_.autoInc = v;
    }
    if (size_t(autoIncField_) < values.size() && values[autoIncField_].active && values[autoIncField_].data)
      PutI32(values[autoIncField_].data, v);
  }

  const int32_t n = header_.recordTotal;
  if (n == INT32_MAX) DatabaseError("Too many records");
  int64_t recPos;
  // The last directory block has room, so the entry goes into it and the record goes to the end of
  // the file. With n = N + 3, exactly two blocks must be loaded.
  if (n % kEntriesPerBlock != 0) {
    if (dirBlocks_.size() != size_t(n / kEntriesPerBlock) + 1) Damaged();
    recPos = file_.DataEnd();
    uint8_t e[kRecordEntrySize] = {};
    PutI32(e, int32_t(recPos));
    file_.WriteData(int64_t(dirBlocks_.back()) + 4 + int64_t(n % kEntriesPerBlock) * kRecordEntrySize, e, sizeof e);
  } else {
    int64_t blockPos = file_.DataEnd();
    recPos = blockPos + kRecordTabBlockSize;
    std::vector<uint8_t> block(kRecordTabBlockSize, 0);
    PutI32(block.data() + 4, int32_t(recPos));
    file_.WriteData(blockPos, block.data(), block.size());
    if (n == 0) {
      header_.firstBlock = int32_t(blockPos);
    } else {
      if (dirBlocks_.empty()) Damaged();
      uint8_t link[4];
      PutI32(link, int32_t(blockPos));
      file_.WriteData(dirBlocks_.back(), link, sizeof link);
    }
    dirBlocks_.push_back(int32_t(blockPos));
  }
  if (recPos > INT32_MAX - recordSize_) DatabaseError("Stream write error");

  // The block goes first so BLOB areas follow it; it is written again once
  // the descriptors are known.
  std::vector<uint8_t> block = plain;
  EncodeBlock(block);
  file_.WriteData(recPos, block.data(), block.size());
  bool hasBlobs = false;
  for (size_t i = 0; i < fieldDefs_.size() && i < values.size(); ++i) {
    if (!IsBlobType(fieldDefs_[i].type) || !values[i].active || !values[i].blob) continue;
    WriteBlob(int(i), *values[i].blob, block.data() + offsets_[i], true);
    std::memcpy(plain.data() + offsets_[i], block.data() + offsets_[i], kBlobDescriptorSize);
    hasBlobs = true;
  }
  if (hasBlobs) file_.WriteData(recPos, block.data(), block.size());

  const RecordRef ref{int32_t(recPos), n};
  if (added) *added = ref;
  std::vector<ListChange> changes;
  // Each change is noted as (list, old place, new place), with -1 for "none".
  lists_[0].push_back(ref);
  changes.push_back({0, -1, int(lists_[0].size()) - 1});
  for (size_t k = 0; k < indexDefs_.size(); ++k) {
    // An upper bound, so the new record goes behind any equal keys.
    int p = Search(int(k) + 1, KeyOf(int(k), plain), true);
    lists_[k + 1].insert(lists_[k + 1].begin() + p, ref);
    changes.push_back({int(k) + 1, -1, p});
    // When a directory block is started, every index also gets a zeroed chain block, which keeps
    // the chains parallel to the directory.
    if (n % kEntriesPerBlock == 0) {
      int64_t cpos = file_.DataEnd();
      std::vector<uint8_t> cblock(kIndexTabBlockSize, 0);
      file_.WriteData(cpos, cblock.data(), cblock.size());
      if (n == 0) {
        header_.indexes[k].chainPos = int32_t(cpos);
        // Record 0 heads the chain: a head left at -1 by another writer
        // would otherwise hide it from every reader.
        header_.indexes[k].head = 0;
        WriteHeader();
      } else {
        if (chainBlocks_[k].empty()) Damaged();
        uint8_t link[4];
        PutI32(link, int32_t(cpos));
        file_.WriteData(chainBlocks_[k].back(), link, sizeof link);
      }
      chainBlocks_[k].push_back(int32_t(cpos));
    }
    // The first record's chain entry ends with -1.
    if (n == 0)
      SetChainNext(int(k), 0, -1);
    else
      LinkInChain(int(k), n, p);
  }
  // Only now does the record count, in one write: until then a reader meets
  // neither the record nor its place in the index chains (a chain entry
  // beyond the record total is passed over), so an append cut short by a
  // failure or a crash leaves the table as it was.
  header_.recordTotal = n + 1;
  // firstBlock, the record total and the counter lie next to each other in the header. The counter
  // is included only when the table has an AutoInc field.
  uint8_t counters[12];
  PutI32(counters, header_.firstBlock);
  PutI32(counters + 4, header_.recordTotal);
  PutI32(counters + 8, header_.autoInc);
  file_.WriteData(int64_t(file_.TablePosition(table_)) + kHdrFirstBlock, counters, autoIncField_ >= 0 ? 12 : 8);
  if (file_.FlushAlways) file_.Flush();
  return changes;
}

std::vector<ListChange> TCoveTableIO::ModifyRecord(const RecordRef& ref, TFieldBuffers& values) {
  if (refs_ == 0) GeneralError();
  StoreLock lock(file_);
  return AsOneChange([&] { return ModifyRecordUnit(ref, values); });
}

// The stored record is read and decoded, and the active values are laid over it. The uniqueness
// check excludes the record itself.
std::vector<ListChange> TCoveTableIO::ModifyRecordUnit(const RecordRef& ref, TFieldBuffers& values) {
  std::vector<uint8_t> plain = ReadPlainBlock(ref);
  StoreValues(plain, values, true);
  UniqueCheck(plain, ref.recNo);

  if (autoIncField_ >= 0) {
    int32_t v = GetI32(plain.data() + offsets_[autoIncField_]);
    // A raised counter is written straight into the table header on the file.
    if (v > header_.autoInc) {
      header_.autoInc = v;
      uint8_t c[4];
      PutI32(c, v);
      file_.WriteData(int64_t(file_.TablePosition(table_)) + kHdrAutoInc, c, sizeof c);
    }
  }
  for (size_t i = 0; i < fieldDefs_.size() && i < values.size(); ++i) {
    if (!IsBlobType(fieldDefs_[i].type) || !values[i].active || !values[i].blob) continue;
    // A stream never read nor written still holds the file's content.
    if (!values[i].blob->Loaded()) continue;
    // Reuses the BLOB's area when the new data fits, which WriteBlob decides.
    WriteBlob(int(i), *values[i].blob, plain.data() + offsets_[i], false);
  }
  std::vector<uint8_t> block = plain;
  EncodeBlock(block);
  // The record is rewritten at the same position, so its directory entry stays as it is.
  file_.WriteData(ref.pos, block.data(), block.size());

  std::vector<ListChange> changes;
  // The physical list never changes on an edit. For each index, the record is taken out and placed
  // again by its new key. Only a changed place relinks the chain: with the same place, the
  // predecessor is the same and the chain is already right.
  for (size_t k = 0; k < indexDefs_.size(); ++k) {
    int list = int(k) + 1;
    int old = FindInList(list, ref.recNo);
    if (old < 0) continue;
    lists_[size_t(list)].erase(lists_[size_t(list)].begin() + old);
    int p = Search(list, KeyOf(int(k), plain), true);
    if (p != old) {
      UnlinkFromChain(int(k), ref.recNo, old);
      lists_[size_t(list)].insert(lists_[size_t(list)].begin() + p, ref);
      LinkInChain(int(k), ref.recNo, p);
    } else {
      lists_[size_t(list)].insert(lists_[size_t(list)].begin() + p, ref);
    }
    changes.push_back({list, old, p});
  }
  if (file_.FlushAlways) file_.Flush();
  return changes;
}

std::vector<ListChange> TCoveTableIO::DeleteRecord(const RecordRef& ref) {
  if (refs_ == 0) GeneralError();
  StoreLock lock(file_);
  return AsOneChange([&] { return DeleteRecordUnit(ref); });
}

// A delete only sets the entry's flag byte to 1. The record bytes, the chain entries and the
// record total stay, and Load skips entries that are not live. Every list that holds the record
// drops it.
std::vector<ListChange> TCoveTableIO::DeleteRecordUnit(const RecordRef& ref) {
  size_t b = size_t(ref.recNo / kEntriesPerBlock);
  if (ref.recNo < 0 || b >= dirBlocks_.size()) Damaged();
  int64_t at = int64_t(dirBlocks_[b]) + 4 + int64_t(ref.recNo % kEntriesPerBlock) * kRecordEntrySize;
  uint8_t e[kRecordEntrySize];
  file_.ReadData(at, e, sizeof e);
  e[4] = 1;
  file_.WriteData(at, e, sizeof e);
  std::vector<ListChange> changes;
  for (size_t k = 0; k < lists_.size(); ++k) {
    int old = FindInList(int(k), ref.recNo);
    if (old < 0) continue;
    lists_[k].erase(lists_[k].begin() + old);
    changes.push_back({int(k), old, -1});
  }
  if (file_.FlushAlways) file_.Flush();
  return changes;
}

}  // namespace duz::cove
