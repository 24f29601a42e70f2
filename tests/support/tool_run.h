// Runs one of the project's command-line tools (build/bin) as a child
// process, its standard output and error captured in files of a folder.
#pragma once

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace duz::test {

struct ToolResult {
  int exit = -1;  // -1 when it could not start or ended by a signal
  std::string out, err;
};

// binDir: the build's bin folder; tool: its file name there.
ToolResult RunTool(const std::string& binDir, const std::string& tool, const TempDir& dir,
                   std::vector<std::string> args);
// The same with workDir as the child's current folder.
ToolResult RunToolIn(const std::string& binDir, const std::string& tool, const TempDir& dir,
                     const std::string& workDir, std::vector<std::string> args);
std::string ReadWholeFile(const std::string& path);

}  // namespace duz::test
