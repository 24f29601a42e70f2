// Errors of the configuration store: every failure is the dataset framework's
// database error carrying an English message.
#pragma once

#include <string>

#include "dataset/db_error.h"

namespace duz::cove {

// The silent exception (the class library's EAbort): raised when the user
// cancels the login dialog; error displays show nothing for it.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
};

[[noreturn]] void DatabaseError(const std::string& message);
// Raised for an unknown field type and for encode/decode without a module.
[[noreturn]] void GeneralError();

}  // namespace duz::cove
