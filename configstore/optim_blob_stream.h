// TOptimBlobStream: the in-record stream of a BLOB field. Reading a record
// only notes where the field's descriptor lies; the content is read and
// decoded on the first read, seek or size query. Writing or setting the size
// before that first access marks the stream loaded, so stale file content
// never lands over new data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace duz::cove {

class TCoveDBFileIO;

class TOptimBlobStream {
 public:
  enum class Origin { Begin, Current, End };

  // Lazy source: the 20-byte descriptor at slotPos of the store.
  void SetLazySource(TCoveDBFileIO* file, int64_t slotPos, bool encrypted, bool compressed);
  // Content known without the file (a new record, or after Assign).
  void Assign(std::vector<uint8_t> content);
  void Clear() { Assign({}); }

  size_t Read(void* buffer, size_t count);
  void Write(const void* buffer, size_t count);
  int64_t Seek(int64_t offset, Origin origin);
  int64_t Size();
  void SetSize(int64_t size);
  int64_t Position() const { return position_; }

  // The whole content (loads it when still pending).
  const std::vector<uint8_t>& Data();
  // True once the content is in memory (read, written or assigned): only
  // such streams need writing back when the record is posted.
  bool Loaded() const { return file_ == nullptr; }
  bool Modified() const { return modified_; }
  void SetModified(bool m) { modified_ = m; }

 private:
  void Load();

  std::vector<uint8_t> data_;
  int64_t position_ = 0;
  TCoveDBFileIO* file_ = nullptr;  // set while the content is pending
  int64_t slotPos_ = 0;
  bool encrypted_ = false;
  bool compressed_ = false;
  bool modified_ = false;
};

}  // namespace duz::cove
