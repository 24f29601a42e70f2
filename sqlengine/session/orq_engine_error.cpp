/*
 * Turns the cursor's negative result codes into EORQEngineError messages: each code has a fixed
 * text, and EngineErrorMessage puts "Orqstone Engine Error # " and the code in front of it.
 */
#include "sqlengine/session/orq_engine_error.h"

namespace duz {

std::string EngineErrorText(int code) {
  switch (code) {
    case rcAddError: return "Error adding record";
    case rcUpdateError: return "Error updating record";
    case rcDeleteError: return "Error deleting record";
    case rcUpdateModified: return "Error updating record - record was modified by other process";
    case rcDeleteModified: return "Error deleting record - record was modified by other process";
    case rcUpdateDeleted: return "Error updating record - record was deleted by other process";
    case rcDeleteDeleted: return "Error deleting record - record was deleted by other process";
    case rcTempUpdate: return "Cannot update record in temporary mode";
    case rcTempDelete: return "Cannot delete record in temporary mode";
    case rcTempCancel: return "Cannot cancel operation in temporary mode";
    case rcRecordLocked: return "Record is locked";
    case rcTableLocked: return "Table is locked";
    // rcOk, rcConstraint and any unlisted code fall here and get empty text.
    default: return "";
  }
}

std::string EngineErrorMessage(int code, const std::string& underlying) {
  const std::string head = "Orqstone Engine Error # " + std::to_string(code) + " ";
  // A constraint error has no text of its own, so the underlying message takes its place: code -8
  // gives "Orqstone Engine Error # -8 " followed by that message.
  if (code == rcConstraint) return head + underlying;
  // The cause (a full disk, say) follows the code's own text, so that the
  // message still starts as callers know it and support can see why.
  if (underlying.empty()) return head + EngineErrorText(code);
  return head + EngineErrorText(code) + " (" + underlying + ")";
}

void RaiseEngineError(int code, const std::string& underlying) {
  throw EORQEngineError(code, EngineErrorMessage(code, underlying));
}

}  // namespace duz
