// TFilterParser: the filter expressions of store datasets. Parsing types and
// checks every operand; evaluation reads field values through a callback.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dataset/dataset.h"

namespace duz::cove {

struct FilterValue {
  enum Kind { Null, Str, Int, Float, Bool, Date, Time, DateTime } kind = Null;
  std::string s;
  int64_t i = 0;   // Int, Bool, Date (day number), Time (ms)
  double f = 0;    // Float, DateTime (day number * 86400000 + ms)
};

class TFilterParser {
 public:
  // Resolves a field name to (number, store type code); false when unknown.
  using FieldLookup = std::function<bool(const std::string& name, int& field, uint8_t& type)>;
  using FieldReader = std::function<FilterValue(int field)>;

  TFilterParser();
  ~TFilterParser();
  // Raises the parser's database errors; keeps the previous expression then.
  void Parse(const std::string& text, const FieldLookup& lookup);
  void Clear();
  bool HasExpression() const { return root_ != nullptr; }
  bool Evaluate(const FieldReader& read, TFilterOptions options) const;

  struct Node;

 private:
  std::shared_ptr<Node> root_;
};

// A slot's value for the filter (strings up to their NUL).
FilterValue SlotToFilterValue(uint8_t type, const uint8_t* slot, size_t size);

}  // namespace duz::cove
