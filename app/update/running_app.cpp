#include "app/update/running_app.h"

#include "platform/system.h"
#include "platform/text.h"

namespace duz::app {

// On Windows the list reports a bare name or a path with '\'; here it may
// also be a POSIX path, so '/' separates the folder part too.
bool ProcessNameMatches(const std::string& reported, const std::string& exeName) {
  std::string target = AsciiUpperCase(exeName);
  size_t cut = reported.find_last_of("\\:/");
  std::string fileName = cut == std::string::npos ? reported : reported.substr(cut + 1);
  return AsciiUpperCase(fileName) == target || AsciiUpperCase(reported) == target;
}

bool IsProcessRunning(const std::string& exeName) {
  bool found = false;
  for (const os::ProcessEntry& p : os::ListProcesses())
    for (const std::string& name : p.Names)
      if (ProcessNameMatches(name, exeName)) found = true;
  return found;
}

}  // namespace duz::app
