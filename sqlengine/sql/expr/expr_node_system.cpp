#include "sqlengine/sql/expr/expr_node_system.h"

#include <chrono>
#include <ctime>

#include "sqlengine/sql/expr/expr_errors.h"
#include "sqlengine/storage/orq_raise.h"

namespace duz {
namespace {

// The local date and time now.
TORQTimeStamp Now() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t secs = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&secs, &local);
  int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  TORQTimeStamp stamp;
  stamp.Date = orq::EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  stamp.Time = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + ms;
  return stamp;
}

}  // namespace

const TORQVariant& TORQExprNodeSystem::Evaluate() {
  switch (Op) {
    case opCurrentTimestamp:
      Value.Clear(bftDateTime);
      Value.SetAsTimeStamp(Now());
      break;
    case opCurrentDate:
      Value.Clear(bftDate);
      Value.SetAsDate(Now().Date);
      break;
    case opCurrentTime:
      Value.Clear(bftTime);
      Value.SetAsTime(Now().Time);
      break;
    case opLastAutoInc:
    case opRowNum:
      if (!host_) RaiseORQ(kErrNotBound, "Dataset and AO not assigned");
      Value.Clear(bftSignedInt64);
      Value.SetAsInt64(Op == opRowNum ? host_->RowNum() : host_->LastAutoInc(TableName, MemoryTable, FieldName));
      break;
    default:
      RaiseUnknownOperator(30287, Op);
  }
  return Value;
}

TAdvancedFieldType TORQExprNodeSystem::ResultType() {
  switch (Op) {
    case opCurrentTimestamp: return aftDateTime;
    case opCurrentDate: return aftDate;
    case opCurrentTime: return aftTime;
    case opRowNum: return aftInteger;
    default: return aftLargeint;
  }
}

}  // namespace duz
