// Evaluators and result-type rules behind the function table (internal to
// the function library).
#pragma once

#include <span>

#include "sqlengine/sql/functions/function_library.h"

namespace duz::fn {

using Args = std::span<const TORQVariant>;
using ArgTypes = std::span<const TORQFunctionArg>;

// True when any argument is NULL. Evaluators call it after typing their result, so that NULL in
// gives a typed NULL out.
bool AnyNull(Args args);
// Throws "Invalid floating point operation". The mathematical functions use it for arguments
// outside their domain and for whole results beyond the 32-bit range.
[[noreturn]] void InvalidOperation();

// strings
void Upper(Args a, TORQVariant& r);
void Lower(Args a, TORQVariant& r);
void Trim(Args a, TORQVariant& r);
void LTrim(Args a, TORQVariant& r);
void RTrim(Args a, TORQVariant& r);
void Substring(Args a, TORQVariant& r);
void Length(Args a, TORQVariant& r);
void Pos(Args a, TORQVariant& r);
void MimeToBin(Args a, TORQVariant& r);
// Result-type rules take each argument's advanced type and, for constants, its value. They return
// an advanced type id, or aftUnknown when the type cannot be told.
uint8_t StringOfArgument(ArgTypes a);
uint8_t SubstringType(ArgTypes a);

// mathematics
void Abs(Args a, TORQVariant& r);
void Sqr(Args a, TORQVariant& r);
void Ceil(Args a, TORQVariant& r);
void Floor(Args a, TORQVariant& r);
void Sign(Args a, TORQVariant& r);
void Rand(Args a, TORQVariant& r);
void Acos(Args a, TORQVariant& r);
void Asin(Args a, TORQVariant& r);
void Atan(Args a, TORQVariant& r);
void Cos(Args a, TORQVariant& r);
void Exp(Args a, TORQVariant& r);
void Log(Args a, TORQVariant& r);
void Sin(Args a, TORQVariant& r);
void Sqrt(Args a, TORQVariant& r);
void Power(Args a, TORQVariant& r);
void Round(Args a, TORQVariant& r);
uint8_t NumberOfArgument(ArgTypes a);
uint8_t RoundType(ArgTypes a);

// dates
void Extract(Args a, TORQVariant& r);
void ToDate(Args a, TORQVariant& r);
void ToString(Args a, TORQVariant& r);
void CurrentTimestamp(Args a, TORQVariant& r);
void CurrentDate(Args a, TORQVariant& r);
void CurrentTime(Args a, TORQVariant& r);
uint8_t ToDateType(ArgTypes a);

}  // namespace duz::fn
