// Advanced (declared) and base (stored) type ids of expression results, and
// the folding of two operand types into the type of their combination.
#pragma once

#include <cstdint>

namespace duz {

// The base type an advanced type is stored as; bftUnknown for an id without one.
uint8_t AdvancedToBase(uint8_t advancedType);
// The first advanced type of the type table stored as that base type
// (bftDouble -> aftDouble, bftSignedInt32 -> aftInteger, bftVarchar ->
// aftString); aftUnknown for an invalid id.
uint8_t BaseToAdvanced(uint8_t baseType);

// Result type of an operation on operands typed first, second (advanced
// types): the common arithmetic base type of the two; when it is the first's
// base type the first type, when it is the second's the second type, else
// BaseToAdvanced of it. aftUnknown when the types have no common type.
uint8_t FoldResultType(uint8_t first, uint8_t second);

}  // namespace duz
