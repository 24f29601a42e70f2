// A column reference: optional qualifier (table name or alias) and name,
// bound to a column of a row source.
#pragma once

#include "sqlengine/sql/expr/expr_node.h"

namespace duz {

class TORQExprNodeField : public TORQExprNode {
 public:
  TORQExprNodeField(std::string qualifier, std::string name)
      : Qualifier(std::move(qualifier)), Name(std::move(name)) {}
  const TORQVariant& Evaluate() override;
  TAdvancedFieldType ResultType() override;
  int32_t ResultSize() override;
  void Bind(IORQRowSource& source) override;
  bool ApplicableAt(const IORQRowSource& source) const override;
  void ResolvePseudonym(const std::string& pseudonym, const std::string& qualifier,
                        const std::string& name) override;

  bool IsBound() const { return source_ != nullptr; }
  const IORQRowSource* Source() const { return source_; }
  int ColumnIndex() const { return column_; }

  std::string Qualifier;
  std::string Name;

 private:
  IORQRowSource* source_ = nullptr;
  int column_ = -1;
};

enum class TColumnLookup { Found, NotFound, Ambiguous };

// Finds the column a (qualifier, name) pair designates: the name matches a
// column's name or output name, the qualifier (when given) its table name or
// alias, both without regard to case. Matches from more than one table are
// ambiguous.
TColumnLookup FindColumn(const IORQRowSource& source, const std::string& qualifier, const std::string& name,
                         int& index);

}  // namespace duz
