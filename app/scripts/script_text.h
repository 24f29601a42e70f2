// Turns a script written in the source (UTF-8, lines ended by LF) into the
// stored script text: lines joined by CR LF, Windows-1252.
#pragma once

#include <string>
#include <string_view>

namespace duz::app::scripts {

std::string StoredScriptText(std::string_view utf8Lines);

}  // namespace duz::app::scripts
