/*
 * TORQExpression owns one expression tree, root_, which TORQExprParser builds from lexer tokens or
 * BuildKeyCondition builds from key fields and values; the tree is then bound to a row source and
 * evaluated. The parse entry points differ only in grammar level and in the error raised on empty
 * input. A root AND is treated as a list of factors: TakeFactors splits it, callers move chosen
 * factors out for pushdown or equi-join keys, and PutBackFactors rebuilds the remainder into
 * root_.
 */
#include "sqlengine/sql/expr/expression.h"

#include "sqlengine/sql/expr/expr_errors.h"
#include "sqlengine/sql/expr/expr_node_boolean.h"
#include "sqlengine/sql/expr/expr_node_comparison.h"
#include "sqlengine/sql/expr/expr_node_const.h"
#include "sqlengine/sql/expr/expr_node_field.h"
#include "sqlengine/sql/expr/expr_node_subquery.h"
#include "sqlengine/orq_raise.h"

namespace duz {

// Each parser built here gets the same case, partial-match and host settings as this expression.
TORQExprParseOptions TORQExpression::ParseOptions() const {
  TORQExprParseOptions o;
  o.CaseInsensitive = options_.CaseInsensitive;
  o.Partial = options_.Partial;
  o.Host = options_.Host;
  return o;
}

void TORQExpression::ParseSearchCondition(TORQLexer& lexer) {
  TORQExprParser parser(lexer, ParseOptions());
  root_ = parser.SearchCondition(30118);
}

bool TORQExpression::ParseValue(TORQLexer& lexer) {
  TORQExprParser parser(lexer, ParseOptions());
  // Value returns null when the tokens start no value expression, so this reports that as false
  // instead of raising.
  root_ = parser.Value(30136);
  return root_ != nullptr;
}

bool TORQExpression::ParseSubqueryExpression(TORQLexer& lexer) {
  TORQExprParser parser(lexer, ParseOptions());
  // Same as ParseValue except for the error code raised on empty input.
  root_ = parser.Value(30497);
  return root_ != nullptr;
}

void TORQExpression::ParseFilter(std::string_view text) {
  auto lexer = std::make_unique<TORQLexer>(text, true);
  if (!lexer->GetNextCommand()) RaiseORQ(30119, "Blank SQL command");
  TORQExprParser parser(*lexer, ParseOptions());
  root_ = parser.SearchCondition(30118);
  // Any token left after the condition, as in "a = 1 b", is an error, so trailing text is never
  // ignored.
  TToken rest;
  if (lexer->GetCurrentToken(rest))
    RaiseORQFmt(30064, "Unexpected token '%s' found at line %d, column %d", rest.Text.c_str(), rest.LineNum,
                rest.ColumnNum);
  // The lexer is kept only after the parse and the trailing check succeed; if either raises, the
  // local unique_ptr frees it.
  ownLexer_ = std::move(lexer);
}

bool TORQExpression::IsValidValueExpression(std::string_view text) {
  try {
    TORQLexer lexer(text, true);
    // Exactly one command is required, so text holding several statements is rejected.
    if (lexer.CommandCount() != 1 || !lexer.GetNextCommand()) return false;
    TORQExpression e;
    if (!e.ParseValue(lexer)) return false;
    TToken rest;
    return !lexer.GetCurrentToken(rest);
  } catch (const Exception&) {
    return false;
  }
}

void TORQExpression::BuildKeyCondition(const std::vector<std::string>& fieldNames,
                                       const std::vector<TORQVariant>& values) {
  // Mismatched lengths are rejected before any node is built.
  if (fieldNames.size() != values.size())
    RaiseORQFmt(kErrKeyCount, "Count of FieldNames (%d) not equal counts of KeyValues (%d)",
                static_cast<int>(fieldNames.size()), static_cast<int>(values.size()));
  std::vector<TORQExprNodePtr> factors;
  for (size_t i = 0; i < fieldNames.size(); ++i) {
    auto cmp = std::make_unique<TORQExprNodeComparison>(opEqual, std::make_unique<TORQExprNodeField>("", fieldNames[i]),
                                                        std::make_unique<TORQExprNodeConst>(values[i]));
    cmp->CaseInsensitive = options_.CaseInsensitive;
    cmp->Partial = options_.Partial;
    cmp->NullsOrdered = true;
    factors.push_back(std::move(cmp));
  }
  // Two keys give AND(f0 = v0, f1 = v1), one key gives the bare comparison, and no keys leave
  // root_ empty.
  PutBackFactors(std::move(factors));
}

void TORQExpression::Bind(IORQRowSource& source) {
  if (root_) root_->Bind(source);
}

const TORQVariant& TORQExpression::Evaluate() {
  if (!root_) RaiseORQ(kErrNotBound, "Dataset and AO not assigned");
  return root_->Evaluate();
}

bool TORQExpression::EvaluateBoolean() {
  const TORQVariant& v = Evaluate();
  // A null result raises instead of counting as false.
  if (v.IsNull()) RaiseORQ(30110, "Value is Null");
  return v.AsBoolean();
}

void TORQExpression::ResetAggregates() {
  if (root_) root_->ResetAggregates();
}

void TORQExpression::Accumulate() {
  if (root_) root_->Accumulate();
}

// An empty expression is neither aggregate nor count-all.
bool TORQExpression::IsAggregate() const { return root_ && root_->IsAggregate(); }
bool TORQExpression::IsCountAll() const { return root_ && root_->IsCountAll(); }

TAdvancedFieldType TORQExpression::ResultType() {
  if (!root_) RaiseORQ(30284, "Cannot determine expression type");
  return root_->ResultType();
}

// Unlike ResultType, an empty expression reports size 0 instead of raising.
int32_t TORQExpression::ResultSize() { return root_ ? root_->ResultSize() : 0; }

bool TORQExpression::IsField() const { return dynamic_cast<const TORQExprNodeField*>(root_.get()) != nullptr; }

const TORQExprNodeField& TORQExpression::FieldRoot() const {
  auto* f = dynamic_cast<const TORQExprNodeField*>(root_.get());
  if (!f) RaiseORQ(30198, "Node is not a field");
  return *f;
}

const std::string& TORQExpression::FieldQualifier() const { return FieldRoot().Qualifier; }
const std::string& TORQExpression::FieldName() const { return FieldRoot().Name; }

IORQSubquery* TORQExpression::Subquery() {
  auto* s = dynamic_cast<TORQExprNodeSubquery*>(root_.get());
  return s ? &s->Query() : nullptr;
}

std::vector<TORQExprNodePtr> TORQExpression::TakeFactors() {
  std::vector<TORQExprNodePtr> factors;
  if (!root_) return factors;
  // Only a boolean AND root is split; any other root, OR included, becomes a single factor. root_
  // is left empty, so the caller must call PutBackFactors.
  if (root_->Op == opAnd && dynamic_cast<TORQExprNodeBoolean*>(root_.get())) {
    factors = std::move(root_->Operands);
  } else {
    factors.push_back(std::move(root_));
  }
  root_.reset();
  return factors;
}

void TORQExpression::PutBackFactors(std::vector<TORQExprNodePtr> factors) {
  if (factors.empty()) {
    root_.reset();
  } else if (factors.size() == 1) {
    root_ = std::move(factors[0]);
  } else {
    auto node = std::make_unique<TORQExprNodeBoolean>(opAnd);
    for (auto& f : factors) node->Add(std::move(f));
    root_ = std::move(node);
  }
}

// Moves out each boolean, non-aggregate factor that ApplicableAt accepts and returns them joined
// by AND. For example, if only the first of three factors is accepted, it is returned alone and
// root_ becomes the AND of the other two.
TORQExprNodePtr TORQExpression::ExtractApplicable(const IORQRowSource& source) {
  std::vector<TORQExprNodePtr> kept, taken;
  for (auto& f : TakeFactors()) {
    if (f->IsBoolean() && !f->IsAggregate() && f->ApplicableAt(source)) {
      taken.push_back(std::move(f));
    } else {
      kept.push_back(std::move(f));
    }
  }
  PutBackFactors(std::move(kept));
  if (taken.empty()) return nullptr;
  if (taken.size() == 1) return std::move(taken[0]);
  auto node = std::make_unique<TORQExprNodeBoolean>(opAnd);
  for (auto& f : taken) node->Add(std::move(f));
  return node;
}

bool TORQExpression::ExtractEquiJoin(const IORQRowSource& left, const IORQRowSource& right,
                                     std::vector<int>& leftColumns, std::vector<int>& rightColumns) {
  leftColumns.clear();
  rightColumns.clear();
  std::vector<TORQExprNodePtr> kept;
  for (auto& f : TakeFactors()) {
    auto* cmp = dynamic_cast<TORQExprNodeComparison*>(f.get());
    TORQExprNodeField* a = nullptr;
    TORQExprNodeField* b = nullptr;
    // Only a plain equality of two column references, with no quantifier and no prefix matching,
    // can become a join key.
    if (cmp && cmp->Op == opEqual && cmp->Quantifier == TQuantifier::None && !cmp->Partial) {
      a = dynamic_cast<TORQExprNodeField*>(cmp->Operands[0].get());
      b = dynamic_cast<TORQExprNodeField*>(cmp->Operands[1].get());
    }
    int la = -1, rb = -1, ra = -1, lb = -1;
    bool matched = false;
    if (a && b) {
      // A column that both inputs could supply does not say which side it is.
      bool aLeft = FindColumn(left, a->Qualifier, a->Name, la) == TColumnLookup::Found;
      bool aRight = FindColumn(right, a->Qualifier, a->Name, ra) == TColumnLookup::Found;
      bool bLeft = FindColumn(left, b->Qualifier, b->Name, lb) == TColumnLookup::Found;
      bool bRight = FindColumn(right, b->Qualifier, b->Name, rb) == TColumnLookup::Found;
      // Each column must be found on exactly one side, and on opposite sides. If a is left-only
      // and b is right-only, the pair is (la, rb). If they are swapped, it is (lb, ra), so
      // leftColumns always holds left-side indices.
      if (aLeft && !aRight && bRight && !bLeft) {
        leftColumns.push_back(la);
        rightColumns.push_back(rb);
        matched = true;
      } else if (aRight && !aLeft && bLeft && !bRight) {
        leftColumns.push_back(lb);
        rightColumns.push_back(ra);
        matched = true;
      }
    }
    if (!matched) kept.push_back(std::move(f));
  }
  PutBackFactors(std::move(kept));
  // True when at least one key pair was taken; unmatched factors stay in root_.
  return !leftColumns.empty();
}

void TORQExpression::ResolvePseudonym(const std::string& pseudonym, const std::string& qualifier,
                                      const std::string& name) {
  if (root_) root_->ResolvePseudonym(pseudonym, qualifier, name);
}

}  // namespace duz
