// Any text must either tokenise or raise an engine error; the cursor
// interface must stay in bounds whatever the parser asks of it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sqlengine/orq_exception.h"
#include "sqlengine/sql/lexer/lexer.h"
#include "sqlengine/sql/lexer/sql_params.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace duz;
  if (size == 0) return 0;
  const bool noParams = data[0] & 1;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  TORQSQLParams params;
  params.AddParam().Name = "a";
  params.AddParam().Name = "ID_Vente";
  try {
    TORQLexer lexer(text, noParams, &params);
    TToken tok;
    while (lexer.GetNextCommand()) {
      lexer.GetCurrentToken(tok);
      while (lexer.GetNextToken(tok)) lexer.LookNextToken(tok);
      lexer.SetCurrentTokenNo(-1, tok);
      lexer.SetCurrentTokenNo(1 << 30, tok);
    }
  } catch (const EORQException&) {
  }
  return 0;
}
