// The scalar functions of SQL expressions, as functions over TORQVariant.
//
// Contract for expression nodes:
// - FindFunction(name) looks a function up without regard to case and gives
//   nullptr for an unknown name. Names: UPPER, LOWER, TRIM, LTRIM, RTRIM,
//   SUBSTRING, LENGTH, POS (alias POSITION), EXTRACT, TODATE, TOSTRING, CAST,
//   COALESCE, MIMETOBIN, ABS, ACOS, ASIN, ATAN, CEIL, COS, EXP, FLOOR, LOG,
//   POWER, RAND, ROUND, SIGN, SIN, SQR, SQRT, SYSDATE, NOW, CURRENT_TIMESTAMP,
//   CURRENT_DATE, CURRENT_TIME.
// - The parser checks the argument count against MinArgs / MaxArgs (-1: no
//   limit) and reports its own syntax errors (line and column); the library
//   does not re-check what the parser checked.
// - Arguments are passed in source order, already evaluated. Words of the
//   syntax travel as 8-bit string values: the part of EXTRACT is the first
//   argument ('YEAR', 'MONTH', 'DAY', 'HOUR', 'MINUTE', 'SECOND'; EXTRACT(x
//   FROM v) passes x, v); the mode of ROUND is a word ('HALFUP') or its number
//   1-9; the picture of TODATE and TOSTRING is the second argument. CAST takes
//   the value, the target's advanced type id as an integer, and optionally
//   the declared size (strings are cut to it); POSITION(sub IN v) and
//   SUBSTRING(v FROM s FOR n) pass their operands in that order.
// - Evaluate(args, result) overwrites result (type included). A NULL argument
//   gives a NULL result (typed as ResultType would type it), except for
//   LENGTH (0) and COALESCE (the first non-NULL argument).
// - ResultType(args) gives the advanced type of the result from the
//   arguments' advanced types and, for constant arguments, their values (the
//   picture of TODATE, the target of CAST); aftUnknown when it cannot tell,
//   which the caller reports as "Cannot determine expression type".
// - Errors raised: the value type's conversion and arithmetic errors,
//   "Cannot convert an expression to specified type: '%s'" (30077) for a CAST
//   target that has no storage type, "Unknown rounding mode: '%s'", and
//   "Invalid floating point operation" for arguments outside a mathematical
//   function's domain.
// - ROUND, MimeToBin and the result-type fold are the expression nodes' own
//   (expr/round.h, expr/mime.h, FoldResultType) and the type table is the
//   engine's one catalogue (storage/records/field_type_catalogue.h), so both
//   paths compute the same results.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "sqlengine/sql/value/orq_variant.h"

namespace duz {

struct TORQFunctionArg {
  uint8_t AdvancedType = 0;               // aftUnknown when not known
  const TORQVariant* Constant = nullptr;  // the value when the argument is a constant
};

using TORQFunctionResultType = uint8_t (*)(std::span<const TORQFunctionArg> args);
using TORQFunctionEvaluate = void (*)(std::span<const TORQVariant> args, TORQVariant& result);

struct TORQFunction {
  const char* Name;
  int MinArgs;
  int MaxArgs;  // -1: any number
  TORQFunctionResultType ResultType;
  TORQFunctionEvaluate Evaluate;
};

const TORQFunction* FindFunction(std::string_view name);

}  // namespace duz
