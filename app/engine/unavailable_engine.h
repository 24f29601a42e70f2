// Parts of the SQL engine that this build does not contain yet (the
// database rebuild). Operations that need them raise EEngineUnavailable with
// a message that names the component, so a run stops there with a clear
// error.
#pragma once

#include "platform/error.h"

namespace duz::app {

class EEngineUnavailable : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace duz::app
