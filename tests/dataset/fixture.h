// A small people table on the in-memory dataset: Id, Name (size 10), Age,
// Born (date), Paid (currency), Active (boolean), Notes (memo).
#pragma once

#include <string>
#include <vector>

#include "mem_dataset.h"

namespace duz::test {

inline void DefinePeople(MemDataSet& ds) {
  ds.FieldDefs().Add("Id", ftInteger, 0, true);
  ds.FieldDefs().Add("Name", ftString, 10);
  ds.FieldDefs().Add("Age", ftSmallint);
  ds.FieldDefs().Add("Born", ftDate);
  ds.FieldDefs().Add("Paid", ftCurrency);
  ds.FieldDefs().Add("Active", ftBoolean);
  ds.FieldDefs().Add("Notes", ftMemo);
}

// Opens ds with the given names (ids 1..n, ages 20, 21, ...).
inline void FillPeople(MemDataSet& ds, const std::vector<std::string>& names) {
  DefinePeople(ds);
  ds.Open();
  int id = 1;
  for (const std::string& name : names) {
    ds.Append();
    ds.FieldByName("Id").SetAsInteger(id);
    ds.FieldByName("Name").SetAsString(name);
    ds.FieldByName("Age").SetAsInteger(19 + id);
    ds.Post();
    ++id;
  }
  ds.First();
}

// Names of the visible records, walking from the first.
inline std::vector<std::string> VisibleNames(MemDataSet& ds) {
  std::vector<std::string> names;
  for (ds.First(); !ds.Eof(); ds.Next()) names.push_back(ds.FieldByName("Name").AsString());
  return names;
}

}  // namespace duz::test
