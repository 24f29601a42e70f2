/*
 * Executes one SELECT block. TORQAOBlock is built once: it opens the FROM tree, maps the select
 * list to input columns or bound expressions, resolves ORDER BY to output columns, decides
 * grouping and binds HAVING. Each Execute reads the input and then either counts it, projects each
 * row, or sorts and groups the rows; after that it sorts, trims hidden columns, removes duplicates
 * and cuts the TOP window. TORQAOSelectPlan wraps a block and installs a nested-query runner scope
 * both around building and around each run. During a run it also holds the refresh of every base
 * table under the block.
 */
#include "sqlengine/exec/query/select_block.h"

#include <algorithm>

#include "platform/text.h"
#include "sqlengine/exec/query/ao_from.h"
#include "sqlengine/exec/query/ao_table.h"
#include "sqlengine/exec/query/nested_queries.h"
#include "sqlengine/exec/query/order_by_number.h"
#include "sqlengine/exec/query/query_errors.h"
#include "sqlengine/exec/query/query_result.h"
#include "sqlengine/exec/query/query_row_buffer.h"
#include "sqlengine/exec/query/result_column_names.h"
#include "sqlengine/exec/statements/sql_select.h"
#include "sqlengine/orq_raise.h"
#include "sqlengine/sql/expr/expr_node_aggregated.h"
#include "sqlengine/sql/expr/expr_node_field.h"
#include "sqlengine/storage/records/field_type_catalogue.h"

namespace duz {

namespace {

// An empty qualifier matches any column; otherwise it must equal the column's alias or table name
// under SameText.
bool Qualifies(const TORQColumnInfo& column, const std::string& qualifier) {
  return qualifier.empty() || SameText(qualifier, column.Alias) || SameText(qualifier, column.TableName);
}

// One output column of a block: a column of the input or an expression.
struct TORQAOColumn {
  std::string Name;  // result name
  // An expression column has Input -1 and a non-null Expression; a hidden group column added for
  // ORDER BY has an Input and no expression.
  int Input = -1;    // input column index, -1 for an expression
  TORQExpression* Expression = nullptr;
};

class TORQAOBlock {
 public:
  TORQAOBlock(TORQSQLSelect& select, std::vector<TORQSortSpecification>& orderBy, TORQLocalSession& session)
      : select_(select), orderBy_(orderBy), session_(session) {}

  // The FROM tree with its open tables, the columns, order and grouping.
  void Build() {
    // The order of these steps matters: columns need the input layout from OpenInput;
    // ResolveOrderBy may append hidden columns, which ResolveGroupBy then checks; BindHaving
    // relies on grouped_ and groupColumns_ from ResolveGroupBy.
    OpenInput();
    BuildColumns();
    ResolveOrderBy();
    for (TORQAOColumn& c : columns_)
      if (c.Expression) c.Expression->Bind(row_);
    ResolveGroupBy();
    BindHaving();
  }

  TORQAOSource& Input() { return *input_; }

  // Reads the tables as they are now; may run again after a build.
  TORQAORowSet Execute() {
    // Both buffers are emptied so that a kept plan starts each run from nothing.
    rows_.clear();
    inputRows_.clear();
    if (CountsOnly()) {
      CountRows();
    } else {
      ReadRows();
      if (grouped_) Group();
    }
    if (!sort_.empty()) Sort();
    // Hidden columns are dropped only after Sort, because they serve as sort keys, and before
    // DISTINCT, so they cannot keep otherwise equal rows apart.
    DropHiddenColumns();
    if (select_.Distinct) RemoveDuplicates();
    return Materialise();
  }

 private:
  // The FROM tree with WHERE pushed in; its rows are the block's input.
  void OpenInput() {
    // The block must have at least one FROM reference; the first table's name and alias are kept
    // only for error messages.
    const TORQTableReference& first = *select_.From[0];
    if (first.Kind == trkTable) {
      tableName_ = first.Table.TableName;
      tableAlias_ = first.Table.Alias;
    }
    // The builder runs derived tables through RunNestedQuery with this block's session.
    TORQAOFromBuilder builder(session_, [this](TORQSQLUnion& q, std::vector<TORQColumnInfo>& c, std::vector<TORQAORow>& r) {
      RunNestedQuery(q, session_, c, r);
    });
    input_ = builder.Build(select_);
    // row_ takes the input's column layout once; its values are replaced row by row during
    // execution.
    row_.Columns = input_->Row().Columns;
    row_.Values.resize(row_.Columns.size());
  }

  [[noreturn]] void RaiseQualifier(const std::string& qualifier) const {
    RaiseORQFmt(kErrInvalidQualifier, "Invalid table name in reference. Table name = %s, table alias = %s, tname = %s",
                tableName_.c_str(), tableAlias_.c_str(), qualifier.c_str());
  }

  // An empty qualifier is never known; callers test for emptiness before asking.
  bool KnownQualifier(const std::string& qualifier) const {
    for (const TORQColumnInfo& c : row_.Columns)
      if (!qualifier.empty() && Qualifies(c, qualifier)) return true;
    return false;
  }

  int InputColumn(const std::string& qualifier, const std::string& name) const {
    // The qualifier is checked first, so an unknown table name raises the qualifier error rather
    // than field-not-found.
    if (!qualifier.empty() && !KnownQualifier(qualifier)) RaiseQualifier(qualifier);
    const int index = ResolveColumn(row_, qualifier, name);
    if (index >= 0) return index;
    RaiseORQFmt(kErrQueryFieldNotFound, "Cannot find field %s in table %s", name.c_str(), tableName_.c_str());
  }

  void AddInputColumn(int input, std::vector<std::string>& names, const std::string& name) {
    TORQAOColumn c;
    c.Input = input;
    columns_.push_back(c);
    const TORQColumnInfo& info = row_.Columns[static_cast<size_t>(input)];
    // The result name is left empty here and set after NameResultColumns has made all names
    // unique.
    fields_.push_back({"", PlainIntegerType(info.Type), info.Size});
    names.push_back(name.empty() ? info.Name : name);
  }

  // T.* takes the columns of T; * every column but the second copy of a
  // column a join merged with its twin.
  void AddAllColumns(const std::string& qualifier, std::vector<std::string>& names) {
    if (!qualifier.empty() && !KnownQualifier(qualifier)) RaiseQualifier(qualifier);
    for (size_t i = 0; i < row_.Columns.size(); ++i) {
      const TORQColumnInfo& info = row_.Columns[i];
      // An unqualified * skips columns marked QualifiedOnly, while T.* takes every column whose
      // alias or table name matches T.
      if (qualifier.empty() ? !info.QualifiedOnly : Qualifies(info, qualifier))
        AddInputColumn(static_cast<int>(i), names, "");
    }
  }

  void BuildColumns() {
    std::vector<std::string> names;
    for (TORQSelectListItem& item : select_.Items) {
      if (item.AllFields) {
        AddAllColumns(item.Qualifier, names);
      } else if (!item.IsExpression) {
        AddInputColumn(InputColumn(item.Qualifier, item.FieldName), names, item.Pseudonym);
      } else {
        TORQAOColumn c;
        c.Expression = item.Expression.get();
        c.Expression->Bind(row_);
        columns_.push_back(c);
        names.push_back(item.Pseudonym);
        int32_t size = c.Expression->ResultSize();
        const uint8_t type = PlainIntegerType(c.Expression->ResultType());
        // String and byte results with no positive size get 255 so that the result field has a
        // length.
        if ((type == aftString || type == aftWideString || type == aftBytes || type == aftVarBytes) && size <= 0)
          size = 255;
        fields_.push_back({"", type, size});
      }
    }
    // A SELECT-all flag with an empty item list is taken as a bare *.
    if (select_.SelectAll && select_.Items.empty()) AddAllColumns("", names);
    // No hidden columns exist yet, so names, columns_ and fields_ line up index by index.
    NameResultColumns(names);
    for (size_t i = 0; i < names.size(); ++i) {
      columns_[i].Name = names[i];
      fields_[i].Name = names[i];
    }
  }

  void ResolveOrderBy() {
    for (const TORQSortSpecification& s : orderBy_) {
      int column = -1;
      if (IsOrderByNumber(s.Qualifier, s.Column)) {
        // A numeric ORDER BY counts over the visible columns only.
        column = OrderByColumnIndex(s.Column, fields_.size());
      } else {
        for (size_t i = 0; i < columns_.size() && column < 0; ++i) {
          const TORQAOColumn& c = columns_[i];
          // The first matching column wins: an unqualified spec matches the output name, and an
          // input column also matches by its input name and qualifier, so in SELECT a AS x ...
          // ORDER BY a, column x is found.
          if (s.Qualifier.empty() && SameText(c.Name, s.Column)) {
            column = static_cast<int>(i);
          } else if (c.Input >= 0) {
            const TORQColumnInfo& info = row_.Columns[static_cast<size_t>(c.Input)];
            if (SameText(info.Name, s.Column) && Qualifies(info, s.Qualifier)) column = static_cast<int>(i);
          }
        }
        if (column < 0) column = HiddenGroupColumn(s);
        if (column < 0) RaiseORQFmt(kErrOrderByColumn, "Column '%s' from ORDER BY clause not found", s.Column.c_str());
      }
      sort_.push_back({column, s.Descending});
    }
  }

  // A group column the select list leaves out may still order the groups:
  // it is carried as a hidden column, dropped once the rows are sorted.
  int HiddenGroupColumn(const TORQSortSpecification& s) {
    int input = -1;
    // The column must resolve to exactly one input column and be one of the GROUP BY columns; only
    // columns_ grows, so afterwards columns_.size() exceeds fields_.size().
    if (select_.GroupBy.empty() || FindColumn(row_, s.Qualifier, s.Column, input) != TColumnLookup::Found) return -1;
    for (const TORQSortSpecification& g : select_.GroupBy) {
      int group = -1;
      if (FindColumn(row_, g.Qualifier, g.Column, group) != TColumnLookup::Found || group != input) continue;
      TORQAOColumn c;
      c.Input = input;
      c.Name = s.Column;
      columns_.push_back(c);
      return static_cast<int>(columns_.size() - 1);
    }
    return -1;
  }

  // The columns stay: a kept plan computes them again on its next run.
  void DropHiddenColumns() {
    // Hidden columns are always appended after the visible ones, so trimming each row to
    // fields_.size() removes exactly those.
    if (columns_.size() == fields_.size()) return;
    for (std::vector<TORQVariant>& row : rows_) row.resize(fields_.size());
  }

  // A block is grouped by its GROUP BY list, or as a whole when an item is an aggregate.
  void ResolveGroupBy() {
    // An aggregate item makes the whole input one group even without GROUP BY.
    grouped_ = !select_.GroupBy.empty();
    for (const TORQAOColumn& c : columns_)
      if (c.Expression && c.Expression->IsAggregate()) grouped_ = true;
    if (!grouped_) return;
    for (size_t i = 0; i < select_.GroupBy.size(); ++i) {
      const TORQSortSpecification& g = select_.GroupBy[i];
      const int input = ResolveColumn(row_, g.Qualifier, g.Column);
      if (input < 0)
        RaiseORQFmt(kErrGroupByField, "Invalid field for 'GROUP BY.' Table name = '%s', FieldName = '%s', i = %d, FieldExists = %d",
                    tableName_.c_str(), g.Column.c_str(), static_cast<int>(i), 0);
      groupColumns_.push_back(input);
    }
    for (size_t i = 0; i < columns_.size(); ++i) {
      const TORQAOColumn& c = columns_[i];
      // Every plain input column must be a group column; hidden group columns pass because they
      // were chosen from the GROUP BY list.
      if (c.Input < 0 || std::find(groupColumns_.begin(), groupColumns_.end(), c.Input) != groupColumns_.end()) continue;
      const TORQColumnInfo& info = row_.Columns[static_cast<size_t>(c.Input)];
      RaiseORQFmt(kErrNotGrouped,
                  "Field is not included in GROUP BY list. Table name = '%s', Field name = '%s', FieldNo = %d, Found field name = '%s'",
                  info.TableName.c_str(), info.Name.c_str(), static_cast<int>(i), c.Name.c_str());
    }
    // An expression item sees a group through its group columns and
    // aggregates only; any other column would take the run's last value.
    for (const TORQAOColumn& c : columns_)
      if (c.Expression && !ReadsGroupColumnsOnly(*c.Expression->Root()))
        RaiseORQFmt(kErrGroupByExpression,
                    "Expression (Name=\"%s\", DisplayName=\"%s\") cannot be used with GROUP BY. Possibly expression is "
                    "not aggregate, but it uses fields not included into group fields",
                    c.Name.c_str(), c.Name.c_str());
  }

  // Runs of equal group values (in group-column order) give one row each;
  // without GROUP BY the whole input is one group, also when it is empty.
  void Group() {
    // The stable sort puts equal group values next to each other, so groups are found below by one
    // scan for runs.
    if (inputRows_.size() > 1 && !groupColumns_.empty())
      std::stable_sort(inputRows_.begin(), inputRows_.end(), [this](const auto& a, const auto& b) {
        for (int g : groupColumns_) {
          const int r = CompareRows(a, b, static_cast<size_t>(g));
          if (r != 0) return r < 0;
        }
        return false;
      });
    auto sameGroup = [this](const auto& a, const auto& b) {
      for (int g : groupColumns_)
        if (CompareRows(a, b, static_cast<size_t>(g)) != 0) return false;
      return true;
    };
    // An empty input without GROUP BY still gives one row of aggregates over nothing, with the row
    // buffer cleared to values of each column's type; with GROUP BY an empty input gives no rows.
    if (inputRows_.empty() && groupColumns_.empty()) {
      for (TORQVariant& v : row_.Values) v.Clear(v.Type());
      ResetAggregates();
      if (PassesHaving()) rows_.push_back(OutputRow());
      return;
    }
    for (size_t start = 0; start < inputRows_.size();) {
      ResetAggregates();
      size_t end = start + 1;
      while (end < inputRows_.size() && sameGroup(inputRows_[start], inputRows_[end])) ++end;
      // Each row of the run is read once more, through the row buffer: it
      // is swapped in rather than copied.
      for (size_t i = start; i < end; ++i) {
        // After the run, row_ holds its last row, and OutputRow reads the group columns from it,
        // which are equal across the run; the swapped-out values left in inputRows_ are not read
        // again before the next run clears them.
        std::swap(row_.Values, inputRows_[i]);
        for (TORQAOColumn& c : columns_)
          if (c.Expression) c.Expression->Accumulate();
        if (select_.Having) select_.Having->Accumulate();
      }
      if (PassesHaving()) rows_.push_back(OutputRow());
      start = end;
    }
  }

  // Only COUNT(*) items over the whole input: its row count answers them.
  bool CountsOnly() const {
    // Only an ungrouped aggregate block without HAVING whose every item is COUNT(*) qualifies.
    if (!grouped_ || !groupColumns_.empty() || select_.Having) return false;
    for (const TORQAOColumn& c : columns_)
      if (!c.Expression || !c.Expression->IsCountAll()) return false;
    return true;
  }

  // A base table without conditions knows its row count; other inputs
  // produce their rows, which are counted, not bound or accumulated.
  void CountRows() {
    int64_t count = 0;
    auto* table = dynamic_cast<TORQAOTable*>(input_.get());
    // The row count is taken directly only when the input is a single base table with no filters.
    if (table && !table->HasFilters()) {
      count = table->RecordCount();
    } else {
      std::vector<TORQAORow> input;
      input_->Produce(input);
      count = static_cast<int64_t>(input.size());
    }
    ResetAggregates();
    // CountsOnly has ensured that every column is a COUNT(*) expression, so each root is an
    // aggregated node that can take the count.
    for (TORQAOColumn& c : columns_) static_cast<TORQExprNodeAggregated*>(c.Expression->Root())->TakeRowCount(count);
    rows_.push_back(OutputRow());
  }

  void ResetAggregates() {
    for (TORQAOColumn& c : columns_)
      if (c.Expression) c.Expression->ResetAggregates();
    if (select_.Having) select_.Having->ResetAggregates();
  }

  // HAVING is taken by the grouping, which sees a group through its group
  // columns and aggregates only; any other column makes it inapplicable.
  void BindHaving() {
    if (!select_.Having) return;
    select_.Having->Bind(row_);
    if (!grouped_ || !ReadsGroupColumnsOnly(*select_.Having->Root()))
      RaiseORQ(kErrHavingNotApplicable, "'Having' condition is not applicable");
  }

  bool ReadsGroupColumnsOnly(TORQExprNode& node) const {
    // An aggregate is accepted as a whole without looking inside it; a field must be a group
    // column; any other node passes only if all its operands do, so a constant passes.
    if (dynamic_cast<TORQExprNodeAggregated*>(&node)) return true;
    if (auto* field = dynamic_cast<TORQExprNodeField*>(&node))
      return std::find(groupColumns_.begin(), groupColumns_.end(), field->ColumnIndex()) != groupColumns_.end();
    for (const TORQExprNodePtr& operand : node.Operands)
      if (!ReadsGroupColumnsOnly(*operand)) return false;
    return true;
  }

  // The group's row passes HAVING when the condition is true (not null).
  bool PassesHaving() {
    if (!select_.Having) return true;
    const TORQVariant& pass = select_.Having->Evaluate();
    // A null condition counts as false.
    return !pass.IsNull() && pass.AsBoolean();
  }

  std::vector<TORQVariant> OutputRow() {
    std::vector<TORQVariant> out;
    out.reserve(columns_.size());
    for (TORQAOColumn& c : columns_)
      out.push_back(c.Expression ? c.Expression->Evaluate() : row_.Values[static_cast<size_t>(c.Input)]);
    return out;
  }

  void ReadRows() {
    std::vector<TORQAORow> input;
    input_->Produce(input);
    // A grouped block keeps the raw rows for Group; otherwise each row is moved into the buffer
    // and projected at once.
    if (grouped_) {
      inputRows_ = std::move(input);
      return;
    }
    rows_.reserve(input.size());
    for (TORQAORow& r : input) {
      row_.Values = std::move(r);
      rows_.push_back(OutputRow());
    }
  }

  int CompareRows(const std::vector<TORQVariant>& a, const std::vector<TORQVariant>& b, size_t column) const {
    const int r = a[column].Compare(b[column]);
    // Any Compare result other than less or greater counts as equal.
    return r == crLess ? -1 : r == crGreater ? 1 : 0;
  }

  void Sort() {
    // The stable sort keeps the input order among ties, and descending reverses the comparison per
    // key only.
    std::stable_sort(rows_.begin(), rows_.end(), [this](const auto& a, const auto& b) {
      for (const auto& [column, descending] : sort_) {
        const int r = CompareRows(a, b, static_cast<size_t>(column));
        if (r != 0) return descending ? r > 0 : r < 0;
      }
      return false;
    });
  }

  // Keeps the first of equal rows in the current order (NULLs equal each other).
  void RemoveDuplicates() {
    // The sort works on indices, with ties broken by index, so the first occurrence leads each run
    // of equal rows; for example, rows [b,a,b] give the order [1,0,2], the row at index 2 is
    // dropped, and [b,a] remains.
    std::vector<size_t> order(rows_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    auto less = [this](size_t x, size_t y) {
      for (size_t c = 0; c < fields_.size(); ++c) {
        const int r = CompareRows(rows_[x], rows_[y], c);
        if (r != 0) return r < 0;
      }
      return x < y;
    };
    std::sort(order.begin(), order.end(), less);
    std::vector<bool> keep(rows_.size(), true);
    for (size_t i = 1; i < order.size(); ++i) {
      bool same = true;
      for (size_t c = 0; c < fields_.size() && same; ++c) same = CompareRows(rows_[order[i - 1]], rows_[order[i]], c) == 0;
      if (same) keep[order[i]] = false;
    }
    std::vector<std::vector<TORQVariant>> kept;
    for (size_t i = 0; i < rows_.size(); ++i)
      if (keep[i]) kept.push_back(std::move(rows_[i]));
    rows_ = std::move(kept);
  }

  TORQAORowSet Materialise() {
    TORQAORowSet result;
    result.Columns = fields_;
    // TopStart counts from 1, and a value of 0 or less means the first row; a negative TopCount
    // means no limit. For example, TopStart 3 and TopCount 2 take the rows at indices 2 and 3.
    const int64_t first = select_.TopStart > 0 ? select_.TopStart : 1;
    const int64_t count = select_.TopCount >= 0 ? select_.TopCount : static_cast<int64_t>(rows_.size());
    for (int64_t i = first - 1, n = 0; i < static_cast<int64_t>(rows_.size()) && n < count; ++i, ++n)
      result.Rows.push_back(std::move(rows_[static_cast<size_t>(i)]));
    return result;
  }

  TORQSQLSelect& select_;
  std::vector<TORQSortSpecification>& orderBy_;
  TORQLocalSession& session_;
  std::string tableName_, tableAlias_;  // the first table of FROM, for messages
  std::unique_ptr<TORQAOSource> input_;
  TORQAORowBuffer row_;
  std::vector<TORQAOColumn> columns_;
  std::vector<TORQAOResultColumn> fields_;
  // Pairs of output column index and descending flag, in ORDER BY order.
  std::vector<std::pair<int, bool>> sort_;
  std::vector<std::vector<TORQVariant>> rows_;
  bool grouped_ = false;
  std::vector<int> groupColumns_;                     // input columns
  std::vector<std::vector<TORQVariant>> inputRows_;  // of a grouped block
};

// Collects every base table in the source tree, depth first.
void CollectTables(TORQAOSource& node, std::vector<TORQAOTable*>& tables) {
  if (auto* table = dynamic_cast<TORQAOTable*>(&node)) tables.push_back(table);
  for (TORQAOSource* input : node.Inputs()) CollectTables(*input, tables);
}

// Holds the counters of the base tables for one run.
class TORQAORunHold {
 public:
  // tables_ refers to the plan's own vector, which outlives the hold; refresh is released on
  // return or on an exception.
  explicit TORQAORunHold(const std::vector<TORQAOTable*>& tables) : tables_(tables) {
    for (TORQAOTable* t : tables_) t->HoldRefresh(true);
  }
  ~TORQAORunHold() {
    for (TORQAOTable* t : tables_) t->HoldRefresh(false);
  }
  TORQAORunHold(const TORQAORunHold&) = delete;
  TORQAORunHold& operator=(const TORQAORunHold&) = delete;

 private:
  const std::vector<TORQAOTable*>& tables_;
};

}  // namespace

class TORQAOSelectPlan::Block : public TORQAOBlock {
 public:
  using TORQAOBlock::TORQAOBlock;
};

TORQAOSelectPlan::TORQAOSelectPlan(TORQSQLSelect& select, std::vector<TORQSortSpecification>& orderBy,
                                   TORQLocalSession& session)
    : select_(select), session_(session), block_(std::make_unique<Block>(select, orderBy, session)) {
  TORQAONestedQueries nested(session_);
  // Nested queries met while the block is built run through this scope's runner.
  TORQNestedRunnerScope scope(select_.SubqueryHost(), nested);
  block_->Build();
  // The tables are collected only after Build has created the FROM tree.
  CollectTables(block_->Input(), tables_);
}

TORQAOSelectPlan::~TORQAOSelectPlan() = default;

bool TORQAOSelectPlan::KeepForReuse() {
  // The check stops at the first table that cannot be reread; tables before it have already had
  // temporary indexes allowed.
  for (TORQAOTable* t : tables_) {
    if (!t->Rereadable()) return false;
    t->AllowTemporaryIndexes();
  }
  return true;
}

TORQAORowSet TORQAOSelectPlan::Run() {
  TORQAONestedQueries nested(session_);
  TORQNestedRunnerScope scope(select_.SubqueryHost(), nested);
  // The refresh of the base tables is held for the whole execution of the block.
  TORQAORunHold hold(tables_);
  return block_->Execute();
}

TORQAORowSet ExecuteSelectBlock(TORQSQLSelect& select, std::vector<TORQSortSpecification>& orderBy,
                                TORQLocalSession& session) {
  return TORQAOSelectPlan(select, orderBy, session).Run();
}

}  // namespace duz
