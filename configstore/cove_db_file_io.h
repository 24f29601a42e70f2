// TCoveDBFileIO: one open store. Holds the medium, DBOptions and the table
// directory, the inter-process lock and the compression and cipher managers.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "configstore/data_process_mgr.h"
#include "configstore/store_layout.h"
#include "configstore/store_medium.h"

namespace duz::cove {

class TCoveDBFileIO {
 public:
  TCoveDBFileIO() = default;
  TCoveDBFileIO(const TCoveDBFileIO&) = delete;
  TCoveDBFileIO& operator=(const TCoveDBFileIO&) = delete;
  ~TCoveDBFileIO();

  // Checks magic and version, loads DBOptions (selecting the modules) and
  // the table directory. Does nothing when already open; a failure leaves
  // the store closed.
  void Open(const std::string& name, TCoveDBMediumType medium, int64_t startOffset, bool readOnly, bool exclusive);
  void Close();
  bool IsOpen() const { return medium_ != nullptr; }
  const std::string& Name() const { return name_; }
  // Opened for reading only (option or the file's read-only attribute).
  bool IsReadOnly() const { return readOnly_; }
  bool IsFlushed() const { return flushed_; }
  void Flush();

  // True when the store is not encrypted, else when the password's check
  // text equals the stored one; a match sets the cipher key.
  bool CheckPassword(std::string_view password);
  bool KeySet() const { return keySet_; }

  const DBOptions& Options() const { return options_; }
  int TableCount() const { return static_cast<int>(tablePositions_.size()); }
  int32_t TablePosition(int table) const { return tablePositions_.at(table); }
  std::vector<std::string> TableNames();
  // Table number by name without regard to case; -1 when absent.
  int FindTable(std::string_view name);
  TableHeader ReadTableHeader(int table);
  void WriteTableHeader(int table, const TableHeader& header);

  // Positions count from the store's start. Reads are exact ("Stream read
  // error" otherwise); writes never touch the fixed part, so a damaged
  // pointer cannot overwrite the header, options or directory.
  void ReadData(int64_t pos, void* buffer, size_t count);
  void WriteData(int64_t pos, const void* buffer, size_t count);
  int64_t DataEnd();  // size of the store = where appended data goes

  // One record operation as a unit: between BeginChange and EndChange every
  // write keeps the bytes it replaces, so that UndoChange can put the file
  // back as it was (and cut what was appended) when the operation fails.
  void BeginChange();
  void EndChange();
  // Best effort: a write that fails here leaves the rest as it is.
  void UndoChange() noexcept;

  // Byte 1 of the file, taken with LockRetryCount retries LockWaitTime ms
  // apart (0 retries = no limit). Nested calls count.
  void Lock();
  void Unlock();
  int LockRetryCount = 20;
  int LockWaitTime = 100;
  bool FlushAlways = false;

  // Encryption of one fixed slot, in place; BLOB encoding = compress then
  // encrypt (each only when asked), decoding the reverse.
  void EncodeSlot(uint8_t* data, size_t length);
  void DecodeSlot(uint8_t* data, size_t length);
  Bytes EncodeBlob(const Bytes& plain, bool encrypt, bool compress);
  Bytes DecodeBlob(const Bytes& stored, bool encrypt, bool compress);

  TCompressMgr& CompressMgr() { return compress_; }
  TEncryptMgr& EncryptMgr() { return encrypt_; }

 private:
  void Load();
  [[noreturn]] void Invalid() const;

  std::string name_;
  std::unique_ptr<StoreMedium> medium_;
  int64_t start_ = 0;
  bool readOnly_ = false;
  bool flushed_ = true;
  bool keySet_ = false;
  bool changing_ = false;
  int64_t changeEnd_ = 0;  // the store's size when the change began
  std::vector<std::pair<int64_t, std::vector<uint8_t>>> replaced_;
  int lockDepth_ = 0;
  DBOptions options_;
  std::vector<int32_t> tablePositions_;
  TCompressMgr compress_;
  TEncryptMgr encrypt_;
  std::mutex codec_;  // the modules keep chaining state between calls
};

// Unlocks on scope exit.
class StoreLock {
 public:
  explicit StoreLock(TCoveDBFileIO& io) : io_(io) { io_.Lock(); }
  ~StoreLock() { io_.Unlock(); }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

 private:
  TCoveDBFileIO& io_;
};

// A record operation as a unit: the file is put back unless Done is called.
class StoreChange {
 public:
  explicit StoreChange(TCoveDBFileIO& io) : io_(io) { io_.BeginChange(); }
  ~StoreChange() {
    if (!done_) io_.UndoChange();
  }
  void Done() {
    io_.EndChange();
    done_ = true;
  }
  StoreChange(const StoreChange&) = delete;
  StoreChange& operator=(const StoreChange&) = delete;

 private:
  TCoveDBFileIO& io_;
  bool done_ = false;
};

}  // namespace duz::cove
