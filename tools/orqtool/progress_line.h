// A progress line for the long subcommands, redrawn in place on a terminal
// (standard error); nothing when it is not a terminal.
#pragma once

#include "sqlengine/api/orq_database.h"

namespace duz::orqtool {

// A progress handler that draws "<label> NN%" and never stops the operation.
TORQProgressEvent ProgressLine(const char* label);
// Ends the line when one was drawn.
void EndProgressLine();

}  // namespace duz::orqtool
