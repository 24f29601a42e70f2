#include "sqlengine/sql/expr/expr_node_date_function.h"

#include "sqlengine/sql/expr/field_type_map.h"
#include "sqlengine/storage/orq_raise.h"

namespace duz {

TORQExprNodeDateFunction::TORQExprNodeDateFunction(Part part, TORQExprNodePtr value)
    : TORQExprNode(opExtract), part_(part) {
  Add(std::move(value));
}

TORQExprNodeDateFunction::TORQExprNodeDateFunction(int op, TORQExprNodePtr value, std::string_view picture)
    : TORQExprNode(op), picture_(std::make_unique<TDateFormater>(picture)) {
  Add(std::move(value));
}

const TORQVariant& TORQExprNodeDateFunction::Evaluate() {
  const TORQVariant& arg = Operand(0).Evaluate();
  switch (Op) {
    case opExtract: {
      Value.Clear(bftSignedInt32);
      if (arg.IsNull()) break;
      TORQTimeStamp stamp;
      if (arg.Type() == bftTime) {
        stamp.Time = arg.AsTime();
      } else if (arg.Type() == bftDate) {
        stamp.Date = arg.AsDate();
      } else {
        stamp = arg.AsTimeStamp();
      }
      int y = 0, m = 0, d = 0;
      if (stamp.Date > 0) orq::DecodeDate(stamp.Date, y, m, d);
      const int ms = stamp.Time;
      int v = 0;
      switch (part_) {
        case Year: v = y; break;
        case Month: v = m; break;
        case Day: v = d; break;
        case Hour: v = ms / 3600000; break;
        case Minute: v = ms / 60000 % 60; break;
        case Second: v = ms / 1000 % 60; break;
      }
      Value.SetAsInt32(v);
      break;
    }
    case opToDate: {
      uint8_t type = AdvancedToBase(picture_->ResultType());
      Value.Clear(type);
      if (!arg.IsNull()) Value.SetAsDateTime(picture_->Parse(arg.AsString()));
      break;
    }
    case opToString:
      Value.Clear(bftVarchar);
      if (!arg.IsNull()) Value.SetAsString(picture_->Format(arg.AsDateTime()));
      break;
    default:
      RaiseUnknownOperator(30287, Op);
  }
  return Value;
}

TAdvancedFieldType TORQExprNodeDateFunction::ResultType() {
  switch (Op) {
    case opExtract: return aftInteger;
    case opToDate: return static_cast<TAdvancedFieldType>(picture_->ResultType());
    default: return aftString;
  }
}

int32_t TORQExprNodeDateFunction::ResultSize() { return Op == opToString ? picture_->MaxTextLength() : 0; }

}  // namespace duz
