// Components of an engine that this build does not contain. Their settings
// are kept, closing does nothing, and every operation that needs the engine
// (connect, open, run a statement, rebuild) raises EEngineUnavailable with a
// message that names the engine, so a run stops there with a clear error.
#pragma once

#include <memory>
#include <string>

#include "app/engine/main_components.h"
#include "platform/error.h"

namespace duz::app {

class EEngineUnavailable : public Exception {
 public:
  using Exception::Exception;
};

inline constexpr const char* kSqlEngineUnavailable = "SQL engine not available in this build";

std::unique_ptr<IORQDatabase> MakeUnavailableDatabase(const std::string& name);
std::unique_ptr<IORQTable> MakeUnavailableTable(const std::string& name);
std::unique_ptr<IORQQuery> MakeUnavailableQuery(const std::string& name, const std::string& sql);

}  // namespace duz::app
