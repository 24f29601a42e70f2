/*
 * Turns nested queries met while parsing an expression into subquery objects that run through the
 * host's current runner on first use and then serve only their kept rows. ParseSubquery builds the
 * query command and adds it to the host's parsed list. RunNestedQueriesOf walks an expression tree
 * and opens each nested query, so that its rows are fetched while a runner is installed.
 */
#include "sqlengine/exec/statements/subquery_host.h"

#include "sqlengine/exec/statements/sql_union.h"
#include "sqlengine/sql/expr/expr_node_subquery.h"
#include "sqlengine/orq_raise.h"

namespace duz {
namespace {

[[noreturn]] void NotRunnable() { RaiseORQ(30998, "Nested query execution is not available"); }

}  // namespace

TORQSQLSubquery::TORQSQLSubquery(std::unique_ptr<TORQSQLUnion> query, TORQSQLSubqueryHost& host)
    : query_(std::move(query)), host_(host) {}
TORQSQLSubquery::~TORQSQLSubquery() = default;

const TORQNestedQueryRows& TORQSQLSubquery::Rows() const {
  // The runner is asked only once. Later calls return the same kept rows, even after the runner is
  // removed.
  if (!kept_) {
    if (!host_.Runner()) NotRunnable();
    kept_ = std::make_unique<TORQNestedQueryRows>(host_.Runner()->Run(*query_));
  }
  return *kept_;
}

void TORQSQLSubquery::Open() {
  Rows();
  next_ = 0;
}

int TORQSQLSubquery::FieldCount() const { return static_cast<int>(Rows().Types.size()); }

TAdvancedFieldType TORQSQLSubquery::FieldType(int index) const { return Rows().Types.at(static_cast<size_t>(index)); }

bool TORQSQLSubquery::Next() {
  // next_ counts the rows taken, and FieldValue reads row next_ - 1. With three rows, Next
  // succeeds three times and then returns false.
  if (next_ >= Rows().Rows.size()) return false;
  ++next_;
  return true;
}

const TORQVariant& TORQSQLSubquery::FieldValue(int index) const {
  return Rows().Rows.at(next_ - 1).at(static_cast<size_t>(index));
}

void TORQSQLSubquery::Close() {}

std::unique_ptr<IORQSubquery> TORQSQLSubqueryHost::ParseSubquery(TORQLexer& lexer) {
  auto query = std::make_unique<TORQSQLUnion>(lexer, true);
  parsed_.push_back(query.get());
  return std::make_unique<TORQSQLSubquery>(std::move(query), *this);
}

namespace {

void RunNestedQueriesOf(TORQExprNode& node) {
  if (auto* subquery = dynamic_cast<TORQExprNodeSubquery*>(&node)) subquery->Query().Open();
  for (const TORQExprNodePtr& operand : node.Operands) RunNestedQueriesOf(*operand);
}

}  // namespace

void RunNestedQueriesOf(TORQExpression& expression) {
  if (expression.Root()) RunNestedQueriesOf(*expression.Root());
}

// Expressions parsed through this host cannot ask for these values, so both raise 30998.
int64_t TORQSQLSubqueryHost::LastAutoInc(const std::string&, bool, const std::string&) { NotRunnable(); }
int64_t TORQSQLSubqueryHost::RowNum() { NotRunnable(); }

}  // namespace duz
