#pragma once

#include "platform/error.h"

namespace duz {

// Archive component failure with its numeric error code; the message is
// already complete (component name, text, native error suffix). The cause,
// when known, says in plain words what went wrong beyond the code's text
// ("compression method 12 (bzip2) is not supported", a system error text).
class EZKException : public Exception {
 public:
  EZKException(int code, std::string message, std::string cause = {})
      : Exception(std::move(message)), code_(code), cause_(std::move(cause)) {}
  int Code() const noexcept { return code_; }
  const std::string& Cause() const noexcept { return cause_; }

 private:
  int code_;
  std::string cause_;
};

}  // namespace duz
