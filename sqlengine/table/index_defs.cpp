/*
 * Builds, copies and serialises index definitions. Add turns a ";"-separated field list into
 * columns, checks each name against the table's fields and stores the field's own spelling.
 * SaveToStream writes only non-temporary indexes, and LoadFromStream clears Temporary on every
 * index it reads, so a temporary index is lost on a save and reload.
 */
#include "sqlengine/table/index_defs.h"

#include <algorithm>

#include "sqlengine/table/field_defs.h"

namespace duz {

namespace {
// The byte written for a true flag; the loader treats any nonzero byte as true.
constexpr uint8_t kYes = 0xFF;

// True when any list entry matches name under SameText.
bool Names(const std::vector<std::string>& list, const std::string& name) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& n) { return SameText(n, name); });
}
}  // namespace

// Cuts at each ";", trims spaces and tabs from both ends, and drops parts left empty. Looping
// while start <= size takes the text after the last ";". For "A;;B;" the parts are A, "", B and
// "", giving {A, B}; an empty list gives an empty vector.
std::vector<std::string> SplitFieldList(const std::string& list) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string part = list.substr(start, end - start);
    const auto first = part.find_first_not_of(" \t");
    const auto last = part.find_last_not_of(" \t");
    if (first != std::string::npos) out.push_back(part.substr(first, last - first + 1));
    start = end + 1;
  }
  return out;
}

void TORQIndexDef::SaveToStream(TORQMetaWriter& w) const {
  w.ShortText(Name);
  w.I32(ObjectId);
  w.U8(Kind);
  w.U8(Unique ? kYes : 0);
  w.U8(Primary ? kYes : 0);
  w.I32(static_cast<int32_t>(Columns.size()));
  w.I32(RootPageNo);
  for (const auto& c : Columns) {
    w.ShortText(c.FieldName);
    w.U8(c.Descending ? kYes : 0);
    w.U8(c.CaseInsensitive ? kYes : 0);
    w.I32(c.MaxIndexedSize);
  }
}

void TORQIndexDef::LoadFromStream(TORQMetaReader& r) {
  Name = r.ShortText(31380);
  ObjectId = r.I32(31381);
  Kind = r.U8(31382);
  Unique = r.U8(31383) != 0;
  Primary = r.U8(31384) != 0;
  const int32_t columns = r.I32(31385);
  RootPageNo = r.I32(31386);
  // The count is bounded to 0..4096 before any column is read, so a bad value raises instead of
  // driving the loop.
  if (columns < 0 || columns > 4096) RaiseORQ(31387, "Invalid index column count in metadata");
  Columns.clear();
  for (int32_t i = 0; i < columns; ++i) {
    TORQIndexColumn c;
    c.FieldName = r.ShortText(31388);
    c.Descending = r.U8(31389) != 0;
    c.CaseInsensitive = r.U8(31390) != 0;
    c.MaxIndexedSize = r.I32(31391);
    Columns.push_back(c);
  }
  // Indexes read from the stream are stored ones, so none is temporary.
  Temporary = false;
}

TORQIndexDef& TORQIndexDefs::Add(const std::string& name, const std::string& fields, const TORQIndexOptions& options,
                                 const TORQFieldDefs& fieldDefs, const std::string& descFields,
                                 const std::string& caseInsFields) {
  if (name.empty()) RaiseORQFmt(31392, "Invalid index name '%s'", name.c_str());
  auto def = std::make_unique<TORQIndexDef>();
  def->Name = CutName(name);
  def->Primary = options.Primary;
  def->Unique = options.Unique;
  const auto desc = SplitFieldList(descFields);
  const auto ci = SplitFieldList(caseInsFields);
  for (const auto& field : SplitFieldList(fields)) {
    if (fieldDefs.IndexOf(field) < 0) RaiseORQFmt(31393, "Cannot find index field '%s'", field.c_str());
    TORQIndexColumn c;
    c.FieldName = fieldDefs[fieldDefs.IndexOf(field)].Name;
    // With the option off no column is descending. With it on and descFields empty, every column
    // is descending; otherwise only the columns descFields names are. Example: fields "A;B" with
    // descFields "B" gives A ascending and B descending. CaseInsensitive follows the same rule.
    c.Descending = options.Descending && (desc.empty() || Names(desc, field));
    c.CaseInsensitive = options.CaseInsensitive && (ci.empty() || Names(ci, field));
    def->Columns.push_back(c);
  }
  // The definition keeps RootPageNo at -1.
  return Add(std::move(def));
}

void TORQIndexDefs::Assign(const TORQIndexDefs& other) {
  Clear();
  // Each definition is copied whole, including Temporary and RootPageNo.
  for (int i = 0; i < other.Count(); ++i) Add(std::make_unique<TORQIndexDef>(other[i]));
}

void TORQIndexDefs::SaveToStream(TORQMetaWriter& w) const {
  int32_t stored = 0;
  // Counted first so that the stored count equals the number of definitions written.
  for (int i = 0; i < Count(); ++i) stored += Item(i).Temporary ? 0 : 1;
  w.I32(stored);
  for (int i = 0; i < Count(); ++i)
    if (!Item(i).Temporary) Item(i).SaveToStream(w);
}

void TORQIndexDefs::LoadFromStream(TORQMetaReader& r) {
  Clear();
  const int32_t n = r.I32(31394);
  if (n < 0) RaiseORQ(31395, "Invalid index count in metadata");
  for (int32_t i = 0; i < n; ++i) {
    auto def = std::make_unique<TORQIndexDef>();
    def->LoadFromStream(r);
    Add(std::move(def));
  }
}

}  // namespace duz
