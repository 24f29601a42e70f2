/*
 * Keeps a table's index definitions as an owned list of TIndexDef objects, looked up by name
 * without regard to case. Key fields are stored as one text and split into names by
 * SplitFieldNames only when a lookup needs them. GetIndexForFields picks the first index whose key
 * begins with the wanted fields, and FindPrimary the first one flagged Primary.
 */
#include "dataset/index_defs.h"

#include "dataset/db_consts.h"
#include "dataset/db_error.h"
#include "platform/text.h"

namespace duz {

// Only spaces are trimmed and empty pieces are dropped, so " A ; ;B," gives {"A", "B"}.
std::vector<std::string> SplitFieldNames(const std::string& fields) {
  std::vector<std::string> names;
  std::string current;
  auto flush = [&] {
    size_t b = current.find_first_not_of(' ');
    size_t e = current.find_last_not_of(' ');
    if (b != std::string::npos) names.push_back(current.substr(b, e - b + 1));
    current.clear();
  };
  for (char ch : fields) {
    if (ch == ';' || ch == ',')
      flush();
    else
      current += ch;
  }
  flush();
  return names;
}

TIndexDef& TIndexDefs::Add(const std::string& name, const std::string& fields, TIndexOptions options) {
  // The check goes through IndexOf, so "Cust" and "CUST" count as the same name.
  if (IndexOf(name) >= 0) DatabaseError(Format(dbmsg::kDuplicateIndexName, name.c_str()));
  items_.push_back(std::make_unique<TIndexDef>(name, fields, options));
  return *items_.back();
}

int TIndexDefs::IndexOf(const std::string& name) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (SameText(items_[i]->Name(), name)) return static_cast<int>(i);
  return -1;
}

TIndexDef* TIndexDefs::Find(const std::string& name) {
  const int i = IndexOf(name);
  return i < 0 ? nullptr : items_[static_cast<size_t>(i)].get();
}

TIndexDef& TIndexDefs::FindOrRaise(const std::string& name) {
  TIndexDef* def = Find(name);
  if (!def) DatabaseError(Format(dbmsg::kIndexNotFound, name.c_str()));
  return *def;
}

TIndexDef* TIndexDefs::GetIndexForFields(const std::string& fields, bool caseInsensitive) {
  const std::vector<std::string> wanted = SplitFieldNames(fields);
  // A field list that is empty or holds only blanks and separators matches no index.
  if (wanted.empty()) return nullptr;
  for (auto& def : items_) {
    if (def->Options().CaseInsensitive != caseInsensitive) continue;
    const std::vector<std::string> key = def->FieldNames();
    // A key shorter than the wanted list can't start with it. With key "A;B", fields "A" and "a;b"
    // match, but "B" and "A;B;C" do not.
    if (key.size() < wanted.size()) continue;
    bool match = true;
    for (size_t i = 0; i < wanted.size() && match; ++i) match = SameText(key[i], wanted[i]);
    if (match) return def.get();
  }
  return nullptr;
}

TIndexDef* TIndexDefs::FindPrimary() {
  for (auto& def : items_)
    if (def->Options().Primary) return def.get();
  return nullptr;
}

}  // namespace duz
