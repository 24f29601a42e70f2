// A base table of the FROM clause, read through a cursor of the query's
// session, or of a session of its own on another database file named by
// the reference ("TEMP_DB" + GUID), which goes with the operator. Rows are
// produced by a scan, or, when a pushed condition fixes a column to one
// value and an index starts with that column (or may be made for it), by
// reading only the index entries of that value. A join reads the rows
// matching one value of its join column the same way.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "sqlengine/exec/query/ao_source.h"
#include "sqlengine/exec/statements/named_table.h"
#include "sqlengine/session/local_cursor.h"
#include "sqlengine/session/local_session.h"

namespace duz {

// A session on the database file a `file.table` reference names, under a
// fresh name (`prefix` + GUID), with the reference's password.
TORQSessionSettings ExternalDatabaseSettings(const TORQNamedTable& table, const char* prefix = "TEMP_DB");

class TORQAOTable : public TORQAOSource {
 public:
  TORQAOTable(TORQLocalSession& session, const TORQNamedTable& table);
  ~TORQAOTable() override;

  const std::string& TableName() const { return tableName_; }
  const std::string& Alias() const { return alias_; }
  void Produce(std::vector<TORQAORow>& out) override;

  int64_t RecordCount();
  // A run of the statement reads the table in one state (see
  // TORQLocalCursor::HoldRefresh).
  void HoldRefresh(bool hold) { cursor_->HoldRefresh(hold); }
  // A table that is read again and again (by a kept plan) may look rows up
  // through an index it makes itself when none of its own fits; the index
  // stays as long as the table does not change.
  void AllowTemporaryIndexes() { temporaryIndexes_ = true; }
  // The table can be read again later through the same cursor and see
  // what others wrote in between.
  bool Rereadable() const { return !cursor_->PageListIsPrivate(); }
  // An index of the table starts with the column (ascending), or one can be made.
  bool CanLookUp(int column) const;
  // The rows whose column equals `value` and that pass the pushed conditions,
  // in index order.
  void LookUp(int column, const TORQVariant& value, std::vector<TORQAORow>& out);

 private:
  const TORQIndexDef* IndexStartingWith(int column) const;
  // A pushed "column = constant" factor with an index on the column.
  bool FindKeyCondition(int& column, TORQVariant& value);
  void ReadBuffer();
  // The row just read becomes `into`; the row buffer is made again for the next.
  void TakeRow(TORQAORow& into);

  std::string tableName_, alias_;
  std::unique_ptr<TORQLocalSession> external_;  // declared before the cursor that uses it
  std::unique_ptr<TORQLocalCursor> cursor_;
  std::vector<uint8_t> buffer_;
  // What the cursor follows now: nothing (its natural order), an index of
  // the table or a temporary index on a column, by name.
  enum { kFollowsNothing, kFollowsIndex, kFollowsColumn } lookUpFollowed_ = kFollowsNothing;
  std::string lookUpName_;
  // Kept between look-ups so that each one allocates only its rows.
  std::vector<TORQVariant> lookUpKey_;
  std::vector<std::pair<TORQRecordId, TORQAORow>> found_;
  bool temporaryIndexes_ = false;
};

}  // namespace duz
