// The engine's value and type vocabulary as tools and the program see it:
// the value type, the SQL type names with their advanced (declared) and base
// (stored) type ids, and the engine's dates and times.
#pragma once

#include "sqlengine/sql/value/base_types.h"
#include "sqlengine/sql/value/date_time.h"
#include "sqlengine/sql/value/orq_variant.h"
#include "sqlengine/storage/records/field_type_catalogue.h"
