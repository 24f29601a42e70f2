// Field definitions: what a dataset's records hold, filled by the engine when
// a dataset opens (or by the program before creating a table).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dataset/field_type.h"

namespace duz {

class TFieldDef {
 public:
  TFieldDef(std::string name, TFieldType type, int size, bool required, int fieldNo)
      : name_(std::move(name)), type_(type), size_(size), required_(required), fieldNo_(fieldNo) {}

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  TFieldType DataType() const { return type_; }
  void SetDataType(TFieldType type) { type_ = type; }
  // Declared size: characters of text fields, bytes of byte fields, 0 otherwise.
  int Size() const { return size_; }
  void SetSize(int size) { size_ = size; }
  int Precision() const { return precision_; }
  void SetPrecision(int precision) { precision_ = precision; }
  bool Required() const { return required_; }
  void SetRequired(bool required) { required_ = required; }
  // 1-based position among the definitions.
  int FieldNo() const { return fieldNo_; }
  // Bytes of the native value (FieldDataSize).
  int DataSize() const { return FieldDataSize(type_, size_); }

 private:
  friend class TFieldDefs;
  std::string name_;
  TFieldType type_;
  int size_;
  int precision_ = 0;
  bool required_;
  int fieldNo_;
};

class TFieldDefs {
 public:
  // Appends a definition; names compare without regard to case ("Duplicate
  // field name '%s'", "Field name missing").
  TFieldDef& Add(const std::string& name, TFieldType type, int size = 0, bool required = false);
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }
  TFieldDef& operator[](int index) { return *items_.at(static_cast<size_t>(index)); }
  const TFieldDef& operator[](int index) const { return *items_.at(static_cast<size_t>(index)); }
  int IndexOf(const std::string& name) const;  // -1 when absent
  TFieldDef* Find(const std::string& name);     // nullptr when absent
  // "Field '%s' not found" when absent.
  TFieldDef& FindOrRaise(const std::string& name);
  std::vector<std::string> Names() const;

 private:
  std::vector<std::unique_ptr<TFieldDef>> items_;
};

}  // namespace duz
