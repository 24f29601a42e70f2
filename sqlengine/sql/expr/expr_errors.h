// Native numbers of the expression messages whose raise sites have no number
// of their own elsewhere in the engine.
#pragma once

namespace duz {

inline constexpr int kErrFieldNotFound = 30199;      // "Field '%s' not found"
inline constexpr int kErrAmbiguousField = 30200;     // "Ambiguous field reference to '%s'"
inline constexpr int kErrNotBound = 30201;           // "Dataset and AO not assigned"
inline constexpr int kErrSubqueryFields = 30202;     // one result field (as a value)
inline constexpr int kErrSubqueryListFields = 30234; // one result field (as a list of values)
inline constexpr int kErrSubqueryNoRow = 30205;      // "... contains 0 rows"
inline constexpr int kErrSubqueryManyRows = 30208;   // "... only one row"
inline constexpr int kErrKeyCount = 30215;           // "Count of FieldNames ..."
inline constexpr int kErrConstDateFormat = 30096;    // "Const DateFormat string expected ..."
inline constexpr int kErrStringArgument = 30218;     // "String argument expected for function ..."
inline constexpr int kErrCommaExpected = 30225;      // POWER without its comma

}  // namespace duz
