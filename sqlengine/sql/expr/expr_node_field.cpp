/*
 * Resolves a column reference against a row source. FindColumn scans the columns, Bind stores the
 * source and index, and Evaluate, ResultType and ResultSize read through them, raising when
 * nothing is bound yet. ApplicableAt tests resolvability without binding, and ResolvePseudonym
 * rewrites a pseudonym to an item's qualifier and name before binding.
 */
#include "sqlengine/sql/expr/expr_node_field.h"

#include "platform/text.h"
#include "sqlengine/sql/expr/expr_errors.h"
#include "sqlengine/orq_raise.h"

namespace duz {
namespace {

// An empty column name, table name or alias never matches, not even an empty argument.
bool SameName(const std::string& a, const std::string& b) { return !a.empty() && SameText(a, b); }

}  // namespace

TColumnLookup FindColumn(const IORQRowSource& source, const std::string& qualifier, const std::string& name,
                         int& index) {
  index = -1;
  for (int i = 0; i < source.ColumnCount(); ++i) {
    const TORQColumnInfo& col = source.Column(i);
    if (!SameName(col.Name, name) && !SameName(col.OutputName, name)) continue;
    // A QualifiedOnly column is reachable only through a qualifier.
    if (qualifier.empty() && col.QualifiedOnly) continue;
    if (!qualifier.empty() && !SameName(col.TableName, qualifier) && !SameName(col.Alias, qualifier)) continue;
    // The first match is kept and the scan goes on, looking for a second one.
    if (index < 0) {
      index = i;
      continue;
    }
    // Two columns answer the name: of two tables, or of one table that the
    // FROM clause names twice alike (a self-join without aliases).
    return TColumnLookup::Ambiguous;
  }
  // For example NAME against tables A and B that both have NAME is Ambiguous, while A.NAME is
  // Found.
  return index >= 0 ? TColumnLookup::Found : TColumnLookup::NotFound;
}

const TORQVariant& TORQExprNodeField::Evaluate() {
  if (!source_) RaiseORQ(kErrNotBound, "Dataset and AO not assigned");
  return source_->ColumnValue(column_);
}

TAdvancedFieldType TORQExprNodeField::ResultType() {
  if (!source_) RaiseORQ(kErrNotBound, "Dataset and AO not assigned");
  return source_->Column(column_).Type;
}

int32_t TORQExprNodeField::ResultSize() {
  if (!source_) RaiseORQ(kErrNotBound, "Dataset and AO not assigned");
  return source_->Column(column_).Size;
}

void TORQExprNodeField::Bind(IORQRowSource& source) {
  int index = -1;
  switch (FindColumn(source, Qualifier, Name, index)) {
    case TColumnLookup::NotFound:
      RaiseORQFmt(kErrFieldNotFound, "Field '%s' not found", Name.c_str());
    case TColumnLookup::Ambiguous:
      RaiseORQFmt(kErrAmbiguousField, "Ambiguous field reference to '%s'", Name.c_str());
    case TColumnLookup::Found:
      break;
  }
  source_ = &source;
  column_ = index;
}

bool TORQExprNodeField::ApplicableAt(const IORQRowSource& source) const {
  int index = -1;
  return FindColumn(source, Qualifier, Name, index) == TColumnLookup::Found;
}

void TORQExprNodeField::ResolvePseudonym(const std::string& pseudonym, const std::string& qualifier,
                                         const std::string& name) {
  // A qualified reference names the pseudonym only through the item's own
  // qualifier.
  if (AnsiUpperCase(Name) == AnsiUpperCase(pseudonym) &&
      (Qualifier.empty() || AnsiUpperCase(Qualifier) == AnsiUpperCase(qualifier))) {
    // Example: pseudonym TOTAL with item (O, AMOUNT) turns TOTAL and o.total into O.AMOUNT, but
    // leaves X.TOTAL as written; the names are compared without regard to case.
    Qualifier = qualifier;
    Name = name;
  }
}

}  // namespace duz
