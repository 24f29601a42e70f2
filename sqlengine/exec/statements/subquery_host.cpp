#include "sqlengine/exec/statements/subquery_host.h"

#include "sqlengine/exec/statements/sql_union.h"
#include "sqlengine/orq_raise.h"

namespace duz {
namespace {

// Running a nested query needs the query execution it is handed to; until a
// statement is executed, nothing evaluates it.
[[noreturn]] void NotRunnable() { RaiseORQ(30998, "Nested query execution is not available"); }

}  // namespace

TORQSQLSubquery::TORQSQLSubquery(std::unique_ptr<TORQSQLUnion> query) : query_(std::move(query)) {}
TORQSQLSubquery::~TORQSQLSubquery() = default;

void TORQSQLSubquery::Open() { NotRunnable(); }
int TORQSQLSubquery::FieldCount() const { NotRunnable(); }
TAdvancedFieldType TORQSQLSubquery::FieldType(int) const { NotRunnable(); }
bool TORQSQLSubquery::Next() { NotRunnable(); }
const TORQVariant& TORQSQLSubquery::FieldValue(int) const { NotRunnable(); }
void TORQSQLSubquery::Close() {}

std::unique_ptr<IORQSubquery> TORQSQLSubqueryHost::ParseSubquery(TORQLexer& lexer) {
  return std::make_unique<TORQSQLSubquery>(std::make_unique<TORQSQLUnion>(lexer, true));
}

int64_t TORQSQLSubqueryHost::LastAutoInc(const std::string&, bool, const std::string&) { NotRunnable(); }
int64_t TORQSQLSubqueryHost::RowNum() { NotRunnable(); }

}  // namespace duz
