#include "sqlengine/sql/expr/expr_node_string_function.h"

#include <algorithm>

#include "platform/text.h"
#include "sqlengine/sql/expr/field_type_map.h"
#include "sqlengine/storage/orq_raise.h"

namespace duz {
namespace {

// Blanks and control characters are trimmed.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

void TORQExprNodeStringFunction::SetText(const std::string& text) {
  Value.Clear(bftVarchar);
  Value.SetAsString(text);
}

void TORQExprNodeStringFunction::Concatenate() {
  Value.Assign(Operand(0).Evaluate(), true);
  if (!IsStringType(Value.Type()) && Value.Type() != bftClob) Value.CastTo(bftVarchar);
  for (size_t i = 1; i < Operands.size(); ++i) Value.Add(Operands[i]->Evaluate());
}

const TORQVariant& TORQExprNodeStringFunction::Evaluate() {
  if (Op == opConcat) {
    Concatenate();
    return Value;
  }
  const TORQVariant& arg = Operand(0).Evaluate();
  if (Op == opLength) {
    // A NULL has no characters.
    Value.Clear(bftSignedInt32);
    Value.SetAsInt32(arg.IsNull() ? 0 : static_cast<int32_t>(arg.AsString().size()));
    return Value;
  }
  if (arg.IsNull()) {
    Value.Clear(Op == opPos ? bftSignedInt32 : bftVarchar);
    return Value;
  }
  std::string text = arg.AsString();
  switch (Op) {
    case opUpper: SetText(AnsiUpperCase(text)); break;
    case opLower: SetText(AnsiLowerCase(text)); break;
    case opTrim: case opLTrim: case opRTrim: {
      size_t b = 0, e = text.size();
      if (Op != opRTrim)
        while (b < e && IsTrimmed(text[b])) ++b;
      if (Op != opLTrim)
        while (e > b && IsTrimmed(text[e - 1])) --e;
      SetText(text.substr(b, e - b));
      break;
    }
    case opSubstring: {
      const TORQVariant& startV = Operand(1).Evaluate();
      if (startV.IsNull()) {
        Value.Clear(bftVarchar);
        break;
      }
      int64_t start = startV.AsInt64();
      int64_t length = static_cast<int64_t>(text.size());
      if (Operands.size() > 2) {
        const TORQVariant& lenV = Operand(2).Evaluate();
        if (lenV.IsNull()) {
          Value.Clear(bftVarchar);
          break;
        }
        length = lenV.AsInt64();
      }
      // 1-based start; a start before the first character shortens the part.
      int64_t from = start - 1;
      int64_t to = length < 0 ? from : (from > INT64_MAX - length ? INT64_MAX : from + length);
      from = std::clamp<int64_t>(from, 0, static_cast<int64_t>(text.size()));
      to = std::clamp<int64_t>(to, from, static_cast<int64_t>(text.size()));
      SetText(text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
      break;
    }
    case opPos: {
      // POS(sub, value): 1-based position of sub in value, 0 when absent.
      const TORQVariant& in = Operand(1).Evaluate();
      Value.Clear(bftSignedInt32);
      if (in.IsNull()) break;
      size_t at = in.AsString().find(text);
      Value.SetAsInt32(at == std::string::npos ? 0 : static_cast<int32_t>(at + 1));
      break;
    }
    default:
      RaiseUnknownOperator(30287, Op);
  }
  return Value;
}

TAdvancedFieldType TORQExprNodeStringFunction::ResultType() {
  switch (Op) {
    case opLength: case opPos:
      return aftInteger;
    case opConcat: {
      TAdvancedFieldType t = FoldOperandTypes();
      return IsStringType(AdvancedToBase(t)) ? t : aftString;
    }
    default:
      return aftString;
  }
}

int32_t TORQExprNodeStringFunction::ResultSize() {
  if (Op == opLength || Op == opPos) return 0;
  if (Op == opConcat) {
    int64_t total = 0;
    for (auto& o : Operands) total += std::max<int32_t>(o->ResultSize(), 0);
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
  }
  return Operand(0).ResultSize();
}

}  // namespace duz
