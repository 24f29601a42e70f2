// Errors of the configuration store: every failure is the dataset framework's
// database error carrying an English message.
#pragma once

#include <string>

#include "dataset/db_error.h"

namespace duz::cove {

// A cancelled login raises the framework's silent EAbort (dataset/db_error.h).

[[noreturn]] void DatabaseError(const std::string& message);
// Raised for an unknown field type and for encode/decode without a module.
[[noreturn]] void GeneralError();

}  // namespace duz::cove
