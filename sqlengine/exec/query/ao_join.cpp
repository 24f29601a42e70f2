/*
 * Executes a two-input join whose output row is the left columns followed by the right ones.
 * Produce picks a strategy: nested loops when no equi-join pairs were added, index lookups into a
 * base-table side when TryLookUps finds one suitable, otherwise a merge of both inputs sorted on
 * their key columns. Every strategy hands pairs to Emit, which either builds the shared row_ to
 * test pushed filters or assembles the output row directly, moving a side's values when the caller
 * marks it as seen for the last time. Matches consults the residual ON condition, and per-row met
 * flags decide which rows of preserved sides are padded with NULLs.
 */
#include "sqlengine/exec/query/ao_join.h"

#include <algorithm>

#include "sqlengine/exec/query/ao_table.h"
#include "sqlengine/exec/query/query_errors.h"
#include "sqlengine/orq_exception.h"
#include "sqlengine/orq_raise.h"
#include "sqlengine/storage/records/field_type_catalogue.h"

namespace duz {

namespace {

// Looking rows up pays when the probing input has far fewer rows than the table.
constexpr int64_t kLookUpRatio = 4;

}  // namespace

TORQAOJoin::TORQAOJoin(std::unique_ptr<TORQAOSource> left, std::unique_ptr<TORQAOSource> right, TORQJoinType type)
    : left_(std::move(left)), right_(std::move(right)), type_(type) {
  // Right column c sits at leftWidth_ + c in row_; MergeColumn, CompareKeys and Emit rely on this
  // layout.
  row_.Columns = left_->Row().Columns;
  leftWidth_ = static_cast<int>(row_.Columns.size());
  for (const TORQColumnInfo& c : right_->Row().Columns) row_.Columns.push_back(c);
  row_.Values.resize(row_.Columns.size());
}

void TORQAOJoin::AddPairs(const std::vector<int>& leftColumns, const std::vector<int>& rightColumns) {
  if (leftColumns.size() != rightColumns.size())
    RaiseORQFmt(kErrListLengths, "Error - different list lengths. L1 = %d, L2 = %d", static_cast<int>(leftColumns.size()),
                static_cast<int>(rightColumns.size()));
  // Pairs accumulate over several calls; leftColumns_[i] and rightColumns_[i] stay a pair because
  // both lists always grow together.
  leftColumns_.insert(leftColumns_.end(), leftColumns.begin(), leftColumns.end());
  rightColumns_.insert(rightColumns_.end(), rightColumns.begin(), rightColumns.end());
}

void TORQAOJoin::MergeColumn(int rightColumn) {
  row_.Columns[static_cast<size_t>(leftWidth_ + rightColumn)].QualifiedOnly = true;
}

void TORQAOJoin::SetResidual(std::unique_ptr<TORQExpression> condition) {
  residual_ = std::move(condition);
  // Bound to row_ at once, because Combine writes each candidate pair into row_ before the
  // residual is evaluated.
  residual_->Bind(row_);
}

std::vector<TORQAOSource*> TORQAOJoin::PushTargets() {
  std::vector<TORQAOSource*> targets;
  // The left input takes conditions unless it is NULL-supplying (right and full joins), the right
  // unless the join is left or full; a full join takes none.
  if (type_ != jtRight && type_ != jtFull) targets.push_back(left_.get());
  if (type_ != jtLeft && type_ != jtFull) targets.push_back(right_.get());
  return targets;
}

bool TORQAOJoin::Keyless(const TORQAORow& row, const std::vector<int>& columns) const {
  // A NULL in any join column makes the row keyless: it matches nothing and is at most padded.
  for (int c : columns)
    if (row[static_cast<size_t>(c)].IsNull()) return true;
  return false;
}

int TORQAOJoin::CompareKeys(const TORQAORow& a, const std::vector<int>& ca, const TORQAORow& b,
                            const std::vector<int>& cb) const {
  // Keys compare pair by pair; the first unequal pair decides, giving -1 or 1, and 0 means all
  // pairs are equal.
  for (size_t i = 0; i < ca.size(); ++i) {
    int r = crEqual;
    try {
      r = a[static_cast<size_t>(ca[i])].Compare(b[static_cast<size_t>(cb[i])]);
    } catch (const EORQException& e) {
      // The lists are told apart by address to find each column's place in row_ for the message;
      // columns of the right list are offset by leftWidth_.
      const bool leftFirst = &ca == &leftColumns_;
      const std::string& n1 = row_.Columns[static_cast<size_t>(ca[i] + (leftFirst ? 0 : leftWidth_))].Name;
      const std::string& n2 = row_.Columns[static_cast<size_t>(cb[i] + (&cb == &rightColumns_ ? leftWidth_ : 0))].Name;
      RaiseORQFmt(kErrCompareValues, "Cannot compare values for fields: %s, %s. Error: %s", n1.c_str(), n2.c_str(),
                  e.what());
    }
    if (r != crEqual) return r == crLess ? -1 : 1;
  }
  return 0;
}

void TORQAOJoin::SortByKeys(Rows& rows, const std::vector<int>& columns) const {
  if (rows.size() < 2) return;  // a stable sort would still take a buffer
  // A stable sort keeps input order among equal keys, and that order carries into the output
  // within each run.
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const TORQAORow& a, const TORQAORow& b) { return CompareKeys(a, columns, b, columns) < 0; });
}

bool TORQAOJoin::Combine(const TORQAORow* l, const TORQAORow* r, bool residual) {
  const size_t lw = static_cast<size_t>(leftWidth_);
  for (size_t i = 0; i < lw; ++i) {
    // A missing side is cleared to NULL, each value keeping its current type.
    if (l) row_.Values[i] = (*l)[i];
    else row_.Values[i].Clear(row_.Values[i].Type());
  }
  for (size_t i = lw; i < row_.Values.size(); ++i) {
    if (r) row_.Values[i] = (*r)[i - lw];
    else row_.Values[i].Clear(row_.Values[i].Type());
  }
  // With residual set only the residual ON condition is tested (true without one); otherwise the
  // filters pushed onto this join decide.
  if (residual) return !residual_ || ConditionHolds(residual_->Evaluate());
  return Passes();
}

// Without a residual every pair matches, and row_ is not even built.
bool TORQAOJoin::Matches(const TORQAORow* l, const TORQAORow* r) { return !residual_ || Combine(l, r, true); }

void TORQAOJoin::Emit(TORQAORow* l, TORQAORow* r, Rows& out, bool takeLeft, bool takeRight) {
  // Pushed filters can only be tested on row_, so Combine builds it first; the take flags are
  // ignored on this path.
  if (HasFilters()) {
    if (!Combine(l, r, false)) return;
    // The combined row goes out as it is; the buffer is made again for the next.
    out.push_back(std::move(row_.Values));
    row_.Values.resize(row_.Columns.size());
    return;
  }
  // Nothing to test: the pair goes straight into the output (a missing side
  // as NULLs of its columns' types); a side seen for the last time is moved.
  const size_t lw = static_cast<size_t>(leftWidth_), width = row_.Columns.size();
  auto pad = [this](TORQAORow& row, size_t from, size_t to) {
    // Padding values take the base type of each column's declared type.
    for (size_t i = from; i < to; ++i) row.emplace_back().Clear(AdvancedToBaseType(row_.Columns[i].Type));
  };
  TORQAORow row;
  if (l && takeLeft) {
    // Taking the left row's vector saves copying its values; the right values are then appended to
    // it.
    row = std::move(*l);
    row.reserve(width);
  } else {
    row.reserve(width);
    if (l) row.insert(row.end(), l->begin(), l->end());
    else pad(row, 0, lw);
  }
  if (!r) pad(row, lw, width);
  else if (takeRight) std::move(r->begin(), r->end(), std::back_inserter(row));
  else row.insert(row.end(), r->begin(), r->end());
  out.push_back(std::move(row));
}

namespace {

// One run of rows with equal join values on each side, and which of them met.
struct TORQAOJoinRun {
  std::vector<const TORQAORow*> Left, Right;
  std::vector<bool> LeftMet, RightMet;
};

}  // namespace

void TORQAOJoin::Produce(Rows& out) {
  Rows left, right;
  // No pairs: every left row meets every right row, subject only to the residual.
  if (leftColumns_.empty()) {
    left_->Produce(left);
    right_->Produce(right);
    NestedLoops(left, right, out);
    return;
  }
  // TryLookUps declines before reading either input, so both are still unread here.
  if (TryLookUps(out)) return;
  left_->Produce(left);
  right_->Produce(right);
  MergeJoin(left, right, out);
}

void TORQAOJoin::NestedLoops(Rows& left, Rows& right, Rows& out) {
  // rightMet records right rows that met any left row; after all left rows, the unmet ones are
  // padded for right and full joins.
  std::vector<bool> rightMet(right.size());
  for (TORQAORow& l : left) {
    bool met = false;
    for (size_t j = 0; j < right.size(); ++j) {
      if (!Matches(&l, &right[j])) continue;
      met = true;
      rightMet[j] = true;
      Emit(&l, &right[j], out);
    }
    // An unmatched left row is padded right where its matches would have been, so left order is
    // kept.
    if (!met && (type_ == jtLeft || type_ == jtFull)) Emit(&l, nullptr, out);
  }
  if (type_ == jtRight || type_ == jtFull)
    for (size_t j = 0; j < right.size(); ++j)
      if (!rightMet[j]) Emit(nullptr, &right[j], out);
}

void TORQAOJoin::MergeJoin(Rows& left, Rows& right, Rows& out) {
  SortByKeys(left, leftColumns_);
  SortByKeys(right, rightColumns_);
  const bool padLeft = type_ == jtLeft || type_ == jtFull;
  const bool padRight = type_ == jtRight || type_ == jtFull;
  // Within a run the smaller input of an inner or full join drives.
  const bool leftDrives = (type_ != jtInner && type_ != jtFull) || left.size() <= right.size();
  std::vector<bool> rightMet(right.size());
  size_t j = 0;
  for (size_t i = 0; i < left.size();) {
    size_t iEnd = i + 1;
    while (iEnd < left.size() && CompareKeys(left[i], leftColumns_, left[iEnd], leftColumns_) == 0) ++iEnd;
    // A NULL-keyed run meets nothing and stays in the output only for left and full joins.
    if (Keyless(left[i], leftColumns_)) {
      if (padLeft)
        for (size_t k = i; k < iEnd; ++k) Emit(&left[k], nullptr, out);
      i = iEnd;
      continue;
    }
    // Right rows skipped here, with NULL keys or keys below the current left key, keep rightMet
    // false and are padded at the end for right and full joins.
    while (j < right.size() &&
           (Keyless(right[j], rightColumns_) || CompareKeys(right[j], rightColumns_, left[i], leftColumns_) < 0))
      ++j;
    // [j, jEnd) holds the right rows whose key equals the left run's key; it may be empty.
    size_t jEnd = j;
    while (jEnd < right.size() && CompareKeys(right[jEnd], rightColumns_, left[i], leftColumns_) == 0) ++jEnd;
    std::vector<bool> leftMet(iEnd - i);
    // Without a residual condition every pair meets: a row is moved into
    // its last pair of the run (no unmatched copy of it is needed later).
    auto meet = [&](size_t a, size_t b) {
      if (!Matches(&left[a], &right[b])) return;
      leftMet[a - i] = true;
      rightMet[b] = true;
      // A left row's last pair is with the run's last right row, and a right row's with the run's
      // last left row, in either driving order. Example: a 2 x 3 run gives 6 rows; left[a] is
      // moved at (a, jEnd-1), right[b] at (iEnd-1, b).
      Emit(&left[a], &right[b], out, !residual_ && b + 1 == jEnd, !residual_ && a + 1 == iEnd);
    };
    if (leftDrives) {
      for (size_t a = i; a < iEnd; ++a)
        for (size_t b = j; b < jEnd; ++b) meet(a, b);
    } else {
      for (size_t b = j; b < jEnd; ++b)
        for (size_t a = i; a < iEnd; ++a) meet(a, b);
    }
    // A row can stay unmet here only with a residual, when nothing was moved, so a padded row is
    // never a moved one.
    if (padLeft)
      for (size_t a = i; a < iEnd; ++a)
        if (!leftMet[a - i]) Emit(&left[a], nullptr, out);
    i = iEnd;
    // Both runs are consumed and j never moves back, so each right row is compared with at most
    // one left run.
    j = jEnd;
  }
  if (padRight)
    for (size_t b = 0; b < right.size(); ++b)
      if (!rightMet[b]) Emit(nullptr, &right[b], out);
}

bool TORQAOJoin::TryLookUps(Rows& out) {
  // The table side must not need its unmatched rows: the right of an inner
  // or left join, the left of an inner or right join.
  auto* rightTable = type_ == jtInner || type_ == jtLeft ? dynamic_cast<TORQAOTable*>(right_.get()) : nullptr;
  auto* leftTable = type_ == jtInner || type_ == jtRight ? dynamic_cast<TORQAOTable*>(left_.get()) : nullptr;
  // The lookup pair is the first pair whose table-side column CanLookUp; the right table is tried
  // before the left.
  auto pairWith = [](TORQAOTable* table, const std::vector<int>& columns) {
    if (table)
      for (size_t k = 0; k < columns.size(); ++k)
        if (table->CanLookUp(columns[k])) return static_cast<int>(k);
    return -1;
  };
  int k = pairWith(rightTable, rightColumns_);
  bool tableOnLeft = false;
  if (k < 0) {
    k = pairWith(leftTable, leftColumns_);
    tableOnLeft = true;
  }
  if (k < 0) return false;
  TORQAOTable& table = *(tableOnLeft ? leftTable : rightTable);
  TORQAOSource& probe = tableOnLeft ? *right_ : *left_;
  const std::vector<int>& probeColumns = tableOnLeft ? rightColumns_ : leftColumns_;
  const std::vector<int>& tableColumns = tableOnLeft ? leftColumns_ : rightColumns_;
  Rows probeRows;
  // Only the probe side is read here; the table is read in full only when the ratio check hands
  // the join to MergeJoin.
  probe.Produce(probeRows);
  // The table side keeps no unmatched rows: nothing to probe, nothing out.
  if (probeRows.empty()) return true;
  // Example with kLookUpRatio 4: 100 probe rows against a 400-record table give 400, not above
  // 400, so rows are looked up; 101 probe rows give 404 and both inputs are merged, passed in
  // left-right order.
  if (static_cast<int64_t>(probeRows.size()) * kLookUpRatio > table.RecordCount()) {
    Rows tableRows;
    table.Produce(tableRows);
    if (tableOnLeft) MergeJoin(tableRows, probeRows, out);
    else MergeJoin(probeRows, tableRows, out);
    return true;
  }
  SortByKeys(probeRows, probeColumns);
  // Here an outer join's preserved side is always the probe (left of a left join, right of a right
  // join), so unmatched probe rows are padded.
  const bool padProbe = type_ != jtInner;
  auto emit = [&](TORQAORow* p, TORQAORow* t, bool takeProbe, bool takeTable) {
    // The lambdas map probe and table back to the join's left and right so Emit and Matches see
    // its own order.
    if (tableOnLeft) Emit(t, p, out, takeTable, takeProbe);
    else Emit(p, t, out, takeProbe, takeTable);
  };
  auto matches = [&](const TORQAORow* p, const TORQAORow* t) {
    return tableOnLeft ? Matches(t, p) : Matches(p, t);
  };
  Rows found;
  for (size_t i = 0; i < probeRows.size();) {
    size_t iEnd = i + 1;
    // Probe rows with equal keys form a run that shares one lookup.
    while (iEnd < probeRows.size() && CompareKeys(probeRows[i], probeColumns, probeRows[iEnd], probeColumns) == 0)
      ++iEnd;
    // found holds one run's table rows only, so rows moved out by emit are discarded with it here.
    found.clear();
    if (!Keyless(probeRows[i], probeColumns)) {
      // The lookup uses pair k's value alone; a NULL-keyed run looks up nothing and is at most
      // padded.
      table.LookUp(tableColumns[static_cast<size_t>(k)], probeRows[i][static_cast<size_t>(probeColumns[static_cast<size_t>(k)])],
                   found);
      // The other pairs must hold too.
      std::erase_if(found, [&](const TORQAORow& t) { return CompareKeys(t, tableColumns, probeRows[i], probeColumns) != 0; });
    }
    // Without a residual condition every found row meets every probe row
    // of the run: each is moved into the last pair it is part of.
    for (size_t a = i; a < iEnd; ++a) {
      bool met = false;
      for (size_t f = 0; f < found.size(); ++f) {
        if (!matches(&probeRows[a], &found[f])) continue;
        met = true;
        emit(&probeRows[a], &found[f], !residual_ && f + 1 == found.size(), !residual_ && a + 1 == iEnd);
      }
      // A padded probe row is not read again, so it is moved.
      if (!met && padProbe) emit(&probeRows[a], nullptr, true, false);
    }
    i = iEnd;
  }
  return true;
}

}  // namespace duz
