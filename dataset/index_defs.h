// Index definitions of a table: name, key fields ("A;B") and options.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace duz {

struct TIndexOptions {
  bool Primary = false;
  bool Unique = false;
  bool Descending = false;
  bool CaseInsensitive = false;
  bool Expression = false;
  bool NonMaintained = false;
  bool operator==(const TIndexOptions&) const = default;
};

// Splits a field list "A;B" into its names (blanks around names dropped; a
// comma separates names too).
std::vector<std::string> SplitFieldNames(const std::string& fields);

class TIndexDef {
 public:
  TIndexDef(std::string name, std::string fields, TIndexOptions options)
      : name_(std::move(name)), fields_(std::move(fields)), options_(options) {}

  const std::string& Name() const { return name_; }
  // Key fields as "A;B".
  const std::string& Fields() const { return fields_; }
  void SetFields(std::string fields) { fields_ = std::move(fields); }
  std::vector<std::string> FieldNames() const { return SplitFieldNames(fields_); }
  TIndexOptions Options() const { return options_; }
  void SetOptions(TIndexOptions options) { options_ = options; }
  // Fields of the key kept in descending / case-insensitive order when not all are.
  const std::string& DescFields() const { return descFields_; }
  void SetDescFields(std::string fields) { descFields_ = std::move(fields); }
  const std::string& CaseInsFields() const { return caseInsFields_; }
  void SetCaseInsFields(std::string fields) { caseInsFields_ = std::move(fields); }

 private:
  std::string name_;
  std::string fields_;
  TIndexOptions options_;
  std::string descFields_;
  std::string caseInsFields_;
};

class TIndexDefs {
 public:
  // "Duplicate index name '%s'" (names compare without regard to case; the
  // unnamed primary index may be added once).
  TIndexDef& Add(const std::string& name, const std::string& fields, TIndexOptions options = {});
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }
  TIndexDef& operator[](int index) { return *items_.at(static_cast<size_t>(index)); }
  const TIndexDef& operator[](int index) const { return *items_.at(static_cast<size_t>(index)); }
  int IndexOf(const std::string& name) const;
  TIndexDef* Find(const std::string& name);
  // "Index '%s' not found".
  TIndexDef& FindOrRaise(const std::string& name);
  // The first index whose key starts with the given fields (all of them, in
  // order, names without regard to case) and whose case-insensitive option
  // matches; nullptr when none.
  TIndexDef* GetIndexForFields(const std::string& fields, bool caseInsensitive);
  TIndexDef* FindPrimary();

 private:
  std::vector<std::unique_ptr<TIndexDef>> items_;
};

}  // namespace duz
