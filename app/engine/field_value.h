// Values of fields that are not plain text (the totals loop copies integers
// and currency values between query results and tables) travel as the
// dataset framework's Variant.
#pragma once

#include "dataset/variant.h"

namespace duz::app {

using FieldValue = duz::Variant;

}  // namespace duz::app
