// Native error numbers of the session layer's own messages.
#pragma once

namespace duz {

inline constexpr int kErrNilPointer = 30600;         // "Nil pointer occured"
inline constexpr int kErrPointerNil = 30601;         // "Pointer is nil"
inline constexpr int kErrInvalidFieldNo = 30602;     // "Invalid field number - FieldNo = %d, FieldCount = %d"
inline constexpr int kErrBlobOpened = 30603;         // "BLOB field already opened. FieldNo = %d, FieldName = %s"
inline constexpr int kErrReadOnlyStream = 30604;     // "Cannot write to read only stream"
inline constexpr int kErrNoProjection = 30605;       // "No fields were specified while setting projection"
inline constexpr int kErrProjectionField = 30606;    // "Cannot find field %s"
inline constexpr int kErrRenameMissing = 30607;      // "Field '%s' not found"
inline constexpr int kErrRenameExists = 30608;       // "Cannot rename field '%s'. Field '%s' already exists"
inline constexpr int kErrTableNotFound = 30609;      // "Table not found, table name = %s"
inline constexpr int kErrNotConnected = 30610;       // "Database is not connected"
inline constexpr int kErrRestructureField = 30611;   // "Cannot find field %s" (restructure map)
inline constexpr int kErrReadOnlyTable = 30612;      // "Cannot modify a read-only table"
inline constexpr int kErrDefaultExpression = 30613; // "Invalid default value '%s'"
inline constexpr int kErrRestructureInTransaction = 30614;  // "Cannot restructure table '%s' within a transaction"
inline constexpr int kErrDeleteTable = 20132;        // "Table '%s' not found"
inline constexpr int kErrEmptyTable = 20133;         // "Table '%s' not found"
inline constexpr int kErrRenameTableExists = 30451;  // "Table %s already exists"
inline constexpr int kErrRenameTableSelf = 30452;    // "Cannot rename table '%s' into itself"
inline constexpr int kErrIndexExists = 20022;        // "Cannot create index '%s'. Index already exists"
inline constexpr int kErrIndexMissing = 20021;       // "Cannot delete index '%s'. Index not found"
inline constexpr int kErrPasswordInvalid = 20298;    // "Database password is invalid."
inline constexpr int kErrDatabaseOpen = 20092;       // "Cannot create database. Database is already open"
inline constexpr int kErrNoTransaction = 20229;      // "Database is not within a transaction. Cannot perform operation"

}  // namespace duz
