// Constraint definitions. Type byte 0 primary, 2 unique, 3 not-null, 4
// check. Each carries three names with ids: two object names and the index
// (primary, unique) or field (not-null, check) it belongs to. Stored as i32
// count, then per constraint u8 type, short text name, i32 object id, three
// i32 ids, then the three names: for not-null and check each as u8 (length
// + 1) followed by the short text, and for check the minimum and maximum
// values; for primary and unique each as i32 (length + 1) followed by the
// short text, then i32 column count and per column i32 id, i32 (length + 1)
// and the short text column name.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sqlengine/table/meta_object_defs.h"
#include "sqlengine/sql/value/orq_variant.h"

namespace duz {

class TORQIndexDef;

enum TORQConstraintType : uint8_t { ctPrimary = 0, ctUnique = 2, ctNotNull = 3, ctCheck = 4 };

struct TORQConstraintColumn {
  std::string Name;
  int32_t Id = -1;
};

class TORQConstraintDef : public TORQMetaObjectDef {
 public:
  explicit TORQConstraintDef(uint8_t type) : Type(type) {}
  const uint8_t Type;
  std::array<std::string, 3> Names;
  std::array<int32_t, 3> Ids{-1, -1, -1};

  virtual std::unique_ptr<TORQConstraintDef> Clone() const = 0;
  virtual void SaveToStream(TORQMetaWriter& w) const;
  virtual void LoadFromStream(TORQMetaReader& r);
};

class TORQConstraintDefUnique : public TORQConstraintDef {
 public:
  TORQConstraintDefUnique() : TORQConstraintDef(ctUnique) {}
  std::vector<TORQConstraintColumn> Columns;
  std::unique_ptr<TORQConstraintDef> Clone() const override { return std::make_unique<TORQConstraintDefUnique>(*this); }
  void SaveToStream(TORQMetaWriter& w) const override;
  void LoadFromStream(TORQMetaReader& r) override;

 protected:
  explicit TORQConstraintDefUnique(uint8_t type) : TORQConstraintDef(type) {}
};

class TORQConstraintDefPrimary : public TORQConstraintDefUnique {
 public:
  TORQConstraintDefPrimary() : TORQConstraintDefUnique(ctPrimary) {}
  std::unique_ptr<TORQConstraintDef> Clone() const override { return std::make_unique<TORQConstraintDefPrimary>(*this); }
};

class TORQConstraintDefNotNull : public TORQConstraintDef {
 public:
  TORQConstraintDefNotNull() : TORQConstraintDef(ctNotNull) {}
  std::unique_ptr<TORQConstraintDef> Clone() const override { return std::make_unique<TORQConstraintDefNotNull>(*this); }
};

class TORQConstraintDefCheck : public TORQConstraintDef {
 public:
  TORQConstraintDefCheck() : TORQConstraintDef(ctCheck) {}
  TORQVariant MinValue;
  TORQVariant MaxValue;
  std::unique_ptr<TORQConstraintDef> Clone() const override { return std::make_unique<TORQConstraintDefCheck>(*this); }
  void SaveToStream(TORQMetaWriter& w) const override;
  void LoadFromStream(TORQMetaReader& r) override;
};

class TORQConstraintDefs : public TORQMetaObjectDefs<TORQConstraintDef> {
 public:
  using TORQMetaObjectDefs<TORQConstraintDef>::Add;
  // A new definition of the type; "Unknown Constraint Type: '%d'" for others.
  TORQConstraintDef& CreateAndAdd(uint8_t type);
  // The constraint an index implies: primary "C_PK" or unique "C_Unique",
  // each followed by "$" and every column name; nullptr for other indexes.
  TORQConstraintDef* AddFromIndex(const TORQIndexDef& index);
  void Assign(const TORQConstraintDefs& other);

  void SaveToStream(TORQMetaWriter& w) const;
  void LoadFromStream(TORQMetaReader& r);
};

std::unique_ptr<TORQConstraintDef> NewConstraintDef(uint8_t type);

}  // namespace duz
