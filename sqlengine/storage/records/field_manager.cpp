/*
 * Keeps the last autoincrement value for each field, and the last sequence value for each
 * (session, field) pair. Writes default values and autoincrement numbers into memory records
 * through the shared record layout. ApplyAutoincValues fills only autoincrement fields that are
 * still NULL. A value a caller already wrote is kept, and it pushes the field's counter forward
 * when it is larger. ForgetSession drops what one session had remembered, and ResetLastValues
 * restarts every counter from its initial value.
 */
#include "sqlengine/storage/records/field_manager.h"

#include "sqlengine/orq_raise.h"
#include "sqlengine/storage/records/field_type_catalogue.h"

namespace duz {

TORQBaseFieldManager::TORQBaseFieldManager(const std::vector<TORQRecordFieldInfo>& fields,
                                           const TORQRecordLayout& layout)
    : fields_(fields), layout_(layout) {
  ResetLastValues();
}

void TORQBaseFieldManager::ResetLastValues() {
  // Everything is zeroed first, so fields that are not autoincrement hold 0 and a repeated reset
  // throws away all earlier values.
  last_.assign(fields_.size(), 0);
  for (size_t i = 0; i < fields_.size(); ++i)
    if (IsAutoIncType(fields_[i].AdvancedType)) last_[i] = fields_[i].AutoInc.InitialValue;
}

const TORQRecordFieldInfo& TORQBaseFieldManager::Field(int field) const {
  // Every last_ access goes through this check first, so a bad field number raises 20043 instead
  // of indexing past the vectors.
  if (field < 0 || field >= static_cast<int>(fields_.size())) RaiseORQFmt(20043, "Field #%d not found", field);
  return fields_[static_cast<size_t>(field)];
}

int64_t TORQBaseFieldManager::GetNextAutoincValue(int field) {
  const TORQAutoIncRule& r = Field(field).AutoInc;
  // An Increment of 0 is read as 1. With last 9 and Increment 0, next is 10.
  const int64_t inc = r.Increment == 0 ? 1 : r.Increment;
  int64_t& last = last_[static_cast<size_t>(field)];
  int64_t next = 0;
  // An increment that overflows the 64-bit range passes every maximum.
  const bool overflow = __builtin_add_overflow(last, inc, &next);
  // Example: MaxValue 10, last 9, increment 3 gives 12, which is above 10. A cycled field restarts
  // at MinValue; any other field raises, and last stays 9 because the assignment below is never
  // reached. A MaxValue of 0 sets no limit.
  if (overflow || (r.MaxValue != 0 && next > r.MaxValue)) {
    if (!r.Cycled) RaiseORQFmt(20160, "Autoinc max value exceeded for field '%s'", Field(field).Name.c_str());
    next = r.MinValue;
  }
  last = next;
  return next;
}

int64_t TORQBaseFieldManager::NextSequenceValue(int32_t sessionId, int field) {
  int64_t v = GetNextAutoincValue(field);
  // The session keeps its own copy, so other sessions drawing values later do not change what
  // LastSequenceValue returns to it.
  sessionLast_[{sessionId, field}] = v;
  return v;
}

int64_t TORQBaseFieldManager::LastSequenceValue(int32_t sessionId, int field, bool demand) {
  const TORQRecordFieldInfo& f = Field(field);
  // Field is called before the lookup, so an invalid field number raises even when a session entry
  // exists.
  auto it = sessionLast_.find({sessionId, field});
  if (it != sessionLast_.end()) return it->second;
  if (demand)
    RaiseORQFmt(30012, "No SequenceLastValue in session for sequence '%s'. Call GetNextVal first", f.Name.c_str());
  return last_[static_cast<size_t>(field)];
}

void TORQBaseFieldManager::ForgetSession(int32_t sessionId) {
  // erase returns the following iterator, so removal and stepping share one loop.
  for (auto it = sessionLast_.begin(); it != sessionLast_.end();)
    it = it->first.first == sessionId ? sessionLast_.erase(it) : std::next(it);
}

void TORQBaseFieldManager::ApplyDefaultValues(uint8_t* record) {
  for (size_t i = 0; i < fields_.size(); ++i) {
    const TORQRecordFieldInfo& f = fields_[i];
    // BLOB fields and fields without a default are skipped, which leaves their bytes and null bits
    // as they were.
    if (IsBlobType(f.BaseType) || f.Default.IsNull()) continue;
    const int field = static_cast<int>(i);
    if (f.DefaultIsExpression) {
      // With no evaluator set, an expression default is not applied, and the field stays as the
      // record already had it.
      if (!EvaluateDefault) continue;
      layout_.SetValue(record, field, EvaluateDefault(field, f.Default.AsString()));
    } else {
      layout_.SetValue(record, field, f.Default);
    }
  }
}

void TORQBaseFieldManager::ApplyAutoincValues(int32_t sessionId, uint8_t* record) {
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (!IsAutoIncType(fields_[i].AdvancedType)) continue;
    const int field = static_cast<int>(i);
    // A NULL field receives the next sequence number, which is also recorded as the session's last
    // value.
    if (layout_.IsNull(record, field)) {
      TORQVariant v;
      v.SetAsInt64(NextSequenceValue(sessionId, field));
      layout_.SetValue(record, field, v);
    } else {
      int64_t given = layout_.GetValue(record, field).AsInt64();
      // A supplied value above the counter raises it, so later generated values follow it.
      // Example: last 5, insert 20, and the next generated value is 21 with increment 1. Values at
      // or below the counter leave everything unchanged.
      if (given > last_[i]) {
        last_[i] = given;
        sessionLast_[{sessionId, field}] = given;
      }
    }
  }
}

}  // namespace duz
