// Parts of the SQL engine that this build does not contain yet (the
// statement processor behind queries, the database rebuild). Their settings
// are kept, closing does nothing, and every operation that needs them raises
// EEngineUnavailable with a message that names the component, so a run stops
// there with a clear error.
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

inline constexpr const char* kSqlEngineUnavailable = "SQL statements not available in this build";

std::unique_ptr<IORQQuery> MakeUnavailableQuery(const std::string& name, const std::string& sql);

}  // namespace duz::app
