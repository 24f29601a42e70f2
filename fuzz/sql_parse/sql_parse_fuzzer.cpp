// Any text, split into statements and parsed one after the other, must parse
// or raise an engine error; a parsed CREATE TABLE must give a table
// description or a definition error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/error.h"
#include "sqlengine/exec/statements/ddl_table.h"
#include "sqlengine/exec/statements/sql_processor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace duz;
  TORQSQLProcessor processor;
  processor.SetSQL(std::string(reinterpret_cast<const char*>(data), size));
  processor.Params().AddParam().Name = "n";
  processor.Params()[0].SetAsInt32(3);
  processor.Params().AddParam().Name = "t";
  processor.Params()[1].SetAsString("Ventes");
  processor.Params().AddParam().Name = "z";  // NULL
  try {
    processor.BeginScript();
    while (processor.ParseNextStatement()) {
      if (auto* create = dynamic_cast<TORQDDLCreateTable*>(processor.CurrentCommand())) {
        try {
          create->TableMetadata();
        } catch (const Exception&) {
        }
      }
    }
  } catch (const Exception&) {
  }
  return 0;
}
