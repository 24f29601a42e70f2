// The "Vérifier" check: reads the product record of the installation's
// configuration store and shows product, edition, version and build.
#pragma once

#include "app/engine/cove_table.h"
#include "app/update/main_view.h"

namespace duz::app {

// Shows a path error and changes nothing when D\scg.fnc is missing. Engine
// errors propagate to the caller's error display.
void CheckInstallation(IMainView& view, ICoveTable& db);

}  // namespace duz::app
