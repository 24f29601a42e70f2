// A small in-memory dataset on the framework's hooks, for the framework's
// tests: records live in a vector, the cursor is an index into it, a filter
// text "Name=Value" and OnFilterRecord hide records.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dataset/dataset.h"

namespace duz::test {

class MemDataSet : public TDataSet {
 public:
  MemDataSet() = default;
  ~MemDataSet() override { Close(); }

  void SetReadOnly(bool value) { readOnly_ = value; }
  // Fails the next open (after the cursor opened) to check the cleanup.
  void FailNextOpen() { failOpen_ = true; }
  // Fails every post with a database error.
  void SetFailPosts(bool value) { failPosts_ = value; }
  // Changes a stored value behind the dataset's back (as another user would).
  void ExternalSet(int recordIndex, const std::string& fieldName, const std::string& text);
  void ExternalDelete(int recordIndex);
  size_t StoredCount() const { return records_.size(); }
  int LiveBuffers() const { return liveBuffers_; }
  bool CursorOpen() const { return open_; }
  // Text of a stored field (fixed-size text fields only), for checking what reached the store.
  std::string StoredText(int recordIndex, const std::string& fieldName) const;
  std::string StoredBlob(int recordIndex, const std::string& fieldName) const;

  // A key-editing state as indexed tables have: key values go to a buffer of
  // their own; Post keeps them (KeyText), Cancel drops them.
  void SetKey();
  std::string KeyText() const { return keyText_; }
  void Post() override;
  void Cancel() override;

  bool BookmarkValid(const TBookmark& bookmark) override;
  void SetFilterText(const std::string& value) override;

 protected:
  char* GetActiveRecordBuffer() override;
  char* AllocRecordBuffer() override;
  void FreeRecordBuffer(char*& buffer) override;
  void InternalInitRecord(char* buffer) override;
  void ClearCalcFields(char* buffer) override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return open_; }
  void InternalFirst() override { pos_ = -1; }
  void InternalLast() override { pos_ = static_cast<int>(records_.size()); }
  TGetResult GetRecord(char* buffer, TGetMode mode, bool doCheck) override;
  void InternalSetToRecord(char* buffer) override;
  bool GetFieldData(TField& field, void* buffer) override;
  void SetFieldData(TField& field, const void* buffer) override;
  std::unique_ptr<TStream> DoCreateBlobStream(TField& field, TBlobStreamMode mode) override;
  bool GetCanModify() override { return !readOnly_; }
  void InternalPost() override;
  void InternalDelete() override;
  void InternalAddRecord(const char* buffer, bool append) override;
  void GetBookmarkData(const char* buffer, void* data) override;
  void SetBookmarkData(char* buffer, const void* data) override;
  TBookmarkFlag GetBookmarkFlag(const char* buffer) override;
  void SetBookmarkFlag(char* buffer, TBookmarkFlag flag) override;
  void InternalGotoBookmark(const void* bookmark) override;
  int GetRecordCount() override;
  int GetRecNo() override;

 private:
  struct Record {
    int32_t id = 0;
    std::vector<char> data;
    std::vector<uint8_t> nulls;
    std::vector<std::string> blobs;
  };
  struct Buffer {
    Record rec;
    std::vector<char> calc;
    TBookmarkFlag flag = bfCurrent;
  };
  static Buffer& Buf(char* p) { return *reinterpret_cast<Buffer*>(p); }
  static const Buffer& Buf(const char* p) { return *reinterpret_cast<const Buffer*>(p); }
  bool Accepts(int index, char* buffer);
  std::string RawText(const Record& r, int defIndex) const;
  int IndexOfId(int32_t id) const;
  void Store(const char* buffer, bool append);
  int FieldOffset(int fieldNo) const { return offsets_[static_cast<size_t>(fieldNo - 1)]; }

  std::vector<Record> records_;
  std::vector<int> offsets_;
  int recordSize_ = 0;
  int pos_ = -1;
  int32_t nextId_ = 1;
  bool open_ = false;
  bool readOnly_ = false;
  bool failOpen_ = false;
  bool failPosts_ = false;
  int liveBuffers_ = 0;
  std::string filterField_, filterValue_;
  char* scratch_ = nullptr;
  char* keyBuffer_ = nullptr;
  std::string keyText_;
};

}  // namespace duz::test
