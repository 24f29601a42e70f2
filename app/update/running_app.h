// Whether any process of the system runs an executable of a given name.
#pragma once

#include <string>

namespace duz::app {

// True when the file-name part of reported (after the last '\', ':' or '/'),
// or the whole of reported, equals exeName after ASCII upper-casing. No
// wildcards, no trimming.
bool ProcessNameMatches(const std::string& reported, const std::string& exeName);

// Walks the whole process list (every name each process reports).
bool IsProcessRunning(const std::string& exeName);

}  // namespace duz::app
