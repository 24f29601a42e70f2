// TCDBDataSet: a dataset bound to a database of a session by name.
// TCDEDataSet: adds the medium type, the write-only password, the record
// buffers (slot-format field data, BLOB streams, calculated fields, the
// record number as bookmark), the current list and position, and filtering.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "configstore/cove_database.h"
#include "configstore/cove_table_io.h"
#include "configstore/filter_parser.h"
#include "dataset/dataset.h"

namespace duz::cove {

class TCDBDataSet : public TDataSet {
 public:
  const std::string& DatabaseName() const { return databaseName_; }
  virtual void SetDatabaseName(const std::string& name);
  const std::string& SessionName() const { return sessionName_; }
  void SetSessionName(const std::string& name);
  TCoveDatabase* Database() const { return database_; }

 protected:
  // Finds the session ("Invalid session name %s") and the database (a
  // temporary one named DatabaseName when none exists) and connects it.
  TCoveDatabase& FindDatabase();
  void AcquireDatabase();
  void ReleaseDatabase();
  TCoveDatabase* database_ = nullptr;
  TCoveDBMediumType medium_ = TCoveDBMediumType::mtDisk;  // published by TCDEDataSet

 private:
  std::string databaseName_, sessionName_;
};

class TCDEDataSet : public TCDBDataSet {
 public:
  ~TCDEDataSet() override;
  TCoveDBMediumType MediumType() const { return medium_; }
  void SetMediumType(TCoveDBMediumType m);
  // Write-only: connects the dataset's database and checks the password at
  // once (a wrong one is reported only when a table opens).
  void SetPassword(const std::string& password);

  void SetFilterText(const std::string& value) override;
  void SetFiltered(bool value) override;
  void SetFilterOptions(TFilterOptions value) override;

  // Scan from the position for the next record satisfying the filter
  // expression, without narrowing the list; true when found (and moved).
  bool FindFirst();
  bool FindNext();
  bool FindPrior();
  bool FindLast();

 protected:
  struct Buffer {
    std::vector<uint8_t> data;  // slots in table layout
    std::vector<TOptimBlobStream> blobs;
    std::vector<char> calc;
    int32_t recNo = -1;
    TBookmarkFlag flag = bfCurrent;
  };
  static Buffer& Buf(char* p) { return *reinterpret_cast<Buffer*>(p); }
  static const Buffer& Buf(const char* p) { return *reinterpret_cast<const Buffer*>(p); }

  // Set by the subclass when it opens its table.
  TCoveTableIO* tableIO_ = nullptr;
  RefList list_;
  int pos_ = -1;
  char* scratch_ = nullptr;

  char* AllocRecordBuffer() override;
  void FreeRecordBuffer(char*& buffer) override;
  void InternalInitRecord(char* buffer) override;
  void ClearCalcFields(char* buffer) override;
  bool IsCursorOpen() const override { return tableIO_ != nullptr; }
  void InternalFirst() override { pos_ = -1; }
  void InternalLast() override { pos_ = static_cast<int>(list_.size()); }
  TGetResult GetRecord(char* buffer, TGetMode mode, bool doCheck) override;
  void InternalSetToRecord(char* buffer) override;
  bool GetFieldData(TField& field, void* buffer) override;
  void SetFieldData(TField& field, const void* buffer) override;
  std::unique_ptr<TStream> DoCreateBlobStream(TField& field, TBlobStreamMode mode) override;
  void GetBookmarkData(const char* buffer, void* data) override;
  void SetBookmarkData(char* buffer, const void* data) override;
  TBookmarkFlag GetBookmarkFlag(const char* buffer) override;
  void SetBookmarkFlag(char* buffer, TBookmarkFlag flag) override;
  void InternalGotoBookmark(const void* bookmark) override;
  bool BookmarkValid(const TBookmark& bookmark) override;
  int GetRecordCount() override { return static_cast<int>(list_.size()); }
  int GetRecNo() override;
  bool InternalSetRecNo(int value) override;

  // Reads the record at a list position into buffer (calculated fields too).
  void ReadRecordAt(int position, char* buffer);
  // Field buffers over a record buffer; inactive where no field object exists.
  TFieldBuffers FieldBuffersOf(char* buffer);
  // Narrows list_ with the filter (expression and OnFilterRecord).
  void ApplyFilter();
  // Parses Filter for the open table (at opening).
  void PrepareFilter();
  bool FilterActive() const { return Filtered() && (parser_.HasExpression() || OnFilterRecord()); }
  bool RecordMatches(int position, bool useEvent);
  int IndexInList(int32_t recNo) const;
  // Rebuilds list_ from the table's lists (range and filter included).
  virtual void RebuildList() = 0;
  std::function<void(int percent)> onFilterProgress_;

 private:
  bool Find(bool forward, bool fromEnd);
  TFilterParser parser_;
};

}  // namespace duz::cove
