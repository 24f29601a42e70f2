// Field values between the engine and the dataset framework: the engine
// keeps TORQVariant values in its record buffers, the framework's field
// objects read and write a native form per field type (FieldDataSize).
#pragma once

#include "dataset/field_type.h"
#include "sqlengine/sql/value/orq_variant.h"

namespace duz {

// Writes the value in the native form of a field of that type and declared
// size; false (nothing written) for NULL or a type without a native form.
bool ORQValueToFieldData(const TORQVariant& value, TFieldType type, int size, void* buffer);

// Reads a native value of that type into target, which keeps its own type
// (the value is converted to it); a null buffer gives NULL.
void FieldDataToORQValue(const void* buffer, TFieldType type, int size, TORQVariant& target);

}  // namespace duz
