// Result codes of the cursor's record operations and their conversion into
// EORQEngineError ("Orqstone Engine Error # <code> <text>").
#pragma once

#include <string>

#include "sqlengine/orq_exception.h"

namespace duz {

enum TORQResultCode : int {
  rcOk = 0,
  rcAddError = -1,
  rcUpdateError = -2,
  rcDeleteError = -3,
  rcUpdateModified = -4,
  rcDeleteModified = -5,
  rcUpdateDeleted = -6,
  rcDeleteDeleted = -7,
  rcConstraint = -8,  // text: the message of the underlying error
  rcTempUpdate = -9,
  rcTempDelete = -10,
  rcTempCancel = -11,
  rcRecordLocked = -12,
  rcTableLocked = -13,
};

// The fixed text of a code ("" for rcOk, rcConstraint and unknown codes).
std::string EngineErrorText(int code);
// "Orqstone Engine Error # " + code + " " + text; for rcConstraint the text
// is `underlying`, for the other codes a non-empty `underlying` (the cause)
// follows the text in parentheses.
std::string EngineErrorMessage(int code, const std::string& underlying = "");
[[noreturn]] void RaiseEngineError(int code, const std::string& underlying = "");

}  // namespace duz
