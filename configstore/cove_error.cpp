/*
 * Turns each failure into a thrown EDatabaseError with an English message.
 */
#include "configstore/cove_error.h"

namespace duz::cove {

void DatabaseError(const std::string& message) { throw EDatabaseError(message); }

void GeneralError() { throw EDatabaseError("General error"); }

}  // namespace duz::cove
