// The SQL engine's components behind the engine surface: TORQDatabase and
// TORQTable with the settings of the main window's components.
#pragma once

#include <memory>
#include <string>

#include "app/engine/main_components.h"

namespace duz::app {

std::unique_ptr<IORQDatabase> MakeORQDatabaseAdapter(const std::string& name, const DatabaseSettings& settings);
std::unique_ptr<IORQTable> MakeORQTableAdapter(const std::string& name, const TableSettings& settings);
std::unique_ptr<IORQQuery> MakeORQQueryAdapter(const std::string& name, const QuerySettings& settings);

}  // namespace duz::app
