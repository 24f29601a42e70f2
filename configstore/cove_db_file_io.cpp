/*
 * Reads and writes a store file, on disk or in memory, through a medium at a start offset. Open
 * validates the header (magic, version, options and table directory) and records the table
 * positions; every later read and write is relative to start_. Between BeginChange and EndChange,
 * WriteData journals overwritten bytes so UndoChange can restore them and cut off appended data.
 * Lock nests by depth and retries the medium lock with waits, and the codec mutex serializes all
 * encryption and compression.
 */
#include "configstore/cove_db_file_io.h"

#include <algorithm>
#include <cstring>

#include "configstore/bytes.h"
#include "configstore/cove_error.h"
#include "configstore/password_check.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"

namespace duz::cove {

namespace {
// The highest encryption mode Load accepts.
constexpr int kHighestMode = 4;
}

TCoveDBFileIO::~TCoveDBFileIO() { Close(); }

void TCoveDBFileIO::Invalid() const { DatabaseError(Format("Database file '%s' is a invalid CoveDB", name_.c_str())); }

void TCoveDBFileIO::Open(const std::string& name, TCoveDBMediumType medium, int64_t startOffset, bool readOnly,
                         bool exclusive) {
  // If already open, the new arguments are ignored.
  if (IsOpen()) return;
  name_ = name;
  // A negative start offset is treated as 0.
  start_ = startOffset < 0 ? 0 : startOffset;
  try {
    if (medium == TCoveDBMediumType::mtMemory) {
      if (!IsMemoryStreamName(name)) DatabaseError(Format("Invalid database name '%s'", name.c_str()));
      medium_ = OpenMemoryMedium(name);
      if (!medium_) DatabaseError(Format("Invalid database name '%s'", name.c_str()));
      readOnly_ = readOnly;
    } else {
      std::string path = os::ResolvePath(name);
      if (!os::FileExists(path)) DatabaseError(Format("Cannot open file %s", name.c_str()));
      uint32_t attr = os::GetFileAttributes(path);
      // Opened read-only when asked or when the file has the read-only attribute; unreadable
      // attributes do not force it.
      readOnly_ = readOnly || (attr != os::kInvalidFileAttributes && (attr & os::faReadOnly));
      try {
        medium_ = OpenDiskMedium(path, readOnly_, exclusive);
      } catch (const EOSError&) {
        DatabaseError(Format("Cannot open file %s", name.c_str()));
      }
    }
    Load();
  } catch (...) {
    medium_.reset();
    tablePositions_.clear();
    throw;
  }
  // The flush, key and lock state starts fresh only after a successful load.
  flushed_ = true;
  keySet_ = false;
  lockDepth_ = 0;
}

void TCoveDBFileIO::Load() {
  uint8_t prefix[kHeaderPrefixSize] = {};
  if (medium_->ReadAt(start_, prefix, sizeof prefix) != sizeof prefix) Invalid();
  if (GetText(prefix, kMagicSize) != "CoveDB") Invalid();
  std::string version = GetText(prefix + kVersionOffset, kVersionSize);
  if (version == "1.00") DatabaseError("Version 1.00 is not compatible");
  // Versions are compared as strings, so "2.10" ranks above "2.05".
  if (version > std::string(kFormatVersion)) DatabaseError("Version of database file is too High");

  uint8_t opts[kDBOptionsSize];
  if (medium_->ReadAt(start_ + kDBOptionsOffset, opts, sizeof opts) != sizeof opts) Invalid();
  options_ = DBOptions::Decode(opts);
  if (options_.compress) compress_.Select(options_.compressAlgo);
  if (options_.encrypt) {
    encrypt_.Select(options_.encryptAlgo);
    // The mode is checked before SetMode, so an unsupported mode aborts the open.
    if (options_.encryptMode > kHighestMode)
      DatabaseError(Format("Encryption mode %d is not supported", options_.encryptMode));
    encrypt_.SetMode(options_.encryptMode);
  }

  uint8_t dir[kTableDirSize];
  if (medium_->ReadAt(start_ + kTableDirOffset, dir, sizeof dir) != sizeof dir) Invalid();
  int32_t count = GetI32(dir);
  // The count is bounded before the loop; entry i sits at offset 8 + 4*i of the directory, and a
  // count of 0 is allowed.
  if (count < 0 || count > kMaxTables) Invalid();
  tablePositions_.clear();
  for (int i = 0; i < count; ++i) tablePositions_.push_back(GetI32(dir + 8 + 4 * i));
}

void TCoveDBFileIO::Close() {
  if (!IsOpen()) return;
  while (lockDepth_ > 0) Unlock();
  medium_.reset();
  tablePositions_.clear();
  keySet_ = false;
}

void TCoveDBFileIO::Flush() {
  if (!IsOpen()) return;
  try {
    medium_->Flush();
  } catch (const EOSError& e) {
    DatabaseError(Format("Stream flush error: %s", std::strerror(e.Code())));
  }
  flushed_ = true;
}

bool TCoveDBFileIO::CheckPassword(std::string_view password) {
  // Without encryption any password passes and no key is set.
  if (!options_.encrypt) return true;
  if (PasswordCheckText(password) != options_.passwordCheck) return false;
  // The key changes under the codec mutex, because the codec methods below use it under the same
  // lock.
  std::lock_guard<std::mutex> guard(codec_);
  encrypt_.SetKey(password);
  keySet_ = true;
  return true;
}

std::vector<std::string> TCoveDBFileIO::TableNames() {
  std::vector<std::string> names;
  for (int i = 0; i < TableCount(); ++i) {
    uint8_t name[kNameSize];
    // Each table's name is read from the start of its table record, kNameSize bytes long.
    ReadData(tablePositions_[i], name, sizeof name);
    names.push_back(GetText(name, kNameSize));
  }
  return names;
}

int TCoveDBFileIO::FindTable(std::string_view name) {
  // Names are read from the file on each call, not cached.
  std::vector<std::string> names = TableNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (SameText(names[i], name)) return static_cast<int>(i);
  return -1;
}

TableHeader TCoveDBFileIO::ReadTableHeader(int table) {
  std::vector<uint8_t> raw(kTableHeaderSize);
  ReadData(TablePosition(table), raw.data(), raw.size());
  return TableHeader::Decode(raw.data());
}

void TCoveDBFileIO::WriteTableHeader(int table, const TableHeader& header) {
  std::vector<uint8_t> raw(kTableHeaderSize);
  header.Encode(raw.data());
  WriteData(TablePosition(table), raw.data(), raw.size());
}

void TCoveDBFileIO::ReadData(int64_t pos, void* buffer, size_t count) {
  if (!IsOpen()) GeneralError();
  // Positions are relative to start_, and a short read raises.
  if (pos < 0 || medium_->ReadAt(start_ + pos, buffer, count) != count) DatabaseError("Stream read error");
}

void TCoveDBFileIO::WriteData(int64_t pos, const void* buffer, size_t count) {
  if (!IsOpen()) GeneralError();
  // Writes into the fixed header part are refused.
  if (pos < kFixedPartSize) DatabaseError(Format("Database file '%s' is damaged", name_.c_str()));
  if (readOnly_) DatabaseError("Stream write error");
  // Only bytes below changeEnd_ are saved. With changeEnd_ 1000, a 50-byte write at 980 saves 20
  // old bytes; the rest is appended data, which undo removes by truncating.
  if (changing_ && pos < changeEnd_) {
    std::vector<uint8_t> old(static_cast<size_t>(std::min<int64_t>(int64_t(count), changeEnd_ - pos)));
    ReadData(pos, old.data(), old.size());
    replaced_.emplace_back(pos, std::move(old));
  }
  flushed_ = false;
  try {
    medium_->WriteAt(start_ + pos, buffer, count);
  } catch (const EOSError& e) {
    DatabaseError(Format("Stream write error: %s", std::strerror(e.Code())));
  }
}

void TCoveDBFileIO::BeginChange() {
  // The end of data at this point is the truncation target for UndoChange.
  changeEnd_ = DataEnd();
  replaced_.clear();
  changing_ = true;
}

void TCoveDBFileIO::EndChange() {
  changing_ = false;
  replaced_.clear();
}

void TCoveDBFileIO::UndoChange() noexcept {
  changing_ = false;
  try {
    // Restored newest first, so when an area was overwritten twice the oldest saved bytes end up
    // in place.
    for (auto it = replaced_.rbegin(); it != replaced_.rend(); ++it)
      medium_->WriteAt(start_ + it->first, it->second.data(), it->second.size());
    // Data appended since BeginChange is cut off.
    if (DataEnd() > changeEnd_) medium_->SetSize(uint64_t(start_ + changeEnd_));
  } catch (const std::exception&) {
  }
  replaced_.clear();
}

int64_t TCoveDBFileIO::DataEnd() {
  if (!IsOpen()) GeneralError();
  return static_cast<int64_t>(medium_->Size()) - start_;
}

void TCoveDBFileIO::Lock() {
  if (!IsOpen()) GeneralError();
  // A nested Lock only deepens the count; the medium is locked once.
  if (lockDepth_ > 0) {
    ++lockDepth_;
    return;
  }
  int retries = 0;
  while (!medium_->TryLock()) {
    // A LockRetryCount of 0 or less retries without limit. With 3, the fourth failed try raises
    // after three waits.
    if (LockRetryCount > 0 && retries >= LockRetryCount) DatabaseError("Wait for unlock time out");
    ++retries;
    // A negative wait time counts as 0.
    os::Sleep(static_cast<unsigned>(LockWaitTime < 0 ? 0 : LockWaitTime));
  }
  lockDepth_ = 1;
}

void TCoveDBFileIO::Unlock() {
  // An Unlock without a matching Lock is ignored.
  if (lockDepth_ == 0 || !IsOpen()) return;
  if (--lockDepth_ == 0) medium_->Unlock();
}

void TCoveDBFileIO::EncodeSlot(uint8_t* data, size_t length) {
  std::lock_guard<std::mutex> guard(codec_);
  encrypt_.EncodeBuffer(data, data, length);
}

void TCoveDBFileIO::DecodeSlot(uint8_t* data, size_t length) {
  std::lock_guard<std::mutex> guard(codec_);
  encrypt_.DecodeBuffer(data, data, length);
}

Bytes TCoveDBFileIO::EncodeBlob(const Bytes& plain, bool encrypt, bool compress) {
  std::lock_guard<std::mutex> guard(codec_);
  // Compression comes before encryption; DecodeBlob undoes them in reverse order.
  Bytes data = compress ? compress_.CompressStream(plain) : plain;
  return encrypt ? encrypt_.EncodeStream(data) : data;
}

Bytes TCoveDBFileIO::DecodeBlob(const Bytes& stored, bool encrypt, bool compress) {
  std::lock_guard<std::mutex> guard(codec_);
  Bytes data = encrypt ? encrypt_.DecodeStream(stored) : stored;
  return compress ? compress_.DecompressStream(data) : data;
}

}  // namespace duz::cove
