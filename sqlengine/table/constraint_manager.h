// The constraints of one table: naming of unnamed not-null and check
// constraints, binding names to the ids of fields and indexes, and checking
// a memory record against them in definition order.
#pragma once

#include <cstdint>
#include <functional>

#include "sqlengine/table/table_metadata.h"
#include "sqlengine/storage/record_id.h"
#include "sqlengine/storage/records/record_layout.h"

namespace duz {

// What key constraints ask of the constraint's index (by its object id).
class TORQKeyChecker {
 public:
  virtual ~TORQKeyChecker() = default;
  virtual bool CanInsertKey(int32_t sessionId, int32_t indexId, const uint8_t* record) = 0;
  virtual bool CanChangeKey(int32_t sessionId, int32_t indexId, const uint8_t* oldRecord, const uint8_t* newRecord,
                            const TORQRecordId& id) = 0;
};

struct TORQConstraintCheck {
  int32_t SessionId = 0;
  const uint8_t* Record = nullptr;
  bool CheckKeys = false;
  bool Raise = true;
  bool Inserting = true;
  TORQRecordId Id;
  const uint8_t* OldRecord = nullptr;
  int64_t RecordCount = 0;  // a table without records has no duplicates
};

class TORQBaseConstraintManager {
 public:
  explicit TORQBaseConstraintManager(TORQTableMetadata& metadata) : meta_(metadata) {}

  // Names every unnamed not-null or check constraint
  // "$C_NotNull$<second name>$<field>" ("$C_Check$..."), adding a random
  // number below 65535 while the name is taken.
  void NameConstraints();
  // Resolves the ids behind the names; see the messages in the source.
  void BindConstraints();
  bool Check(const TORQConstraintCheck& check, const TORQRecordLayout& layout, TORQKeyChecker* keys);

  // Random source for names, replaceable in tests.
  std::function<int()> RandomBelow65535;

 private:
  int FieldById(int32_t id) const;
  bool Fail(bool raise, int number, const std::string& message);

  TORQTableMetadata& meta_;
};

}  // namespace duz
