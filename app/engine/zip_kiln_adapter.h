// The archive component behind the engine surface: the archive engine's
// TZipKiln with the main window's settings.
#pragma once

#include <memory>
#include <string>

#include "app/engine/main_components.h"

namespace duz::app {

std::unique_ptr<IZipKiln> MakeZipKilnAdapter(const std::string& name, const ArchiverSettings& settings);

}  // namespace duz::app
