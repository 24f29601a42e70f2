// Comparison of two values in their common comparison type.
#include <algorithm>
#include <cstring>

#include "platform/error.h"
#include "platform/text.h"
#include "sqlengine/orq_exception.h"
#include "sqlengine/sql/value/common_type.h"
#include "sqlengine/sql/value/orq_variant.h"

namespace duz {
namespace {

// Returns crLess or crGreater by operator <. Pairs that are neither, such as NaN against any
// value, come out crEqual.
template <class T>
int Order(T a, T b) {
  return a < b ? crLess : b < a ? crGreater : crEqual;
}

// Turns the sign from memcmp or the locale comparison into a result code.
int FromSign(int c) { return c < 0 ? crLess : c > 0 ? crGreater : crEqual; }

}  // namespace

// NULL is decided first. In plain mode two NULLs are equal and a NULL sorts before any value; raw
// mode reports the crNull codes instead.
int TORQVariant::Compare(const TORQVariant& other, bool raw, bool partial, bool caseInsensitive) const {
  bool leftNull = IsNull(), rightNull = other.IsNull();
  if (leftNull || rightNull) {
    if (leftNull && rightNull) return raw ? crNullEqual : crEqual;
    if (leftNull) return raw ? crNullLess : crLess;
    return raw ? crNullGreater : crGreater;
  }
  uint8_t type = CommonComparisonType(type_, other.type_);
  if (type == bftUnknown)
    throw EORQException(Format("Cannot compare Incompatible DataTypes: '%s' and '%s'", BaseTypeName(type_),
                               BaseTypeName(other.type_)),
                        30044, true);
  // Each side is converted only when its type differs, into local copies, so neither operand is
  // changed.
  TORQVariant leftCopy, rightCopy;
  const TORQVariant* a = this;
  const TORQVariant* b = &other;
  if (type_ != type) {
    leftCopy.ConvertFrom(*this, type);
    a = &leftCopy;
  }
  if (other.type_ != type) {
    rightCopy.ConvertFrom(other, type);
    b = &rightCopy;
  }
  // A conversion that leaves no value raises 30140 rather than being ordered as NULL.
  if (a->IsNull() || b->IsNull()) throw EORQException("Value is Null", 30140);

  switch (type) {
    case bftChar:
    case bftVarchar: {
      std::string_view x = a->AnsiView(), y = b->AnsiView();
      // With partial, the left text is cut to the right text's length, so 'abcd' against 'ab'
      // gives crEqual (a prefix match).
      if (partial && x.size() > y.size()) x = x.substr(0, y.size());
      return FromSign(LocaleCompare(x, y, caseInsensitive));
    }
    case bftWideChar:
    case bftWideVarchar: {
      std::u16string x = a->WideText(), y = b->WideText();
      if (partial && x.size() > y.size()) x.resize(y.size());
      return FromSign(LocaleCompareWide(x, y, caseInsensitive));
    }
    case bftBytes:
    case bftVarBytes: {
      // Binary data compares byte by byte: a locale order would treat
      // different byte strings as equal.
      size_t nx = static_cast<size_t>(a->size_), ny = static_cast<size_t>(b->size_);
      if (partial && nx > ny) nx = ny;
      int c = std::memcmp(a->data_, b->data_, std::min(nx, ny));
      // Equal prefixes order by length, so bytes 01 02 sort before 01 02 03. With partial, and the
      // shorter value on the right, that pair is crEqual.
      return c != 0 ? FromSign(c) : Order(nx, ny);
    }
    case bftSignedInt8:
    case bftSignedInt16:
    case bftSignedInt32:
    case bftSignedInt64:
    case bftUnsignedInt8:
    case bftUnsignedInt16:
    case bftUnsignedInt32:
    case bftDate:
    // Dates and times compare as their integer day numbers and milliseconds.
    case bftTime: return Order(a->IntValue(true), b->IntValue(true));
    case bftSingle:
    case bftDouble:
    case bftExtended:
    case bftCurrency: return Order(a->FloatValue(), b->FloatValue());
    case bftDateTime: {
      TORQTimeStamp x = a->AsTimeStamp(), y = b->AsTimeStamp();
      // The day decides first; milliseconds only break ties within one day.
      return x.Date != y.Date ? Order(x.Date, y.Date) : Order(x.Time, y.Time);
    }
    case bftBoolean: return Order(a->AsBoolean(), b->AsBoolean());
    default:
      throw EORQException(Format("Unknown DataType: '%s'", BaseTypeName(type)), 30047, true);
  }
}

}  // namespace duz
