// Native numbers of query execution errors that have no number of their own
// in the engine's catalogue (resolution of columns and sort keys).
#pragma once

namespace duz {

inline constexpr int kErrInvalidQualifier = 10311;    // "Invalid table name in reference. ..."
inline constexpr int kErrQueryFieldNotFound = 10313;  // "Cannot find field %s in table %s"
inline constexpr int kErrOrderByNumber = 10314;       // "Invalid field number in ORDER BY clause: %d"
inline constexpr int kErrGroupByField = 10315;       // "Invalid field for 'GROUP BY.' ..."
inline constexpr int kErrNotGrouped = 10316;         // "Field is not included in GROUP BY list. ..."
inline constexpr int kErrHavingNotApplicable = 20244;  // "'Having' condition is not applicable"
inline constexpr int kErrGroupByExpression = 10317;   // "Expression (Name=\"%s\", ...) cannot be used with GROUP BY. ..."
inline constexpr int kErrOrderByColumn = 30195;       // "Column '%s' from ORDER BY clause not found"
inline constexpr int kErrWhereNotApplicable = 30144;  // "Search condition is not applicable"
inline constexpr int kErrOnNotApplicable = 20270;     // "ON condition for JOIN is not applicable"
inline constexpr int kErrJoinField = 10318;           // "Invalid field for join operation. ..."
inline constexpr int kErrSameTableJoin = 10319;       // "Both join fields are from the same table. ..."
inline constexpr int kErrIntoImport = 10403;          // "Error importing table. Cannot copy data due to error: %s\r\n"
inline constexpr int kErrCompareValues = 10335;       // "Cannot compare values for fields: %s, %s. Error: %s"
inline constexpr int kErrUnionType = 10336;           // "Invalid union type = %d"
inline constexpr int kErrListLengths = 10337;         // "Error - different list lengths. L1 = %d, L2 = %d"
inline constexpr int kErrEmptyFieldList = 10338;      // "Empty field list, item count = %d"
inline constexpr int kErrCorrespondingField = 10339;  // "Cannot find field %s"

}  // namespace duz
