// Any text, parsed as a condition, a value or a filter, bound to a small row
// and evaluated, must either work or raise an engine (or conversion) error.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sqlengine/orq_exception.h"
#include "sqlengine/sql/expr/expression.h"
#include "sqlengine/sql/value/orq_variant.h"

namespace {

using namespace duz;

// Fixed five-column row that expressions bind to. cols_ and values_ are filled together, so index
// i describes the same column in both. Cout is given no value and stays NULL.
class Row : public IORQRowSource {
 public:
  Row() {
    Add("T", "V1", "ID_Vente", aftInteger, bftSignedInt32).SetAsInt32(7);
    Add("T", "V1", "Nom", aftString, bftVarchar).SetAsString("Dupont");
    Add("L", "V3", "Cout", aftCurrency, bftCurrency);  // NULL
    Add("L", "V3", "Quand", aftDate, bftDate).SetAsDate(739594);
    Add("L", "V3", "Flag", aftBoolean, bftBoolean).SetAsBoolean(true);
  }
  int ColumnCount() const override { return static_cast<int>(cols_.size()); }
  // Neither accessor checks bounds; i must lie in [0, ColumnCount()).
  const TORQColumnInfo& Column(int i) const override { return cols_[static_cast<size_t>(i)]; }
  const TORQVariant& ColumnValue(int i) const override { return values_[static_cast<size_t>(i)]; }

 private:
  // Appends the column description and an empty variant of the base type at the same index. It
  // returns the new value so the caller can set it at once. The reference is only good until the
  // next push_back reallocates values_.
  TORQVariant& Add(const char* table, const char* alias, const char* name, TAdvancedFieldType type, uint8_t base) {
    TORQColumnInfo c;
    c.TableName = table;
    c.Alias = alias;
    c.Name = name;
    c.Type = type;
    cols_.push_back(c);
    values_.emplace_back(base);
    return values_.back();
  }
  std::vector<TORQColumnInfo> cols_;
  std::vector<TORQVariant> values_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte selects the mode (0 condition, 1 value, 2 filter) and bit 4 sets case folding.
  // For example, 6 gives mode 0 and 6 & 4 = 4, a case-insensitive search condition.
  const int mode = data[0] % 3;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  Row row;
  try {
    TORQExpressionOptions o;
    o.Partial = mode == 2;
    o.CaseInsensitive = data[0] & 4;
    TORQExpression e(o);
    std::unique_ptr<TORQLexer> lexer;
    if (mode == 2) {
      e.ParseFilter(text);
    } else {
      lexer = std::make_unique<TORQLexer>(text, true);
      // Text with no command to lex returns before any parsing.
      if (!lexer->GetNextCommand()) return 0;
      if (mode == 0) {
        e.ParseSearchCondition(*lexer);
      } else if (!e.ParseValue(*lexer)) {
        return 0;
      }
    }
    e.Bind(row);
    e.ResultType();
    e.ResetAggregates();
    e.Accumulate();
    e.Evaluate();
    std::vector<int> l, r;
    // The same row stands on both sides, so equi-join extraction sees identical column sets.
    e.ExtractEquiJoin(row, row, l, r);
    e.ExtractApplicable(row);
    TORQExpression::IsValidValueExpression(text);
  } catch (const Exception&) {
  }
  return 0;
}
