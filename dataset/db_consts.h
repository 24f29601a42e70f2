// Message texts of the dataset framework (printf templates for Format).
#pragma once

namespace duz::dbmsg {

// Each constant is a printf template for Format, so the count and order of %s are part of its
// contract. Callers pass one string per %s in that order; messages without %s take no arguments.
inline constexpr const char* kFieldNotFound = "Field '%s' not found";
inline constexpr const char* kDataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* kDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* kDataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr const char* kNotEditing = "Dataset not in edit or insert mode";
inline constexpr const char* kDataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* kFieldReadOnly = "Field '%s' cannot be modified";
inline constexpr const char* kFieldRequired = "Field '%s' must have a value";
// First the field name, then the name of the requested type.
inline constexpr const char* kFieldAccessError = "Cannot access field '%s' as type %s";
// The rejected text first, then the field name.
inline constexpr const char* kInvalidIntegerValue = "'%s' is not a valid integer value for field '%s'";
inline constexpr const char* kInvalidFloatValue = "'%s' is not a valid floating point value for field '%s'";
inline constexpr const char* kInvalidBoolValue = "'%s' is not a valid boolean value for field '%s'";
// Four strings: the value, the field name, then the lower and upper bounds, all already formatted
// as text.
inline constexpr const char* kFieldRangeError = "%s is not a valid value for field '%s'. The allowed range is %s to %s";
inline constexpr const char* kDuplicateFieldName = "Duplicate field name '%s'";
inline constexpr const char* kDuplicateIndexName = "Duplicate index name '%s'";
inline constexpr const char* kFieldNameMissing = "Field name missing";
inline constexpr const char* kIndexNotFound = "Index '%s' not found";
inline constexpr const char* kNoIndexForFields = "'%s' has no index for fields '%s'";
inline constexpr const char* kParameterNotFound = "Parameter '%s' not found";
inline constexpr const char* kRecordNotFound = "Record not found";
inline constexpr const char* kFieldIndexError = "Field index out of range";
inline constexpr const char* kInvalidFieldSize = "Invalid field size";
inline constexpr const char* kUnknownFieldType = "Field '%s' is of an unknown type";
inline constexpr const char* kValueCountMismatch = "Variant or safe array index out of bounds";
// Plain texts rather than templates; they contain no %s.
inline constexpr const char* kTextTrue = "True";
inline constexpr const char* kTextFalse = "False";

// Conversions.
inline constexpr const char* kInvalidInteger = "'%s' is not a valid integer value";
inline constexpr const char* kInvalidFloat = "'%s' is not a valid floating point value";
// date_time.cpp passes the rejected input text as the single argument.
inline constexpr const char* kInvalidDate = "'%s' is not a valid date";
inline constexpr const char* kInvalidTime = "'%s' is not a valid time";
inline constexpr const char* kInvalidDateTime = "'%s' is not a valid date and time";
// No placeholders: EncodeDate and EncodeTime throw these texts unchanged.
inline constexpr const char* kDateEncodeError = "Invalid argument to date encode";
inline constexpr const char* kTimeEncodeError = "Invalid argument to time encode";
// Two type names: the variant's current type, then the target type.
inline constexpr const char* kVarTypeCast = "Could not convert variant of type (%s) into type (%s)";
inline constexpr const char* kVarOverflow = "Overflow while converting variant of type (%s) into type (%s)";

// Streams.
inline constexpr const char* kStreamRead = "Stream read error";
inline constexpr const char* kStreamWrite = "Stream write error";

}  // namespace duz::dbmsg
