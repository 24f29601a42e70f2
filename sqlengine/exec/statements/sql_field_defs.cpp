/*
 * Turns parsed column and index definitions into what the table layer takes. ApplyTo copies only
 * the properties a statement gave onto an existing field definition, and the index helpers derive
 * a default name and ";"-separated column lists from the index's fields in declaration order.
 */
#include "sqlengine/exec/statements/sql_field_defs.h"

#include "sqlengine/table/field_defs.h"
#include "sqlengine/storage/records/field_type_catalogue.h"

namespace duz {

void TSQLFieldDef::ApplyTo(TORQFieldDef& field) const {
  // A given type sets both the declared type and the storage type that RequireBaseType derives
  // from it; without a type both stay as they were.
  if (Type) {
    field.DeclaredType = *Type;
    field.StorageType = RequireBaseType(*Type);
  }
  if (Size) field.Size = *Size;
  if (AutoIncIncrement) field.AutoInc.Increment = *AutoIncIncrement;
  if (AutoIncInitialValue) field.AutoInc.InitialValue = *AutoIncInitialValue;
  if (AutoIncMinValue) field.AutoInc.MinValue = *AutoIncMinValue;
  if (AutoIncMaxValue) field.AutoInc.MaxValue = *AutoIncMaxValue;
  if (AutoIncCycled) field.AutoInc.Cycled = *AutoIncCycled;
  if (BlobBlockSize) field.BlobBlockSize = *BlobBlockSize;
  if (BlobCompression) field.BlobCompression = *BlobCompression;
  if (BlobCompressionMode) field.BlobCompressionMode = *BlobCompressionMode;
  if (Default) field.Default = *Default;
}

namespace {

// Only the fields the predicate accepts are joined, with ";" between names and none at either end;
// fields a (DESC), b and c (DESC) give the descending list "a;c".
std::string JoinFields(const std::vector<TORQSQLIndexField>& fields, bool (*take)(const TORQSQLIndexField&)) {
  std::string list;
  for (const TORQSQLIndexField& f : fields) {
    if (!take(f)) continue;
    if (!list.empty()) list += ";";
    list += f.Name;
  }
  return list;
}

}  // namespace

// An unnamed unique index on a and b is named "C_Unique$a$b"; Primary is checked first, so a
// primary key gives "C_PK$a$b" even when Unique is also set.
std::string TORQIndex::EffectiveName() const {
  if (!Name.empty()) return Name;
  std::string name = Primary ? "C_PK" : Unique ? "C_Unique" : "i";
  for (const TORQSQLIndexField& f : Fields) name += "$" + f.Name;
  return name;
}

std::string TORQIndex::FieldList() const {
  // A lambda without captures converts to the plain function pointer JoinFields takes.
  return JoinFields(Fields, [](const TORQSQLIndexField&) { return true; });
}
std::string TORQIndex::DescendingList() const {
  return JoinFields(Fields, [](const TORQSQLIndexField& f) { return f.Descending; });
}
std::string TORQIndex::CaseInsensitiveList() const {
  return JoinFields(Fields, [](const TORQSQLIndexField& f) { return f.CaseInsensitive; });
}

}  // namespace duz
