// Conversion between TORQVariant and the data-access layer's Variant (field
// values, parameters, lookup results of the dataset components).
#pragma once

#include "dataset/variant.h"
#include "sqlengine/sql/value/orq_variant.h"

namespace duz {

// Sets target from source with the setter rules: a typed target keeps its
// type (the value is converted to it), an untyped one takes the type that
// matches the variant's kind. Empty and Null give a NULL of the target's
// type. A kind without a mapping (an array of variants) raises "Unsupported
// Variant Type %s".
void AssignFromVariant(TORQVariant& target, const Variant& source);

// The variant of the kind matching the value's type; NULL gives Null.
Variant ToVariant(const TORQVariant& value);

}  // namespace duz
