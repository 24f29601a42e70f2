#pragma once

#include <string>

#include "platform/error.h"

namespace duz {

// The dataset framework's database error (EDatabaseError): raised by the
// framework itself and by the configuration store.
class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

// Text that cannot be read as a number, date or time ("'x' is not a valid
// integer value"), and a date or time that cannot be encoded. Conversions are
// framework errors, so they are database errors too.
class EConvertError : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

// A variant value that cannot be converted to the type asked for
// ("Could not convert variant of type (Null) into type (Integer)").
class EVariantTypeCastError : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

// The silent exception: ends an operation the user cancelled (a login dialog
// answered with Cancel). Error displays show nothing for it.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
};

[[noreturn]] inline void DatabaseError(const std::string& message) { throw EDatabaseError(message); }

}  // namespace duz
