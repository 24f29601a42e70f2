// Parameters of an SQL text (the class library's TParams): named values,
// the same name allowed several times, found by name without regard to case.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dataset/field_type.h"
#include "dataset/variant.h"

namespace duz {

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

// The field type a variant kind stands for (ftUnknown for Empty, Null, Array).
TFieldType VarTypeToDataType(VarType type);

class TParam {
 public:
  TParam(std::string name, TFieldType type = ftUnknown, TParamType paramType = ptInput)
      : name_(std::move(name)), dataType_(type), paramType_(paramType) {}

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  TFieldType DataType() const { return dataType_; }
  void SetDataType(TFieldType type) { dataType_ = type; }
  TParamType ParamType() const { return paramType_; }
  void SetParamType(TParamType type) { paramType_ = type; }
  // True once a value was given (also a null one).
  bool Bound() const { return bound_; }
  void SetBound(bool bound) { bound_ = bound; }

  // The value; a parameter without a data type takes the type of the first
  // value it is given. Null (or Empty) value = null parameter.
  const Variant& Value() const { return value_; }
  void SetValue(const Variant& value);
  bool IsNull() const { return value_.IsClear(); }
  // Null value, data type kept.
  void Clear() { value_ = Variant::Null(); }

  // Readers: a null parameter gives "", 0, false; otherwise the variant's
  // conversion. Writers also set the data type.
  std::string AsString() const;
  int32_t AsInteger() const;
  int64_t AsLargeInt() const;
  double AsFloat() const;
  double AsCurrency() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;
  void SetAsString(const std::string& value);
  void SetAsMemo(const std::string& value);
  void SetAsBlob(const std::string& bytes);
  void SetAsInteger(int32_t value);
  void SetAsSmallInt(int16_t value);
  void SetAsWord(uint16_t value);
  void SetAsLargeInt(int64_t value);
  void SetAsFloat(double value);
  void SetAsCurrency(double value);
  void SetAsBoolean(bool value);
  void SetAsDate(TDateTime value);
  void SetAsTime(TDateTime value);
  void SetAsDateTime(TDateTime value);

 private:
  void Store(TFieldType type, Variant value);

  std::string name_;
  TFieldType dataType_;
  TParamType paramType_;
  Variant value_ = Variant::Null();
  bool bound_ = false;
};

class TParams {
 public:
  TParam& CreateParam(TFieldType type, const std::string& name, TParamType paramType = ptInput);
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }
  TParam& operator[](int index) { return *items_.at(static_cast<size_t>(index)); }
  const TParam& operator[](int index) const { return *items_.at(static_cast<size_t>(index)); }
  // The first parameter of that name, or nullptr.
  TParam* FindParam(const std::string& name);
  // The first parameter of that name; "Parameter '%s' not found".
  TParam& ParamByName(const std::string& name);
  // Copies names, types and values of source (replacing this list).
  void Assign(const TParams& source);
  // Takes over the values of same-named parameters of source.
  void AssignValues(const TParams& source);

  // Scans SQL text for parameters written as a colon and a name (or a
  // colon and a double-quoted name), skipping quoted literals; "::" stands
  // for one colon. With doCreate the list is rebuilt with one parameter per
  // occurrence, in order. Returns the text with every parameter replaced by
  // "?" (and "::" by ":").
  std::string ParseSQL(const std::string& sql, bool doCreate);

 private:
  std::vector<std::unique_ptr<TParam>> items_;
};

}  // namespace duz
