/*
 * Holds named SQL parameters and turns SQL text with named markers into text with positional "?"
 * markers. ParseSQL can build the list in order of occurrence. TParam keeps each value as a
 * Variant together with a data type and a bound flag, and TParams finds a parameter by the first
 * name that matches without regard to case. The typed writers fix the data type themselves, while
 * SetValue infers one only when none is set yet.
 */
#include "dataset/params.h"

#include "dataset/db_consts.h"
#include "dataset/db_error.h"
#include "platform/text.h"

namespace duz {

TFieldType VarTypeToDataType(VarType type) {
  switch (type) {
    case VarType::Smallint:
    case VarType::ShortInt:
    case VarType::Byte: return ftSmallint;
    case VarType::Word: return ftWord;
    case VarType::Integer: return ftInteger;
    case VarType::LongWord:
    case VarType::Int64: return ftLargeint;
    case VarType::Single:
    case VarType::Double: return ftFloat;
    case VarType::Currency: return ftCurrency;
    case VarType::Date: return ftDateTime;
    case VarType::Boolean: return ftBoolean;
    case VarType::String: return ftString;
    case VarType::OleStr: return ftWideString;
    case VarType::Bytes: return ftBlob;
    // Empty, Null, Array and any other kind without a case give ftUnknown.
    default: return ftUnknown;
  }
}

void TParam::SetValue(const Variant& value) {
  // Only a parameter still of ftUnknown takes its type from the value, so an Integer value given
  // to an ftString parameter leaves it ftString.
  if (dataType_ == ftUnknown) dataType_ = VarTypeToDataType(value.Type());
  value_ = value.IsEmpty() ? Variant::Null() : value;
  bound_ = true;
}

void TParam::Store(TFieldType type, Variant value) {
  dataType_ = type;
  value_ = std::move(value);
  bound_ = true;
}

std::string TParam::AsString() const { return IsNull() ? std::string() : value_.AsString(); }
int32_t TParam::AsInteger() const { return IsNull() ? 0 : value_.AsInteger(); }
int64_t TParam::AsLargeInt() const { return IsNull() ? 0 : value_.AsInt64(); }
double TParam::AsFloat() const { return IsNull() ? 0 : value_.AsFloat(); }
double TParam::AsCurrency() const { return IsNull() ? 0 : value_.AsCurrency(); }
bool TParam::AsBoolean() const { return IsNull() ? false : value_.AsBoolean(); }
TDateTime TParam::AsDateTime() const { return IsNull() ? 0 : value_.AsDateTime(); }

void TParam::SetAsString(const std::string& value) { Store(ftString, Variant(value)); }
void TParam::SetAsMemo(const std::string& value) { Store(ftMemo, Variant(value)); }
void TParam::SetAsBlob(const std::string& bytes) { Store(ftBlob, Variant::Bytes(bytes)); }
void TParam::SetAsInteger(int32_t value) { Store(ftInteger, Variant(value)); }
void TParam::SetAsSmallInt(int16_t value) { Store(ftSmallint, Variant(value)); }
void TParam::SetAsWord(uint16_t value) { Store(ftWord, Variant(value)); }
void TParam::SetAsLargeInt(int64_t value) { Store(ftLargeint, Variant(value)); }
void TParam::SetAsFloat(double value) { Store(ftFloat, Variant(value)); }
// Variant::Currency rounds to four decimals and raises an overflow error for amounts too large for
// its scaled form.
void TParam::SetAsCurrency(double value) { Store(ftCurrency, Variant::Currency(value)); }
void TParam::SetAsBoolean(bool value) { Store(ftBoolean, Variant(value)); }
// The date, time and date-time writers store the same Date variant; only the data type tells them
// apart.
void TParam::SetAsDate(TDateTime value) { Store(ftDate, Variant::DateTime(value)); }
void TParam::SetAsTime(TDateTime value) { Store(ftTime, Variant::DateTime(value)); }
void TParam::SetAsDateTime(TDateTime value) { Store(ftDateTime, Variant::DateTime(value)); }

TParam& TParams::CreateParam(TFieldType type, const std::string& name, TParamType paramType) {
  // There is no name check, because ParseSQL adds one entry per occurrence of a name.
  items_.push_back(std::make_unique<TParam>(name, type, paramType));
  return *items_.back();
}

TParam* TParams::FindParam(const std::string& name) {
  for (auto& p : items_)
    if (SameText(p->Name(), name)) return p.get();
  return nullptr;
}

TParam& TParams::ParamByName(const std::string& name) {
  TParam* p = FindParam(name);
  if (!p) DatabaseError(Format(dbmsg::kParameterNotFound, name.c_str()));
  return *p;
}

void TParams::Assign(const TParams& source) {
  // Without this guard, clearing items_ would also empty source before anything was copied.
  if (&source == this) return;
  items_.clear();
  for (const auto& p : source.items_) items_.push_back(std::make_unique<TParam>(*p));
}

void TParams::AssignValues(const TParams& source) {
  for (auto& p : items_) {
    for (const auto& s : source.items_) {
      if (SameText(p->Name(), s->Name())) {
        // The type is set first so SetValue doesn't infer one, and the bound flag is set last
        // because SetValue marks the parameter bound. Parameters with no same-named entry in
        // source keep their values.
        p->SetDataType(s->DataType());
        p->SetValue(s->Value());
        p->SetBound(s->Bound());
        break;
      }
    }
  }
}

namespace {

bool IsNameChar(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  // Bytes 0x80 and above count as name characters, so 8-bit letters can appear in names.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}

}  // namespace

std::string TParams::ParseSQL(const std::string& sql, bool doCreate) {
  // Without doCreate the list is left as it is and only the text is rewritten.
  if (doCreate) items_.clear();
  std::string out;
  size_t i = 0;
  const size_t n = sql.size();
  while (i < n) {
    const char ch = sql[i];
    if (ch == '\'' || ch == '"') {  // a literal or quoted identifier, copied as it is
      size_t j = i + 1;
      while (j < n) {
        if (sql[j] == ch) {
          // A doubled quote stands for one quote inside the literal, so 'it''s' is copied as a
          // single literal. An unclosed literal runs to the end of the text.
          if (j + 1 < n && sql[j + 1] == ch) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      const size_t end = j < n ? j + 1 : n;
      out.append(sql, i, end - i);
      i = end;
      continue;
    }
    if (ch == ':') {
      if (i + 1 < n && sql[i + 1] == ':') {
        out += ':';
        i += 2;
        continue;
      }
      std::string name;
      size_t j = i + 1;
      // In :"my name" the name is the text between the quotes and may hold any characters. With no
      // closing quote the name stays empty.
      if (j < n && sql[j] == '"') {
        const size_t close = sql.find('"', j + 1);
        if (close != std::string::npos) {
          name = sql.substr(j + 1, close - j - 1);
          j = close + 1;
        }
      } else {
        while (j < n && IsNameChar(sql[j])) name += sql[j++];
      }
      // An empty name, as with a colon before a blank or at the end of the text, falls through so
      // the colon is copied as it is. For example, "a = :id" becomes "a = ?" with one parameter
      // named id.
      if (!name.empty()) {
        if (doCreate) CreateParam(ftUnknown, name, ptInput);
        out += '?';
        i = j;
        continue;
      }
    }
    out += ch;
    ++i;
  }
  return out;
}

}  // namespace duz
