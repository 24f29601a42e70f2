// The child side of an engine test: serves command lines through a server's
// Run, answering an engine error with "code N" and any other engine
// exception with "error N" so the parent can assert on the number.
#pragma once

#include <sstream>
#include <string>

#include "sqlengine/orq_exception.h"
#include "sqlengine/session/orq_engine_error.h"
#include "support/command_child.h"

namespace duz::test {

template <class Server>
int ServeEngineCommands(Server& server) {
  return ServeCommandLines([&](std::istringstream& in) -> std::string {
    try {
      return server.Run(in);
    } catch (const EORQEngineError& e) {
      return "code " + std::to_string(e.Code());
    } catch (const EORQException& e) {
      return "error " + std::to_string(e.NativeError());
    }
  });
}

}  // namespace duz::test
