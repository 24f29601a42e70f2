// Index definitions: kind, unique and primary flags, the root page of the
// index's B-tree and the columns. Temporary indexes are never serialised.
// Stored as i32 count of non-temporary indexes, then per index: short text
// name, i32 object id, u8 kind, u8 unique, u8 primary (0xFF = yes), i32
// column count, i32 root page; per column: short text field name, u8
// descending, u8 case-insensitive (0xFF = yes), i32 maximum indexed size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sqlengine/table/meta_object_defs.h"

namespace duz {

class TORQFieldDefs;

constexpr int32_t kDefaultMaxIndexedSize = 20;

struct TORQIndexColumn {
  std::string FieldName;
  bool Descending = false;
  bool CaseInsensitive = false;
  int32_t MaxIndexedSize = kDefaultMaxIndexedSize;
};

class TORQIndexDef : public TORQMetaObjectDef {
 public:
  uint8_t Kind = 0;  // 0 = B-tree
  bool Unique = false;
  bool Primary = false;
  bool Temporary = false;
  int32_t RootPageNo = -1;
  std::vector<TORQIndexColumn> Columns;

  void Assign(const TORQIndexDef& other) { *this = other; }
  void SaveToStream(TORQMetaWriter& w) const;
  void LoadFromStream(TORQMetaReader& r);
};

// The dataset framework's index options as far as definitions use them.
struct TORQIndexOptions {
  bool Primary = false;
  bool Unique = false;
  bool Descending = false;
  bool CaseInsensitive = false;
};

class TORQIndexDefs : public TORQMetaObjectDefs<TORQIndexDef> {
 public:
  using TORQMetaObjectDefs<TORQIndexDef>::Add;
  // Columns from a ";"-separated field list. A column is descending (case-
  // insensitive) when the option is set and the matching list is empty or
  // names it. "Invalid index name '%s'" for an empty name, "Cannot find index
  // field '%s'" for a column that is not a field.
  TORQIndexDef& Add(const std::string& name, const std::string& fields, const TORQIndexOptions& options,
                    const TORQFieldDefs& fieldDefs, const std::string& descFields = "",
                    const std::string& caseInsFields = "");
  void Assign(const TORQIndexDefs& other);

  void SaveToStream(TORQMetaWriter& w) const;
  void LoadFromStream(TORQMetaReader& r);
};

// "A;B ; C" -> {"A", "B", "C"}.
std::vector<std::string> SplitFieldList(const std::string& list);

}  // namespace duz
