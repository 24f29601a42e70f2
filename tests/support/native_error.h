// The engine error number an SQL-engine test expects from a call: the
// EORQException's native number, 0 when the call raised nothing.
#pragma once

#include <functional>

#include "sqlengine/orq_exception.h"

namespace duz::test {

inline int NativeErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const EORQException& e) {
    return e.NativeError();
  }
  return 0;
}

}  // namespace duz::test
