// TORQDataSet: the dataset framework's hooks on an engine cursor. Table and
// query components derive from it; the subclass opens the cursor
// (OpenCursor), everything else (buffers, navigation, field data, editing,
// bookmarks, filters, searching, BLOB streams) goes through it here.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dataset/dataset.h"
#include "sqlengine/session/cursor.h"

namespace duz {

class TORQDatabase;

class TORQDataSet : public TDataSet {
 public:
  ~TORQDataSet() override;

  std::string CurrentVersion() const;
  const std::string& DatabaseName() const { return databaseName_; }
  // "MEMORY" (any case) makes the dataset in-memory.
  void SetDatabaseName(const std::string& name);
  const std::string& SessionName() const { return sessionName_; }
  void SetSessionName(const std::string& name);
  bool InMemory() const { return inMemory_; }
  // True sets DatabaseName to "MEMORY".
  void SetInMemory(bool value);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  // The form or data module the dataset sits on (prefers its databases).
  std::string OwnerName;

  TORQDatabase* Database() const { return database_; }
  // The engine cursor of an open dataset (nullptr when closed).
  TORQCursor* Cursor() const { return cursor_.get(); }
  // Called by a closing or destroyed database that is still listed.
  void ForgetDatabase(TORQDatabase* db);
  virtual bool IsQuery() const { return false; }

  // The engine's own view of the fields, for tools that need the exact
  // stored values (every type at full precision, BLOBs as their content):
  // the visible fields' definitions, and the current record's values by
  // field name ("Field '%s' not found").
  const TORQFieldDefs& EngineFieldDefs() const;
  TORQVariant EngineFieldValue(const std::string& fieldName);
  // In edit or insert state.
  void SetEngineFieldValue(const std::string& fieldName, const TORQVariant& value);

  void SetFilterText(const std::string& value) override;
  void SetFiltered(bool value) override;
  void SetFilterOptions(TFilterOptions value) override;
  void SetOnFilterRecord(TFilterRecordEvent handler) override;

  using TDataSet::Locate;
  bool Locate(const std::string& keyFields, const std::vector<Variant>& keyValues, TLocateOptions options) override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
  bool BookmarkValid(const TBookmark& bookmark) override;

  // Post and Delete with the engine's checks: "Dataset is not opened",
  // "Dataset is not in insert or edit mode", "Dataset is in read only mode".
  void Post() override;

 protected:
  TORQDataSet();

  // Finds the session and the database ("DatabaseName property is blank",
  // "Invalid session name '%s'") and opens it.
  TORQDatabase& AcquireDatabase();
  void ReleaseDatabase();
  // Takes over an opened cursor: definitions, bookmark size, filter.
  void AttachCursor(std::unique_ptr<TORQCursor> cursor);
  // Frees the cursor and lets go of the database.
  void DetachCursor();
  // Offered the cursor being closed: true when it was taken over (open) by
  // whoever made it, to be handed out again; the cursor is then left alone.
  virtual bool KeepClosedCursor(std::unique_ptr<TORQCursor>& cursor) { return false; }

  // ---- framework hooks
  char* AllocRecordBuffer() override;
  void FreeRecordBuffer(char*& buffer) override;
  void InternalInitRecord(char* buffer) override;
  void ClearCalcFields(char* buffer) override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return cursor_ && cursor_->IsOpen(); }
  void InternalInitFieldDefs() override;
  void InternalFirst() override;
  void InternalLast() override;
  TGetResult GetRecord(char* buffer, TGetMode mode, bool doCheck) override;
  void InternalSetToRecord(char* buffer) override;
  void InternalRefresh() override;
  bool GetFieldData(TField& field, void* buffer) override;
  void SetFieldData(TField& field, const void* buffer) override;
  std::unique_ptr<TStream> DoCreateBlobStream(TField& field, TBlobStreamMode mode) override;
  bool GetCanModify() override;
  void InternalEdit() override;
  void InternalInsert() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  void InternalAddRecord(const char* buffer, bool append) override;
  void GetBookmarkData(const char* buffer, void* data) override;
  void SetBookmarkData(char* buffer, const void* data) override;
  TBookmarkFlag GetBookmarkFlag(const char* buffer) override;
  void SetBookmarkFlag(char* buffer, TBookmarkFlag flag) override;
  void InternalGotoBookmark(const void* bookmark) override;
  int GetRecordCount() override;
  int GetRecNo() override;
  bool InternalSetRecNo(int value) override;

  std::unique_ptr<TORQCursor> cursor_;
  TORQDatabase* database_ = nullptr;

 private:
  struct Buffer {
    std::vector<uint8_t> record;  // the cursor's record buffer
    std::vector<char> calc;
  };
  static Buffer& Buf(char* p) { return *reinterpret_cast<Buffer*>(p); }
  static const Buffer& Buf(const char* p) { return *reinterpret_cast<const Buffer*>(p); }
  // The visible field a data field reads (-1 for calculated fields).
  int CursorField(const TField& field) const;
  // Hands Filter/FilterOptions to the cursor (or clears it).
  void ApplyCursorFilter(bool filtered, const std::string& text, TFilterOptions options);
  std::vector<TORQVariant> EngineValues(const std::string& keyFields, const std::vector<Variant>& keyValues) const;
  void CheckPostable();

  std::string databaseName_, sessionName_;
  bool inMemory_ = false;
  bool readOnly_ = false;
  std::vector<uint8_t> previousImage_;
};

}  // namespace duz
