#include "sqlengine/sql/expr/expr_node_arithmetic.h"

#include <cmath>
#include <limits>
#include <random>

#include "sqlengine/storage/orq_raise.h"

namespace duz {
namespace {

bool IsNumeric(uint8_t t) { return IsIntegerType(t) || IsFloatType(t) || t == bftCurrency; }

}  // namespace

const TORQVariant& TORQExprNodeArithmetic::Evaluate() {
  switch (Op) {
    case opSum: {
      // Copy the first term, then add the others left to right.
      Value.Assign(Operand(0).Evaluate(), true);
      for (size_t i = 1; i < Operands.size(); ++i) Value.Add(Operands[i]->Evaluate());
      break;
    }
    case opNegate:
      Value.Assign(Operand(0).Evaluate(), true);
      Value.Negate();
      break;
    case opMultiply:
    case opDivide: {
      Value.Assign(Operand(0).Evaluate(), true);
      const TORQVariant& right = Operand(1).Evaluate();
      if (Op == opMultiply) {
        Value.Multiply(right);
      } else {
        Value.Divide(right);
      }
      break;
    }
    default:
      EvaluateMath();
      break;
  }
  return Value;
}

// A whole number as a 32-bit integer, or wider when it does not fit (the
// declared result type is the 32-bit integer; an out-of-range value keeps
// its magnitude instead of wrapping).
void TORQExprNodeArithmetic::SetIntegral(double n) {
  if (n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max()) {
    Value.Clear(bftSignedInt32);
    Value.SetAsInt32(static_cast<int32_t>(n));
  } else if (n >= -9.2e18 && n <= 9.2e18) {
    Value.Clear(bftSignedInt64);
    Value.SetAsInt64(static_cast<int64_t>(n));
  } else {
    Value.Clear(bftDouble);
    Value.SetAsDouble(n);
  }
}

void TORQExprNodeArithmetic::EvaluateMath() {
  const TORQVariant& arg = Operand(0).Evaluate();
  if (arg.IsNull()) {
    Value.Clear(arg.Type());
    return;
  }
  if (!IsNumeric(arg.Type()) && !IsStringType(arg.Type()) && arg.Type() != bftBoolean)
    RaiseORQFmt(30132, "Not numeric argument in numeric operator '%s'", OperatorName(Op).c_str());
  const double x = arg.AsDouble();
  auto setDouble = [&](double v) {
    Value.Clear(bftDouble);
    Value.SetAsDouble(v);
  };
  switch (Op) {
    case opAbs:
      Value.Assign(arg, true);
      if (x < 0) Value.Negate();
      break;
    case opSqr: {
      Value.Assign(arg, true);
      TORQVariant copy(arg);
      Value.Multiply(copy);
      break;
    }
    case opCeil: SetIntegral(std::ceil(x)); break;
    case opFloor: SetIntegral(std::floor(x)); break;
    case opSign: SetIntegral(x > 0 ? 1 : x < 0 ? -1 : 0); break;
    case opRand: {
      // A random whole number from 0 up to, not including, the argument.
      static thread_local std::mt19937_64 rng{std::random_device{}()};
      double limit = std::floor(x);
      if (!(limit >= 1) || limit > 9.0e15) {
        SetIntegral(0);
      } else {
        SetIntegral(static_cast<double>(rng() % static_cast<uint64_t>(limit)));
      }
      break;
    }
    case opAcos: setDouble(std::acos(x)); break;
    case opAsin: setDouble(std::asin(x)); break;
    case opAtan: setDouble(std::atan(x)); break;
    case opCos: setDouble(std::cos(x)); break;
    case opSin: setDouble(std::sin(x)); break;
    case opExp: setDouble(std::exp(x)); break;
    case opLog: setDouble(std::log(x)); break;
    case opSqrt: setDouble(std::sqrt(x)); break;
    case opPower: {
      const TORQVariant& y = Operand(1).Evaluate();
      if (y.IsNull()) {
        Value.Clear(bftDouble);
      } else {
        setDouble(std::pow(x, y.AsDouble()));
      }
      break;
    }
    case opRound: {
      if (Operands.size() == 1) {
        SetIntegral(RoundTo(x, 0, rmHalfEven));
        break;
      }
      const TORQVariant& d = Operand(1).Evaluate();
      if (d.IsNull()) {
        Value.Clear(bftDouble);
        break;
      }
      // Beyond 400 digits either way the result no longer changes.
      int64_t digits = d.AsInt64();
      if (digits > 400) digits = 400;
      if (digits < -400) digits = -400;
      setDouble(RoundTo(x, static_cast<int>(digits), RoundMode));
      break;
    }
    default:
      RaiseUnknownOperator(30287, Op);
  }
}

TAdvancedFieldType TORQExprNodeArithmetic::ResultType() {
  switch (Op) {
    case opSum: case opNegate: case opMultiply: case opDivide:
      return FoldOperandTypes();
    case opAbs: case opSqr:
      return Operand(0).ResultType();
    case opCeil: case opFloor: case opRand: case opSign:
      return aftInteger;
    case opRound:
      return Operands.size() == 1 ? aftInteger : aftDouble;
    default:
      return aftDouble;
  }
}

}  // namespace duz
