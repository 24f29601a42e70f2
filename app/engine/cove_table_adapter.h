// The configuration-store table behind the engine surface: the store
// engine's TCoveTable.
#pragma once

#include <memory>
#include <string>

#include "app/engine/cove_table.h"

namespace duz::app {

std::unique_ptr<ICoveTable> MakeCoveTableAdapter(const std::string& name);

}  // namespace duz::app
