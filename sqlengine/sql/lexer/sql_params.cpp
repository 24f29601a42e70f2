/*
 * Holds parameters through unique_ptr, so references from AddParam stay valid as the list grows;
 * names match ignoring ASCII case.
 */
#include "sqlengine/sql/lexer/sql_params.h"

#include "sqlengine/sql/lexer/ascii.h"

namespace duz {

TORQSQLParam& TORQSQLParams::AddParam() {
  items_.push_back(std::make_unique<TORQSQLParam>());
  return *items_.back();
}

void TORQParamUse::Rebind() {
  TORQVariant::operator=(*Source);
  // Each registered copy receives the source's current value too.
  for (TORQVariant* copy : Copies) *copy = *Source;
}

const TORQSQLParam* TORQSQLParams::FindParam(std::string_view name) const {
  for (const auto& p : items_)
    if (AsciiEqualNoCase(p->Name, name)) return p.get();
  return nullptr;
}

}  // namespace duz
