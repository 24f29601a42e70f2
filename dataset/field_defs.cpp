/*
 * Keeps an ordered list of field definitions whose names are unique without regard to case. Add
 * checks the name and size, then numbers each new definition one past the current count, so field
 * numbers run from 1 in order of addition. Find, FindOrRaise and Names build on IndexOf's linear
 * scan.
 */
#include "dataset/field_defs.h"

#include "dataset/db_consts.h"
#include "dataset/db_error.h"
#include "platform/text.h"

namespace duz {

TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required) {
  // Checked in this order: empty name, duplicate name, negative size; a size of 0 is accepted.
  if (name.empty()) DatabaseError(dbmsg::kFieldNameMissing);
  if (IndexOf(name) >= 0) DatabaseError(Format(dbmsg::kDuplicateFieldName, name.c_str()));
  if (size < 0) DatabaseError(dbmsg::kInvalidFieldSize);
  // Count() is evaluated before push_back runs, so the first definition gets FieldNo 1.
  items_.push_back(std::make_unique<TFieldDef>(name, type, size, required, Count() + 1));
  return *items_.back();
}

int TFieldDefs::IndexOf(const std::string& name) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (SameText(items_[i]->Name(), name)) return static_cast<int>(i);
  return -1;
}

TFieldDef* TFieldDefs::Find(const std::string& name) {
  const int i = IndexOf(name);
  return i < 0 ? nullptr : items_[static_cast<size_t>(i)].get();
}

TFieldDef& TFieldDefs::FindOrRaise(const std::string& name) {
  TFieldDef* def = Find(name);
  if (!def) DatabaseError(Format(dbmsg::kFieldNotFound, name.c_str()));
  return *def;
}

std::vector<std::string> TFieldDefs::Names() const {
  std::vector<std::string> names;
  for (const auto& d : items_) names.push_back(d->Name());
  return names;
}

}  // namespace duz
