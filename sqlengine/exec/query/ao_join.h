// A join of two inputs. With equi-join column pairs the inputs are matched
// on equal join values: both brought into the order of their join columns
// and merged, or, when one input is a base table with an index starting
// with its join column and the other input is much smaller, by looking up
// the rows of each join value of the smaller input through that index. The
// result is in the order of the join values either way; within a run of
// equal values the smaller input of an inner or full join drives. Without
// pairs every row of one input meets every row of the other. NULL join
// values match nothing. Outer joins pad the unmatched rows of their
// preserved side(s) with NULLs; the residual ON condition of an outer join
// decides whether a pair matches.
#pragma once

#include "sqlengine/exec/query/ao_source.h"
#include "sqlengine/exec/statements/query_records.h"

namespace duz {

class TORQAOJoin : public TORQAOSource {
 public:
  TORQAOJoin(std::unique_ptr<TORQAOSource> left, std::unique_ptr<TORQAOSource> right, TORQJoinType type);

  TORQJoinType Type() const { return type_; }
  TORQAOSource& Left() { return *left_; }
  TORQAOSource& Right() { return *right_; }
  // Pairs of column numbers: left_[i] matches right_[i].
  void AddPairs(const std::vector<int>& leftColumns, const std::vector<int>& rightColumns);
  // Join columns merged with their twin: the right one is reached only by qualifier.
  void MergeColumn(int rightColumn);
  // The ON condition of an outer join that the pairs did not take.
  void SetResidual(std::unique_ptr<TORQExpression> condition);

  void Produce(std::vector<TORQAORow>& out) override;
  std::vector<TORQAOSource*> PushTargets() override;
  std::vector<TORQAOSource*> Inputs() override { return {left_.get(), right_.get()}; }

 private:
  using Rows = std::vector<TORQAORow>;
  bool Keyless(const TORQAORow& row, const std::vector<int>& columns) const;
  int CompareKeys(const TORQAORow& a, const std::vector<int>& ca, const TORQAORow& b,
                  const std::vector<int>& cb) const;
  void SortByKeys(Rows& rows, const std::vector<int>& columns) const;
  // Builds Row() from a pair (either side may be missing) and tests the
  // residual ON condition (when `residual`) or the pushed conditions.
  bool Combine(const TORQAORow* l, const TORQAORow* r, bool residual);
  // The pair meets the residual ON condition (true without one).
  bool Matches(const TORQAORow* l, const TORQAORow* r);
  // takeLeft / takeRight: that side is not read again and may be moved.
  void Emit(TORQAORow* l, TORQAORow* r, Rows& out, bool takeLeft = false, bool takeRight = false);
  void MergeJoin(Rows& left, Rows& right, Rows& out);
  void NestedLoops(Rows& left, Rows& right, Rows& out);
  // Index lookups into the table on `lookupRight`'s side; false when the
  // inputs do not suit them (the other side is then read into `other`).
  bool TryLookUps(Rows& out);

  std::unique_ptr<TORQAOSource> left_, right_;
  TORQJoinType type_;
  std::vector<int> leftColumns_, rightColumns_;
  std::unique_ptr<TORQExpression> residual_;
  int leftWidth_ = 0;
};

}  // namespace duz
