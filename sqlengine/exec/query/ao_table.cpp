/*
 * Reads one base table through its own read-only cursor and builds the node's row from the
 * cursor's columns, tagged with the reference's alias and table name. Produce either scans every
 * record or, when FindKeyCondition finds a usable equality, calls LookUp, which switches the
 * cursor to a matching index and reads only the run of equal keys. Each candidate row is copied
 * from the record buffer by ReadBuffer, checked by Passes, and moved out by TakeRow, which leaves
 * the row buffer ready for the next record.
 */
#include "sqlengine/exec/query/ao_table.h"

#include <algorithm>

#include "platform/system.h"
#include "platform/text.h"
#include "sqlengine/storage/records/field_type_catalogue.h"
#include "sqlengine/sql/expr/expr_node_boolean.h"
#include "sqlengine/sql/expr/expr_node_comparison.h"
#include "sqlengine/sql/expr/expr_node_const.h"
#include "sqlengine/sql/expr/expr_node_field.h"

namespace duz {

// The file name comes from the reference's database name, and the session name is made unique on
// each call.
TORQSessionSettings ExternalDatabaseSettings(const TORQNamedTable& table, const char* prefix) {
  TORQSessionSettings s;
  s.DatabaseName = prefix + os::GuidToString(os::CreateGuid());
  s.FileName = table.DatabaseName;
  s.Password.Password = table.Password;
  return s;
}

TORQAOTable::TORQAOTable(TORQLocalSession& session, const TORQNamedTable& table)
    : tableName_(table.TableName), alias_(table.Alias) {
  TORQCursorSettings cs;
  cs.TableName = table.TableName;
  cs.ReadOnly = true;
  cs.InMemory = table.InMemory;
  TORQLocalSession* home = &session;
  // A reference naming another database file gets its own connected session; in-memory tables
  // always use the query's session.
  if (!table.DatabaseName.empty() && !table.InMemory) {
    external_ = std::make_unique<TORQLocalSession>(ExternalDatabaseSettings(table));
    external_->Connect();
    home = external_.get();
  }
  cursor_ = std::make_unique<TORQLocalCursor>(*home, cs);
  cursor_->OpenTable();
  for (int i = 0; i < cursor_->ColumnCount(); ++i) {
    TORQColumnInfo info = cursor_->Column(i);
    info.Alias = table.Alias;
    info.TableName = table.TableName;
    row_.Columns.push_back(info);
  }
  row_.Values.resize(row_.Columns.size());
  buffer_ = cursor_->NewRecordBuffer();
}

TORQAOTable::~TORQAOTable() {
  try {
    cursor_->FreeRecordBuffer(buffer_.data());
  } catch (...) {
  }
  cursor_.reset();  // before the session it reads through
}

int64_t TORQAOTable::RecordCount() { return cursor_->GetRecordCount(); }

void TORQAOTable::ReadBuffer() {
  for (size_t i = 0; i < row_.Values.size(); ++i)
    row_.Values[i] = cursor_->GetFieldValue(buffer_.data(), static_cast<int>(i));
}

void TORQAOTable::TakeRow(TORQAORow& into) {
  into = std::move(row_.Values);
  // The moved-from vector is resized back to the column count, so ReadBuffer can assign by index
  // again.
  row_.Values.resize(row_.Columns.size());
}

const TORQIndexDef* TORQAOTable::IndexStartingWith(int column) const {
  const std::string& name = row_.Columns[static_cast<size_t>(column)].Name;
  TORQIndexDefs& defs = cursor_->IndexDefs();
  for (int i = 0; i < defs.Count(); ++i) {
    const TORQIndexDef& def = defs[i];
    // Only the first index column matters, and it must be ascending; names compare
    // case-insensitively.
    if (!def.Columns.empty() && !def.Columns[0].Descending && SameText(def.Columns[0].FieldName, name)) return &def;
  }
  return nullptr;
}

bool TORQAOTable::CanLookUp(int column) const {
  if (IndexStartingWith(column)) return true;
  // With no fitting index, a temporary one on the column is allowed only when enabled, for a disk
  // table, and for a non-blob column.
  return temporaryIndexes_ && !cursor_->Settings().InMemory &&
         !IsBlobType(AdvancedToBaseType(row_.Columns[static_cast<size_t>(column)].Type));
}

bool TORQAOTable::FindKeyCondition(int& column, TORQVariant& value) {
  for (auto& f : filters_) {
    TORQExprNode* root = f->Root();
    std::vector<TORQExprNode*> factors;
    // A top-level AND is split into its direct operands; any other root is a single factor.
    if (dynamic_cast<TORQExprNodeBoolean*>(root) && root->Op == opAnd) {
      for (auto& o : root->Operands) factors.push_back(o.get());
    } else {
      factors.push_back(root);
    }
    for (TORQExprNode* factor : factors) {
      auto* cmp = dynamic_cast<TORQExprNodeComparison*>(factor);
      TORQExprNodeField* field = nullptr;
      TORQExprNodeConst* constant = nullptr;
      bool columnOnLeft = false;
      // The first factor that is an exact, case-sensitive column = non-null constant on a bound,
      // look-up-capable column wins; the factor stays among the filters, and Passes checks it
      // again.
      if (!cmp || cmp->Op != opEqual || cmp->Partial || cmp->CaseInsensitive ||
          !cmp->ColumnAgainstConstant(field, constant, columnOnLeft) || constant->Value.IsNull() ||
          !field->IsBound() || !CanLookUp(field->ColumnIndex()))
        continue;
      column = field->ColumnIndex();
      value = constant->Value;
      return true;
    }
  }
  return false;
}

void TORQAOTable::Produce(std::vector<TORQAORow>& out) {
  int column = -1;
  TORQVariant value;
  if (FindKeyCondition(column, value)) {
    LookUp(column, value, out);
    return;
  }
  // A previous look-up left the cursor on an index; it goes back to natural order before scanning.
  if (lookUpFollowed_ != kFollowsNothing) {
    cursor_->SetIndexByName("");
    lookUpFollowed_ = kFollowsNothing;
    lookUpName_.clear();
  }
  cursor_->SetToBegin();
  while (cursor_->GetRecord(buffer_.data(), nmNext) == nrOk) {
    ReadBuffer();
    if (Passes()) TakeRow(out.emplace_back());
  }
}

void TORQAOTable::LookUp(int column, const TORQVariant& value, std::vector<TORQAORow>& out) {
  // column = NULL matches no row.
  if (value.IsNull()) return;
  const TORQIndexDef* index = IndexStartingWith(column);
  const std::string& name = index ? index->Name : row_.Columns[static_cast<size_t>(column)].Name;
  // Checked on every look-up: an index made since the last one is used.
  if (lookUpFollowed_ != (index ? kFollowsIndex : kFollowsColumn) || lookUpName_ != name) {
    if (index) cursor_->SetIndexByName(name);
    else cursor_->SetIndexByFields(name);
    lookUpFollowed_ = index ? kFollowsIndex : kFollowsColumn;
    lookUpName_ = name;
  }
  const bool caseInsensitive = index && index->Columns[0].CaseInsensitive;
  // Rows come in the order a scan gives them (by position), as without the index.
  lookUpKey_.resize(1);
  lookUpKey_[0] = value;
  found_.clear();
  struct Scan {
    TORQAOTable& table;
    size_t column;
    const TORQVariant& value;
    bool caseInsensitive;
  } scan{*this, static_cast<size_t>(column), value, caseInsensitive};
  // One pointer captured: the callback is held without an allocation.
  cursor_->ScanFromKey(lookUpKey_, buffer_.data(), [s = &scan] {
    TORQAOTable& t = s->table;
    t.ReadBuffer();
    const TORQVariant& key = t.row_.Values[s->column];
    // Returning false ends the scan: an index keeps equal keys together, so the first null or
    // different key lies past the run.
    if (key.IsNull() || key.Compare(s->value, false, false, s->caseInsensitive) != crEqual) return false;
    if (t.Passes())
      t.TakeRow(t.found_.emplace_back(TORQCursor::PositionOf(t.buffer_.data() + t.cursor_->BookmarkOffset()), TORQAORow())
                    .second);
    return true;
  }, true);
  // Sorting by position restores scan order; for example, matches at positions 7, 3, 5 come out as
  // 3, 5, 7.
  if (found_.size() > 1)
    std::stable_sort(found_.begin(), found_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& f : found_) out.push_back(std::move(f.second));
  found_.clear();
}

}  // namespace duz
