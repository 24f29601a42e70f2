// Field definitions of a table: declared and storage types, sizes, BLOB
// settings, autoincrement rules and defaults, with the derived record
// offsets. Serialised as i32 count, then per field: short text name, i32
// object id, u8 storage type, u8 declared type, i32 size, for BLOB types u8
// algorithm, u8 mode and i32 block size, four i64 (increment, initial,
// minimum, maximum), u8 cycled, and the default in the value's stream form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sqlengine/table/meta_object_defs.h"
#include "sqlengine/sql/value/orq_variant.h"
#include "sqlengine/storage/blob/compressed_blob_stream.h"
#include "sqlengine/storage/records/field_manager.h"
#include "sqlengine/storage/records/record_layout.h"

namespace duz {

class TORQFieldDef : public TORQMetaObjectDef {
 public:
  uint8_t DeclaredType = 0;  // advanced type id
  uint8_t StorageType = 0;   // base type id
  int32_t Size = 0;
  uint8_t BlobCompression = 0;
  uint8_t BlobCompressionMode = 0;
  int32_t BlobBlockSize = kDefaultBlobBlockSize;
  TORQAutoIncRule AutoInc;
  TORQVariant Default;  // no type / NULL = no default
  // Derived when the collection is loaded or Update()d.
  int32_t DataSize = 0;
  int32_t Offset = 0;

  void Assign(const TORQFieldDef& other);
  void SaveToStream(TORQMetaWriter& w) const;
  void LoadFromStream(TORQMetaReader& r);
};

class TORQFieldDefs : public TORQMetaObjectDefs<TORQFieldDef> {
 public:
  // The storage type is derived from the declared one: "Unsupported data
  // type '%s'" when it has none.
  TORQFieldDef& Add(const std::string& name, uint8_t declaredType, int32_t size = 0);
  using TORQMetaObjectDefs<TORQFieldDef>::Add;
  // "Duplicate field name %s" when a name occurs twice.
  void Assign(const TORQFieldDefs& other);

  void SaveToStream(TORQMetaWriter& w) const;
  void LoadFromStream(TORQMetaReader& r);

  // Recomputes data sizes and memory offsets.
  void Update();
  TORQRecordLayout Layout() const;
  std::vector<TORQRecordFieldInfo> RecordFields() const;
  // The checks a new table's fields must pass.
  void ValidateForCreate(const std::string& tableName) const;
};

}  // namespace duz
