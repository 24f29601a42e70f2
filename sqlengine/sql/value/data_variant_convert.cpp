/*
 * Moves values between TORQVariant and the data-access Variant. AssignFromVariant dispatches on
 * the Variant's kind to the matching TORQVariant setter. ToVariant dispatches on the TORQVariant
 * base type to the matching Variant constructor. Kinds and types that have no case raise an
 * exception that names them.
 */
#include "sqlengine/sql/value/data_variant_convert.h"

#include "platform/error.h"

namespace duz {

void AssignFromVariant(TORQVariant& target, const Variant& source) {
  switch (source.Type()) {
    case VarType::Empty:
    // Passing the target's own current type keeps that type on the NULL.
    case VarType::Null: target.Clear(target.Type()); break;
    // The narrow integer kinds are read through AsInteger and then cast down to their width.
    case VarType::ShortInt: target.SetAsInt8(static_cast<int8_t>(source.AsInteger())); break;
    case VarType::Smallint: target.SetAsInt16(static_cast<int16_t>(source.AsInteger())); break;
    case VarType::Integer: target.SetAsInt32(source.AsInteger()); break;
    case VarType::Int64: target.SetAsInt64(source.AsInt64()); break;
    case VarType::Byte: target.SetAsUInt8(static_cast<uint8_t>(source.AsInteger())); break;
    case VarType::Word: target.SetAsUInt16(static_cast<uint16_t>(source.AsInteger())); break;
    // LongWord is read through AsInt64 and then cast to 32 unsigned bits.
    case VarType::LongWord: target.SetAsUInt32(static_cast<uint32_t>(source.AsInt64())); break;
    case VarType::Single: target.SetAsSingle(static_cast<float>(source.AsFloat())); break;
    case VarType::Double: target.SetAsDouble(source.AsFloat()); break;
    case VarType::Currency: target.SetAsCurrency(source.AsCurrency()); break;
    case VarType::Date: target.SetAsDateTime(source.AsDateTime()); break;
    case VarType::Boolean: target.SetAsBoolean(source.AsBoolean()); break;
    case VarType::String: target.SetAsString(source.AsString()); break;
    case VarType::OleStr: target.SetAsWideString(source.AsWideString()); break;
    // Byte arrays are set with bftBlob as the type argument.
    case VarType::Bytes: target.SetAsBytes(source.AsBytes(), bftBlob); break;
    default: throw Exception(Format("Unsupported Variant Type %s", VarTypeName(source.Type())));
  }
}

Variant ToVariant(const TORQVariant& value) {
  // NULL is tested before the type, so a NULL of any type, even one without a case below, gives
  // Null.
  if (value.IsNull()) return Variant::Null();
  switch (value.Type()) {
    case bftChar:
    case bftVarchar:
    // The CLOB types come back as plain strings, narrow or wide as their kind.
    case bftClob: return Variant(value.AsString());
    case bftWideChar:
    case bftWideVarchar:
    case bftWideClob: return Variant(value.AsWideString());
    case bftSignedInt8: return Variant(value.AsInt8());
    case bftSignedInt16: return Variant(value.AsInt16());
    case bftSignedInt32: return Variant(value.AsInt32());
    case bftSignedInt64: return Variant(value.AsInt64());
    case bftUnsignedInt8: return Variant(value.AsUInt8());
    case bftUnsignedInt16: return Variant(value.AsUInt16());
    case bftUnsignedInt32: return Variant(value.AsUInt32());
    case bftSingle: return Variant(value.AsSingle());
    case bftDouble:
    // Extended is read as a double, since only the double constructor is used for it.
    case bftExtended: return Variant(value.AsDouble());
    case bftDate:
    case bftTime:
    // All three date kinds become a date-time Variant, so a TIME comes back as a date-time.
    case bftDateTime: return Variant::DateTime(value.AsDateTime());
    case bftBoolean: return Variant(value.AsBoolean());
    case bftCurrency: return Variant::Currency(value.AsCurrency());
    case bftBlob:
    case bftBytes:
    case bftVarBytes: return Variant::Bytes(value.AsBytes());
    // bftUnknown and any other id without a case land here.
    default: throw Exception(Format("Unsupported Variant Type %s", BaseTypeName(value.Type())));
  }
}

}  // namespace duz
