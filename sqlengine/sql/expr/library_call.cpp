/*
 * Resolves a scalar function by name in the function library, then either evaluates it over an
 * expression node's operands or asks it for the result type. Both paths build the argument list in
 * the same order: the leading syntax extras, then the operands in source order, then the trailing
 * extras. The library therefore sees argument positions exactly as its contract describes.
 */
#include "sqlengine/sql/expr/library_call.h"

#include <string>

#include "sqlengine/sql/expr/expr_node_const.h"
#include "sqlengine/sql/functions/function_library.h"
#include "sqlengine/storage/records/field_type_catalogue.h"
#include "sqlengine/orq_raise.h"

namespace duz {
namespace {

// Raises 30287 for a name the library does not know, so both callers can rely on getting a
// function record.
const TORQFunction& Find(std::string_view name) {
  const TORQFunction* f = FindFunction(name);
  if (!f) RaiseORQFmt(30287, "Unknown operator: '%s'", std::string(name).c_str());
  return *f;
}

}  // namespace

void EvaluateLibraryFunction(std::string_view name, std::vector<TORQExprNodePtr>& operands,
                             const TLibraryExtras& extras, TORQVariant& result) {
  const TORQFunction& f = Find(name);
  std::vector<TORQVariant> args;
  args.reserve(extras.Leading.size() + operands.size() + extras.Trailing.size());
  for (const TORQVariant& v : extras.Leading) args.push_back(v);
  // Copies: an operand's value may live in a row that the next operand moves.
  for (auto& o : operands) args.push_back(o->Evaluate());
  for (const TORQVariant& v : extras.Trailing) args.push_back(v);
  f.Evaluate(args, result);
}

TAdvancedFieldType LibraryResultType(std::string_view name, std::vector<TORQExprNodePtr>& operands,
                                     const TLibraryExtras& extras) {
  const TORQFunction& f = Find(name);
  std::vector<TORQFunctionArg> args;
  // Extras are constants of the syntax, so each one's base type is mapped to an advanced type and
  // its value is passed along for rules such as CAST's target or TODATE's picture.
  auto extra = [&](const TORQVariant& v) { args.push_back({static_cast<uint8_t>(BaseToAdvancedType(v.Type())), &v}); };
  for (const TORQVariant& v : extras.Leading) extra(v);
  for (auto& o : operands) {
    auto* c = dynamic_cast<TORQExprNodeConst*>(o.get());
    if (c) c->ValueShapesStatement();
    args.push_back({static_cast<uint8_t>(o->ResultType()), c ? &c->Value : nullptr});
  }
  for (const TORQVariant& v : extras.Trailing) extra(v);
  uint8_t type = f.ResultType(args);
  if (type == aftUnknown) RaiseORQ(30283, "Cannot determine expression type");
  return static_cast<TAdvancedFieldType>(type);
}

}  // namespace duz
