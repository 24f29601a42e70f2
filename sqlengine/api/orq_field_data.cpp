/*
 * Converts between engine variants and the dataset framework's raw field buffers in the byte order
 * of the platform's le helpers. Text is truncated to size and zero-terminated, and VarBytes
 * carries a 16-bit length prefix. Date-times travel as a double count of milliseconds. Reading
 * converts into a fresh variant and then casts it to the target's earlier type.
 */
#include "sqlengine/api/orq_field_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/byte_order.h"

namespace duz {
namespace {

using namespace le;

// The framework's date-time is the engine's real form times the
// milliseconds of a day (day number * 86400000 + ms).
double StampToMSecs(const TORQTimeStamp& s) { return double(s.Date) * 86400000.0 + double(s.Time); }

// For 2 days plus 500 ms this gives Date 2 and Time 500. For -1 ms, floor gives day -1 and Time
// 86399999. A rounded Time of 86400000 is carried into the next day.
TORQTimeStamp MSecsToStamp(double ms) {
  TORQTimeStamp s;
  const double days = std::floor(ms / 86400000.0);
  s.Date = int32_t(days);
  s.Time = int32_t(std::llround(ms - days * 86400000.0));
  if (s.Time >= 86400000) {
    s.Time -= 86400000;
    ++s.Date;
  }
  return s;
}

}  // namespace

// False, for a null value or an unhandled type, tells the framework the field is null. Text
// buffers need room for size characters plus the terminator, and a negative size counts as 0.
bool ORQValueToFieldData(const TORQVariant& value, TFieldType type, int size, void* buffer) {
  if (value.IsNull()) return false;
  auto* out = static_cast<uint8_t*>(buffer);
  switch (type) {
    case ftString:
    case ftFixedChar:
    case ftGuid: {
      const std::string text = value.AsString();
      const size_t n = std::min(text.size(), size_t(std::max(size, 0)));
      std::memcpy(out, text.data(), n);
      out[n] = 0;
      return true;
    }
    // size counts characters of 2 bytes each, and a 2-byte terminator follows them.
    case ftWideString: {
      const std::u16string text = value.AsWideString();
      const size_t n = std::min(text.size(), size_t(std::max(size, 0)));
      for (size_t i = 0; i < n; ++i) PutU16(out + 2 * i, uint16_t(text[i]));
      PutU16(out + 2 * n, 0);
      return true;
    }
    case ftSmallint: PutU16(out, uint16_t(value.AsInt16())); return true;
    case ftWord: PutU16(out, value.AsUInt16()); return true;
    // Booleans are stored as a 16-bit 0 or 1.
    case ftBoolean: PutU16(out, value.AsBoolean() ? 1 : 0); return true;
    case ftInteger:
    case ftAutoInc: PutU32(out, uint32_t(value.AsInt32())); return true;
    case ftLargeint: PutU64(out, uint64_t(value.AsInt64())); return true;
    case ftFloat:
    case ftCurrency:
    // Currency and BCD values travel as doubles.
    case ftBCD: {
      PutF64(out, value.AsDouble());
      return true;
    }
    case ftDate: PutU32(out, uint32_t(value.AsDate())); return true;
    case ftTime: PutU32(out, uint32_t(value.AsTime())); return true;
    case ftDateTime:
    case ftTimeStamp: {
      PutF64(out, StampToMSecs(value.AsTimeStamp()));
      return true;
    }
    // The buffer is zeroed to size first, so shorter content is padded with zero bytes.
    case ftBytes: {
      const std::string bytes = value.AsBytes();
      std::memset(out, 0, size_t(std::max(size, 0)));
      std::memcpy(out, bytes.data(), std::min(bytes.size(), size_t(std::max(size, 0))));
      return true;
    }
    // Five bytes with size 3 give a prefix of 3 followed by the first 3 bytes.
    case ftVarBytes: {
      const std::string bytes = value.AsBytes();
      const size_t n = std::min(bytes.size(), size_t(std::max(size, 0)));
      PutU16(out, uint16_t(n));
      std::memcpy(out + 2, bytes.data(), n);
      return true;
    }
    default: return false;
  }
}

// A null buffer makes the target null while keeping its type.
void FieldDataToORQValue(const void* buffer, TFieldType type, int size, TORQVariant& target) {
  if (!buffer) {
    target.Clear(target.Type());
    return;
  }
  const auto* in = static_cast<const uint8_t*>(buffer);
  TORQVariant v;
  switch (type) {
    case ftString:
    case ftFixedChar:
    case ftGuid: {
      const auto* text = reinterpret_cast<const char*>(in);
      v.SetAsString(std::string(text, strnlen(text, size_t(std::max(size, 0)))));
      break;
    }
    case ftWideString: {
      std::u16string text;
      // Reads until a zero character or until size characters have been read.
      for (int i = 0; i < size; ++i) {
        const uint16_t c = GetU16(in + 2 * i);
        if (c == 0) break;
        text.push_back(char16_t(c));
      }
      v.SetAsWideString(text);
      break;
    }
    case ftSmallint: v.SetAsInt16(int16_t(GetU16(in))); break;
    case ftWord: v.SetAsUInt16(GetU16(in)); break;
    case ftBoolean: v.SetAsBoolean(GetU16(in) != 0); break;
    case ftInteger:
    case ftAutoInc: v.SetAsInt32(int32_t(GetU32(in))); break;
    case ftLargeint: v.SetAsInt64(int64_t(GetU64(in))); break;
    case ftFloat:
    case ftBCD: v.SetAsDouble(GetF64(in)); break;
    case ftCurrency: v.SetAsCurrency(GetF64(in)); break;
    case ftDate: v.SetAsDate(int32_t(GetU32(in))); break;
    case ftTime: v.SetAsTime(int32_t(GetU32(in))); break;
    case ftDateTime:
    case ftTimeStamp: v.SetAsTimeStamp(MSecsToStamp(GetF64(in))); break;
    // The whole size is taken, including any zero padding.
    case ftBytes: v.SetAsBytes(std::string_view(reinterpret_cast<const char*>(in), size_t(std::max(size, 0))), bftBytes); break;
    case ftVarBytes: {
      const size_t n = std::min<size_t>(GetU16(in), size_t(std::max(size, 0)));
      v.SetAsBytes(std::string_view(reinterpret_cast<const char*>(in + 2), n), bftVarBytes);
      break;
    }
    default: target.Clear(target.Type()); return;
  }
  // A target whose type is unknown takes the converted type; any other target is cast back to its
  // own type.
  const uint8_t keep = target.Type();
  target = std::move(v);
  if (keep != bftUnknown && keep != target.Type()) target.CastTo(keep);
}

}  // namespace duz
