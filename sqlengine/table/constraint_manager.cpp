/*
 * Works on the constraints of one table's metadata. NameConstraints gives unnamed not-null and
 * check constraints names that are not yet taken. BindConstraints turns the name in Names[2], and
 * each key column's name, into object ids. Check tests one record against every constraint in
 * order and stops at the first violation. Check looks fields up by the ids that binding sets, so
 * BindConstraints must run after metadata is loaded or changed. On a violation Check either throws
 * EORQException or returns false, depending on Raise, and it leaves duplicate-key questions to a
 * TORQKeyChecker.
 */
#include "sqlengine/table/constraint_manager.h"

#include <random>

#include "platform/error.h"
#include "sqlengine/orq_exception.h"

namespace duz {

void TORQBaseConstraintManager::NameConstraints() {
  auto& cs = meta_.Constraints;
  for (int i = 0; i < cs.Count(); ++i) {
    TORQConstraintDef& c = cs[i];
    if (!c.Name.empty()) continue;
    // Unnamed primary or unique constraints are refused. Those take their names from AddFromIndex
    // instead.
    if (c.Type != ctNotNull && c.Type != ctCheck) RaiseORQ(30038, "Not implemented yet");
    const std::string base =
        std::string("$") + (c.Type == ctNotNull ? "C_NotNull" : "C_Check") + "$" + c.Names[1] + "$" + c.Names[2];
    std::string name = CutName(base);
    // On a clash a random number is appended to the base name, not to the previous attempt, for
    // example base + "4711". Tries repeat until the name is free.
    while (cs.IndexOf(name) >= 0) {
      int n = 0;
      // The injected source is used when set. Otherwise one static generator, seeded once, is
      // shared by every manager, and it yields 0..65534.
      if (RandomBelow65535) {
        n = RandomBelow65535();
      } else {
        static std::mt19937 gen(std::random_device{}());
        n = static_cast<int>(gen() % 65535);
      }
      name = CutName(base + std::to_string(n));
    }
    c.Name = name;
  }
}

void TORQBaseConstraintManager::BindConstraints() {
  auto& cs = meta_.Constraints;
  for (int i = 0; i < cs.Count(); ++i) {
    TORQConstraintDef& c = cs[i];
    if (c.Type == ctPrimary || c.Type == ctUnique) {
      const bool primary = c.Type == ctPrimary;
      TORQIndexDef* index = meta_.Indexes.Find(c.Names[2]);
      // Primary and unique constraints report a missing index with different error numbers.
      if (!index) RaiseORQFmt(primary ? 30325 : 30326, "Index '%s' not found", c.Names[2].c_str());
      c.Ids[2] = index->ObjectId;
      // Each key column's id is resolved by its field name.
      for (auto& col : static_cast<TORQConstraintDefUnique&>(c).Columns) {
        TORQFieldDef* f = meta_.Fields.Find(col.Name);
        if (!f) RaiseORQFmt(primary ? 30331 : 30332, "Field '%s' not found", col.Name.c_str());
        col.Id = f->ObjectId;
      }
    } else if (c.Type == ctNotNull || c.Type == ctCheck) {
      // For not-null and check constraints, Names[2] holds the field name.
      TORQFieldDef* f = meta_.Fields.Find(c.Names[2]);
      if (!f) RaiseORQFmt(30027, "Field '%s' not found", c.Names[2].c_str());
      c.Ids[2] = f->ObjectId;
    } else {
      RaiseORQ(30037, "Not implemented yet");
    }
  }
}

// Position of the field in Fields, or a negative value when no field has that id.
int TORQBaseConstraintManager::FieldById(int32_t id) const { return meta_.Fields.IndexOfId(id); }

bool TORQBaseConstraintManager::Fail(bool raise, int number, const std::string& message) {
  // Returns false only when the caller asked not to raise.
  if (raise) throw EORQException(message, number, true);
  return false;
}

bool TORQBaseConstraintManager::Check(const TORQConstraintCheck& k, const TORQRecordLayout& layout,
                                      TORQKeyChecker* keys) {
  auto& cs = meta_.Constraints;
  for (int i = 0; i < cs.Count(); ++i) {
    const TORQConstraintDef& c = cs[i];
    switch (c.Type) {
      case ctNotNull: {
        int f = FieldById(c.Ids[2]);
        if (f < 0) RaiseORQFmt(30024, "Field #%d not found", c.Ids[2]);
        // Fields are addressed by position in the record layout, found through the bound object
        // id.
        if (layout.IsNull(k.Record, f))
          return Fail(k.Raise, 30026,
                      Format("Constraint '%s' violated. Value in field '%s' cannot be null", c.Name.c_str(),
                             meta_.Fields[f].Name.c_str()));
        break;
      }
      case ctCheck: {
        int f = FieldById(c.Ids[2]);
        if (f < 0) RaiseORQFmt(30028, "Field #%d not found", c.Ids[2]);
        // A null value passes a check constraint; only not-null rejects nulls.
        if (layout.IsNull(k.Record, f)) break;
        const auto& check = static_cast<const TORQConstraintDefCheck&>(c);
        const TORQVariant v = layout.GetValue(k.Record, f);
        const std::string field = meta_.Fields[f].Name;
        // A null bound means there is no limit on that side. Only strictly lower or higher values
        // fail. With bounds 1 and 10, the value 0 fails with 30029 and 10 passes.
        if (!check.MinValue.IsNull() && v.Compare(check.MinValue) == crLess)
          return Fail(k.Raise, 30029,
                      Format("Constraint '%s' violated. Value in field '%s' cannot be lower than '%s'", c.Name.c_str(),
                             field.c_str(), check.MinValue.AsString().c_str()));
        if (!check.MaxValue.IsNull() && v.Compare(check.MaxValue) == crGreater)
          return Fail(k.Raise, 30030,
                      Format("Constraint '%s' violated. Value in field '%s' cannot be greater than '%s'",
                             c.Name.c_str(), field.c_str(), check.MaxValue.AsString().c_str()));
        break;
      }
      case ctUnique:
      case ctPrimary: {
        // Without CheckKeys, key constraints are skipped entirely, including the primary-key null
        // test.
        if (!k.CheckKeys) break;
        const auto& u = static_cast<const TORQConstraintDefUnique&>(c);
        if (c.Type == ctPrimary) {
          // The primary test fails only when every column is null, and a column whose field is not
          // found counts as null. The column names are joined for the message, for example "A,B".
          bool allNull = true;
          std::string names;
          for (const auto& col : u.Columns) {
            int f = FieldById(col.Id);
            if (f >= 0 && !layout.IsNull(k.Record, f)) allNull = false;
            names += (names.empty() ? "" : ",") + col.Name;
          }
          if (allNull)
            return Fail(k.Raise, 30330,
                        Format("Constraint '%s' violated. Value in field '%s' cannot be null", c.Name.c_str(),
                               names.c_str()));
        }
        // An empty table cannot hold a duplicate, and without a checker no duplicate test is made.
        if (k.RecordCount == 0 || !keys) break;
        // An insert asks only about the new record. An update also passes the old record and the
        // record's id.
        const bool ok = k.Inserting ? keys->CanInsertKey(k.SessionId, c.Ids[2], k.Record)
                                    : keys->CanChangeKey(k.SessionId, c.Ids[2], k.OldRecord, k.Record, k.Id);
        if (!ok) {
          if (c.Type == ctPrimary)
            return Fail(k.Raise, 30319, Format("Primary Key constraint '%s' violated. Duplicate found.", c.Name.c_str()));
          return Fail(k.Raise, 30320, Format("Constraint unique '%s' violated. Duplicate found.", c.Name.c_str()));
        }
        break;
      }
      default:
        RaiseORQ(30036, "Not implemented yet");
    }
  }
  // True once every constraint has passed or been skipped.
  return true;
}

}  // namespace duz
