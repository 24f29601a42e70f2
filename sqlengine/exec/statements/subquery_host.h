// What expressions inside a statement ask of it: nested queries are parsed
// here into query commands of their own.
#pragma once

#include <memory>

#include "sqlengine/sql/expr/expr_host.h"

namespace duz {

class TORQSQLUnion;

// A nested query used as a value, a list (IN) or a test (EXISTS).
class TORQSQLSubquery : public IORQSubquery {
 public:
  explicit TORQSQLSubquery(std::unique_ptr<TORQSQLUnion> query);
  ~TORQSQLSubquery() override;
  TORQSQLUnion& Query() { return *query_; }

  void Open() override;
  int FieldCount() const override;
  TAdvancedFieldType FieldType(int index) const override;
  bool Next() override;
  const TORQVariant& FieldValue(int index) const override;
  void Close() override;

 private:
  std::unique_ptr<TORQSQLUnion> query_;
};

class TORQSQLSubqueryHost : public IORQExpressionHost {
 public:
  std::unique_ptr<IORQSubquery> ParseSubquery(TORQLexer& lexer) override;
  int64_t LastAutoInc(const std::string& table, bool memoryTable, const std::string& field) override;
  int64_t RowNum() override;
};

}  // namespace duz
