// Values the engine puts into records itself: defaults and autoincrement
// numbers. Sequence values handed out to a session are remembered per
// session so that it can ask for the last one it received.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sqlengine/sql/value/orq_variant.h"
#include "sqlengine/storage/records/record_layout.h"

namespace duz {

struct TORQAutoIncRule {
  int64_t Increment = 1;  // 0 counts as 1
  int64_t InitialValue = 0;
  int64_t MinValue = 0;
  int64_t MaxValue = INT64_MAX;  // 0 = no maximum
  bool Cycled = false;
};

// What storage needs to know of a field beyond its layout.
struct TORQRecordFieldInfo {
  std::string Name;
  int32_t ObjectId = -1;
  uint8_t AdvancedType = 0;
  uint8_t BaseType = 0;
  int32_t Size = 0;
  TORQAutoIncRule AutoInc;
  TORQVariant Default;         // NULL / no type = no default
  bool DefaultIsExpression = false;  // a text default to be evaluated
};

class TORQBaseFieldManager {
 public:
  TORQBaseFieldManager(const std::vector<TORQRecordFieldInfo>& fields, const TORQRecordLayout& layout);
  virtual ~TORQBaseFieldManager() = default;

  // Evaluates an expression default; without one, expression defaults are
  // left out.
  std::function<TORQVariant(int field, const std::string& expression)> EvaluateDefault;

  // last := last + increment; past a set maximum a cycled field restarts at
  // its minimum and any other fails with "Autoinc max value exceeded for
  // field '%s'" (20160), leaving last unchanged.
  virtual int64_t GetNextAutoincValue(int field);
  virtual void ApplyDefaultValues(uint8_t* memoryRecord);
  virtual void ApplyAutoincValues(int32_t sessionId, uint8_t* memoryRecord);
  virtual int64_t NextSequenceValue(int32_t sessionId, int field);
  // Without a value remembered for the session: "No SequenceLastValue in
  // session for sequence '%s'. Call GetNextVal first" (30012) when demanded,
  // else the field's last autoincrement value.
  virtual int64_t LastSequenceValue(int32_t sessionId, int field, bool demand);

  // One per field (0 for fields that are not autoincrement).
  std::vector<int64_t>& LastValues() { return last_; }
  // Every autoincrement field back to its initial value.
  void ResetLastValues();
  void ForgetSession(int32_t sessionId);

 private:
  const TORQRecordFieldInfo& Field(int field) const;

  std::vector<TORQRecordFieldInfo> fields_;
  const TORQRecordLayout& layout_;
  std::vector<int64_t> last_;
  std::map<std::pair<int32_t, int>, int64_t> sessionLast_;
};

}  // namespace duz
