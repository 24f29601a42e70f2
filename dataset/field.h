// Field objects: one per column of a dataset (created from the field
// definitions when the dataset opens, unless the program declared its own
// fields) plus calculated fields. A field reads and writes the current
// record through its dataset's field-data hooks, in the native form of its
// type (see FieldDataSize), and converts between that form and strings,
// numbers, booleans, date-times and variants.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dataset/blob_stream.h"
#include "dataset/date_time.h"
#include "dataset/field_type.h"
#include "dataset/variant.h"

namespace duz {

class TDataSet;

enum TFieldKind { fkData, fkCalculated };

class TField {
 public:
  TField(TDataSet& dataSet, std::string name, TFieldType type, int size = 0, TFieldKind kind = fkData);
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  TDataSet& DataSet() const { return *dataSet_; }
  const std::string& FieldName() const { return name_; }
  TFieldType DataType() const { return type_; }
  TFieldKind FieldKind() const { return kind_; }
  bool Calculated() const { return kind_ == fkCalculated; }
  // Declared size (characters of a text field, bytes of a byte field).
  int Size() const { return size_; }
  // Bytes of the native value handed to and from the hooks.
  int DataSize() const { return FieldDataSize(type_, size_); }
  // 1-based number of the field definition it is bound to (0 for calculated fields).
  int FieldNo() const { return fieldNo_; }
  // Position in the dataset's field list.
  int Index() const { return index_; }
  // Calculated fields: offset of the field's slot (a presence byte, then the
  // native value) in the calculated-field area of a record buffer.
  int Offset() const { return offset_; }
  bool IsBlob() const { return IsBlobType(type_); }

  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value) { readOnly_ = value; }
  bool Required() const { return required_; }
  void SetRequired(bool value) { required_ = value; }

  // Native access. GetData copies the native value into buffer (which may be
  // nullptr to ask only whether there is one) and returns false for null.
  // SetData writes a native value (nullptr = null): only in edit, insert,
  // set-key, calc-fields and filter states ("Dataset not in edit or insert
  // mode"), never into a read-only field ("Field '%s' cannot be modified").
  bool GetData(void* buffer) const;
  void SetData(const void* buffer);

  bool IsNull() const;
  void Clear();

  // Conversions. Reading a null field gives "", 0, false, 0.0; reading or
  // writing a type the field cannot convert raises "Cannot access field '%s'
  // as type %s"; text that does not convert raises "'%s' is not a valid
  // integer value for field '%s'" (floating point, boolean likewise) or the
  // date/time conversion errors; numbers outside the field's range raise
  // "%s is not a valid value for field '%s'. The allowed range is %s to %s".
  // Writing empty text to a non-text field makes it null. Text written to a
  // text field is cut to the field's size.
  std::string AsString() const;
  void SetAsString(const std::string& value);
  int32_t AsInteger() const;
  void SetAsInteger(int32_t value);
  int64_t AsLargeInt() const;
  void SetAsLargeInt(int64_t value);
  double AsFloat() const;
  void SetAsFloat(double value);
  double AsCurrency() const;
  void SetAsCurrency(double value);
  bool AsBoolean() const;
  void SetAsBoolean(bool value);
  TDateTime AsDateTime() const;
  void SetAsDateTime(TDateTime value);
  // Null when the field is null. Writing Null or Empty clears the field.
  Variant AsVariant() const;
  void SetAsVariant(const Variant& value);
  Variant Value() const { return AsVariant(); }
  void SetValue(const Variant& value) { SetAsVariant(value); }

  // BLOB and memo fields.
  std::unique_ptr<TStream> CreateBlobStream(TBlobStreamMode mode);
  int64_t BlobSize();
  void LoadFromStream(TStream& stream);  // replaces the content with the rest of stream
  void SaveToStream(TStream& stream);    // appends the content

  // Raised after the field's value was changed through the dataset.
  std::function<void(TField&)> OnChange;

 private:
  friend class TDataSet;
  [[noreturn]] void AccessError(const char* typeName) const;
  [[noreturn]] void RangeError(const std::string& value, const std::string& min, const std::string& max) const;
  std::string ReadBlob() const;
  void WriteBlob(const std::string& content);
  void SetIntegral(int64_t value);
  int64_t GetIntegral(bool& isNull) const;
  double GetFloatValue(bool& isNull) const;
  TDateTime GetDateTimeValue(bool& isNull) const;
  void SetDateTimeValue(TDateTime value);

  TDataSet* dataSet_;
  std::string name_;
  TFieldType type_;
  int size_;
  TFieldKind kind_;
  int fieldNo_ = 0;
  int index_ = -1;
  int offset_ = 0;
  bool readOnly_ = false;
  bool required_ = false;
};

// The fields of a dataset, in order.
class TFields {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TField& operator[](int index) const { return *items_.at(static_cast<size_t>(index)); }
  // Names compare without regard to case.
  TField* FindField(const std::string& name) const;
  // "Field '%s' not found".
  TField& FieldByName(const std::string& name) const;
  // The data field bound to definition fieldNo (1-based); nullptr when none.
  TField* FieldByNumber(int fieldNo) const;

 private:
  friend class TDataSet;
  std::vector<std::unique_ptr<TField>> items_;
};

}  // namespace duz
