// The rows of the settings database ssn.prm at version 3.6.
#pragma once

#include <vector>

#include "demo_rows.h"

namespace duz::demo {

std::vector<TableRows> MakeSettingsRows(const std::vector<int>& years);

}  // namespace duz::demo
