#pragma once

#include "dataset/db_error.h"

namespace duz {

// A stream that could not move the bytes asked for.
class EStreamError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace duz
