/*
 * Combines the row sets of UNION, INTERSECT and EXCEPT, and sorts a row set by an ORDER BY.
 * TORQAOExpressionPlan mirrors the query tree: a leaf runs a SELECT block plan with that block's
 * own ORDER BY, and an inner node runs its left child, then its right child, and passes both
 * results to CombineRowSets. CombineRowSets matches columns, unifies their types, sorts both
 * inputs over all columns and merges them in one pass. SortRowSet applies the final ORDER BY by
 * name or position.
 */
#include "sqlengine/exec/query/set_operation.h"

#include <algorithm>

#include "platform/text.h"
#include "sqlengine/exec/query/order_by_number.h"
#include "sqlengine/exec/query/query_errors.h"
#include "sqlengine/exec/query/select_block.h"
#include "sqlengine/exec/statements/sql_select.h"
#include "sqlengine/orq_raise.h"
#include "sqlengine/sql/expr/expr_node.h"

namespace duz {

namespace {

// Compares one column of two rows; -1, 0 or 1. NULLs order first and equal
// each other, so duplicate NULL rows collapse like any other.
int CompareCells(const TORQVariant& a, const TORQVariant& b, const std::string& leftName, const std::string& rightName) {
  int r = crEqual;
  // A comparison that fails is raised again with the field names attached.
  try {
    r = a.Compare(b);
  } catch (const EORQException& e) {
    RaiseORQFmt(kErrCompareValues, "Cannot compare values for fields: %s, %s. Error: %s", leftName.c_str(),
                rightName.c_str(), e.what());
  }
  return r == crLess ? -1 : r == crGreater ? 1 : 0;
}

int CompareRows(const TORQAORow& a, const TORQAORow& b, const std::vector<TORQAOResultColumn>& columns) {
  for (size_t c = 0; c < columns.size(); ++c) {
    const int r = CompareCells(a[c], b[c], columns[c].Name, columns[c].Name);
    if (r != 0) return r;
  }
  return 0;
}

// Returns the first column whose name matches under SameText, or -1.
int ColumnNamed(const std::vector<TORQAOResultColumn>& columns, const std::string& name) {
  for (size_t i = 0; i < columns.size(); ++i)
    if (SameText(columns[i].Name, name)) return static_cast<int>(i);
  return -1;
}

// Keeps the given columns of every row, in the given order.
void Project(TORQAORowSet& rows, const std::vector<int>& keep) {
  std::vector<TORQAOResultColumn> columns;
  for (int k : keep) columns.push_back(rows.Columns[static_cast<size_t>(k)]);
  // Each row is rebuilt in place from the values moved out of it.
  for (TORQAORow& row : rows.Rows) {
    TORQAORow projected;
    projected.reserve(keep.size());
    for (int k : keep) projected.push_back(std::move(row[static_cast<size_t>(k)]));
    row = std::move(projected);
  }
  rows.Columns = std::move(columns);
}

// CORRESPONDING BY (...) takes the listed columns in list order; plain
// CORRESPONDING the left input's columns that the right one has too.
void MatchCorresponding(const TORQQueryExprNode& node, TORQAORowSet& left, TORQAORowSet& right) {
  std::vector<int> inLeft, inRight;
  // An explicit list raises when either side lacks a name. Plain CORRESPONDING skips left columns
  // the right side lacks: left (a,b,c) and right (c,a) give inLeft [0,2] and inRight [1,0].
  if (!node.CorrespondingBy.empty()) {
    for (const std::string& name : node.CorrespondingBy) {
      const int l = ColumnNamed(left.Columns, name), r = ColumnNamed(right.Columns, name);
      if (l < 0 || r < 0) RaiseORQFmt(kErrCorrespondingField, "Cannot find field %s", name.c_str());
      inLeft.push_back(l);
      inRight.push_back(r);
    }
  } else {
    for (size_t l = 0; l < left.Columns.size(); ++l) {
      const int r = ColumnNamed(right.Columns, left.Columns[l].Name);
      if (r < 0) continue;
      inLeft.push_back(static_cast<int>(l));
      inRight.push_back(r);
    }
  }
  // No common column at all is an error.
  if (inLeft.empty()) RaiseORQFmt(kErrEmptyFieldList, "Empty field list, item count = %d", 0);
  Project(left, inLeft);
  Project(right, inRight);
}

// A member typed integer (a constant 0) and one typed double (a SUM) give a
// double column, by the same fold that types arithmetic.
std::vector<TORQAOResultColumn> UnifiedColumns(const TORQAORowSet& left, const TORQAORowSet& right) {
  // The left side's names are kept; the caller has already checked that both sides have the same
  // number of columns.
  std::vector<TORQAOResultColumn> columns = left.Columns;
  for (size_t c = 0; c < columns.size(); ++c) {
    const TORQAOResultColumn& r = right.Columns[c];
    TAdvancedFieldType type = FoldResultType(static_cast<TAdvancedFieldType>(columns[c].Type),
                                             static_cast<TAdvancedFieldType>(r.Type));
    if (type == aftUnknown)
      RaiseORQFmt(kErrCompareValues, "Cannot compare values for fields: %s, %s. Error: %s", columns[c].Name.c_str(),
                  r.Name.c_str(), "Incompatible data types");
    columns[c].Type = type;
    columns[c].Size = std::max(columns[c].Size, r.Size);
  }
  return columns;
}

void SortAll(TORQAORowSet& rows) {
  std::stable_sort(rows.Rows.begin(), rows.Rows.end(),
                   [&rows](const TORQAORow& a, const TORQAORow& b) { return CompareRows(a, b, rows.Columns) < 0; });
}

void RemoveAdjacentDuplicates(TORQAORowSet& rows) {
  auto end = std::unique(rows.Rows.begin(), rows.Rows.end(),
                         [&rows](const TORQAORow& a, const TORQAORow& b) { return CompareRows(a, b, rows.Columns) == 0; });
  rows.Rows.erase(end, rows.Rows.end());
}

}  // namespace

TORQAORowSet CombineRowSets(const TORQQueryExprNode& node, TORQAORowSet left, TORQAORowSet right) {
  if (node.Kind != qekUnion && node.Kind != qekIntersect && node.Kind != qekExcept)
    RaiseORQFmt(kErrUnionType, "Invalid union type = %d", static_cast<int>(node.Kind));
  if (node.Corresponding) MatchCorresponding(node, left, right);
  if (left.Columns.size() != right.Columns.size())
    RaiseORQFmt(kErrListLengths, "Error - different list lengths. L1 = %d, L2 = %d", static_cast<int>(left.Columns.size()),
                static_cast<int>(right.Columns.size()));
  TORQAORowSet out;
  out.Columns = UnifiedColumns(left, right);
  // Both inputs take the unified columns, so the comparisons below use the same names and types.
  left.Columns = out.Columns;
  right.Columns = out.Columns;
  // The merge below relies on both inputs being fully sorted over all columns.
  SortAll(left);
  SortAll(right);
  // Without ALL each input is made distinct first, so that a row occurring
  // twice on the left and once on the right is not kept by EXCEPT.
  if (!node.All) {
    RemoveAdjacentDuplicates(left);
    RemoveAdjacentDuplicates(right);
  }
  size_t i = 0, j = 0;
  const size_t n = left.Rows.size(), m = right.Rows.size();
  while (i < n || j < m) {
    // An exhausted side compares as greater, so the rows left on the other side are taken in
    // order.
    const int c = i == n ? 1 : j == m ? -1 : CompareRows(left.Rows[i], right.Rows[j], out.Columns);
    switch (node.Kind) {
      case qekUnion:
        // UNION example: left [1,2] and right [2,3] give 1, 2 and 3 without ALL, and 1, 2, 2 and 3
        // with ALL.
        if (c > 0) {
          out.Rows.push_back(std::move(right.Rows[j++]));
        } else {
          // Equal rows: ALL keeps both, otherwise the right one is dropped.
          if (c == 0 && !node.All) ++j;
          out.Rows.push_back(std::move(left.Rows[i++]));
        }
        break;
      case qekIntersect:
        // Equal rows pair off one to one, so with ALL a left [x,x] and a right [x] keep one x.
        if (i == n || j == m) return out;
        if (c < 0) ++i;
        else if (c > 0) ++j;
        else {
          out.Rows.push_back(std::move(left.Rows[i++]));
          ++j;
        }
        break;
      default:  // EXCEPT
        // Right rows left over once the left side ends cannot remove anything; with ALL a left
        // [x,x] and a right [x] leave one x.
        if (i == n) return out;
        if (c < 0) out.Rows.push_back(std::move(left.Rows[i++]));
        else if (c > 0) ++j;
        else {
          ++i;
          ++j;
        }
    }
  }
  return out;
}

TORQAOExpressionPlan::TORQAOExpressionPlan(TORQQueryExprNode& node, TORQLocalSession& session) : node_(node) {
  if (node.Kind == qekSelect) {
    // A leaf's block sorts by its own ORDER BY.
    block_ = std::make_unique<TORQAOSelectPlan>(*node.Select, node.Select->OrderBy, session);
    return;
  }
  left_ = std::make_unique<TORQAOExpressionPlan>(*node.Left, session);
  right_ = std::make_unique<TORQAOExpressionPlan>(*node.Right, session);
}

TORQAOExpressionPlan::~TORQAOExpressionPlan() = default;

bool TORQAOExpressionPlan::KeepForReuse() {
  if (block_) return block_->KeepForReuse();
  // If the left side cannot be kept, the right side is not readied at all.
  return left_->KeepForReuse() && right_->KeepForReuse();
}

TORQAORowSet TORQAOExpressionPlan::Run() {
  if (block_) return block_->Run();
  // The left side always runs before the right.
  TORQAORowSet left = left_->Run();
  TORQAORowSet right = right_->Run();
  return CombineRowSets(node_, std::move(left), std::move(right));
}

void SortRowSet(TORQAORowSet& rows, const std::vector<TORQSortSpecification>& orderBy) {
  std::vector<std::pair<size_t, bool>> keys;
  for (const TORQSortSpecification& s : orderBy) {
    int column = -1;
    // Names are matched against the output columns without a qualifier; numbers count over all
    // columns.
    if (IsOrderByNumber(s.Qualifier, s.Column)) {
      column = OrderByColumnIndex(s.Column, rows.Columns.size());
    } else {
      column = ColumnNamed(rows.Columns, s.Column);
      if (column < 0) RaiseORQFmt(kErrOrderByColumn, "Column '%s' from ORDER BY clause not found", s.Column.c_str());
    }
    keys.emplace_back(static_cast<size_t>(column), s.Descending);
  }
  if (keys.empty()) return;
  // The stable sort keeps the incoming order among rows with equal keys; an empty ORDER BY leaves
  // the rows untouched.
  std::stable_sort(rows.Rows.begin(), rows.Rows.end(), [&](const TORQAORow& a, const TORQAORow& b) {
    for (const auto& [column, descending] : keys) {
      const std::string& name = rows.Columns[column].Name;
      const int r = CompareCells(a[column], b[column], name, name);
      if (r != 0) return descending ? r > 0 : r < 0;
    }
    return false;
  });
}

}  // namespace duz
