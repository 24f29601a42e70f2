/*
 * Implements the cursor parts that do not depend on where the table's data lives: field-number
 * checks, the visible list built from a projection, bookmark encoding, per-field reads and writes
 * on record buffers, index choice by name, and the row-source view that expressions read.
 * RebuildVisible must run whenever meta_ or the projection changes, because layout_, visibleMap_,
 * visible_, columns_ and evalValues_ are all derived there. BLOB fields go through the derived
 * class's BlobContent and SetBlobContent, while other fields go straight to the record layout.
 */
#include "sqlengine/session/cursor.h"

#include "platform/byte_order.h"
#include "platform/text.h"
#include "sqlengine/session/base_session.h"
#include "sqlengine/session/session_errors.h"
#include "sqlengine/orq_raise.h"

namespace duz {

TORQCursor::TORQCursor(TORQBaseSession& session, TORQCursorSettings settings)
    : session_(session), settings_(std::move(settings)) {}

TORQCursor::~TORQCursor() = default;

void TORQCursor::RequireOpen() const {
  if (!open_) RaiseORQ(kErrNilPointer, "Nil pointer occured");
}

void TORQCursor::RequireOpenTable() const {
  if (!open_) RaiseORQ(kErrPointerNil, "Pointer is nil");
}

int TORQCursor::CheckField(int field) const {
  if (field < 0 || field >= FieldCount())
    RaiseORQFmt(kErrInvalidFieldNo, "Invalid field number - FieldNo = %d, FieldCount = %d", field, FieldCount());
  // Maps a visible field number to a table field. With projection B,A on a table A,B,C, field 0
  // gives 1.
  return visibleMap_[static_cast<size_t>(field)];
}

int TORQCursor::TableFieldOf(int field) const { return CheckField(field); }

void TORQCursor::RebuildVisible() {
  layout_ = meta_.Fields.Layout();
  meta_.Fields.Update();
  visibleMap_.clear();
  if (projection_.empty()) {
    for (int i = 0; i < meta_.Fields.Count(); ++i) visibleMap_.push_back(i);
  } else {
    for (const std::string& name : projection_) {
      const int i = meta_.Fields.IndexOf(name);
      // A stored projection name that is missing from the current fields raises the same error
      // that SetProjection does.
      if (i < 0) RaiseORQFmt(kErrProjectionField, "Cannot find field %s", name.c_str());
      visibleMap_.push_back(i);
    }
  }
  visible_.Clear();
  for (int i : visibleMap_) {
    auto def = std::make_unique<TORQFieldDef>();
    def->Assign(meta_.Fields[i]);
    // Each visible definition keeps the size and offset of its table field, so a projected field
    // is read at its real record offset rather than packed.
    def->DataSize = layout_.MemoryFieldSize(i);
    def->Offset = layout_.MemoryOffset(i);
    visible_.Add(std::move(def));
  }
  // Expressions see every field of the table, so that a condition may name
  // a field the projection leaves out.
  columns_.clear();
  for (int i = 0; i < meta_.Fields.Count(); ++i) {
    TORQColumnInfo c;
    c.Name = meta_.Fields[i].Name;
    c.TableName = settings_.TableName;
    c.Alias = settings_.Alias;
    c.Type = static_cast<TAdvancedFieldType>(meta_.Fields[i].DeclaredType);
    c.Size = meta_.Fields[i].Size;
    columns_.push_back(c);
  }
  // Holds one cached value per table column. ColumnValue returns references into it, so its size
  // must match columns_.
  evalValues_.assign(columns_.size(), TORQVariant());
}

std::vector<uint8_t> TORQCursor::NewRecordBuffer() {
  std::vector<uint8_t> buffer(static_cast<size_t>(RecordBufferSize()), 0);
  InitRecordBuffer(buffer.data());
  return buffer;
}

TORQRecordId TORQCursor::PositionOf(const uint8_t* bookmark) {
  // Little-endian layout: an i32 page number at byte 0 and a u16 slot at byte 4, which gives
  // kPositionSize 6.
  return TORQRecordId{le::GetI32(bookmark), le::GetU16(bookmark + 4)};
}

void TORQCursor::StorePosition(uint8_t* bookmark, const TORQRecordId& id) {
  le::PutI32(bookmark, id.PageNo);
  le::PutU16(bookmark + 4, id.Slot);
}

TORQVariant TORQCursor::GetFieldValue(const uint8_t* buffer, int field) {
  const int f = CheckField(field);
  const uint8_t type = layout_.BaseType(f);
  if (!IsBlobType(type)) return layout_.GetValue(buffer, f);
  TORQVariant v(type);
  // A NULL BLOB yields an empty value of its type. Otherwise the whole content is fetched.
  if (!layout_.IsNull(buffer, f)) v.SetAsBytes(BlobContent(buffer, f), type);
  return v;
}

void TORQCursor::SetFieldValue(uint8_t* buffer, int field, const TORQVariant& value) {
  const int f = CheckField(field);
  const uint8_t type = layout_.BaseType(f);
  if (!IsBlobType(type)) {
    layout_.SetValue(buffer, f, value);
    return;
  }
  // A NULL BLOB is an empty value, so that posting frees the old data.
  SetBlobContent(buffer, f, value.IsNull() ? std::string() : value.AsBytes());
  layout_.SetNull(buffer, f, value.IsNull());
}

bool TORQCursor::IsFieldNull(const uint8_t* buffer, int field) const {
  return layout_.IsNull(buffer, CheckField(field));
}

void TORQCursor::SetIndexByName(const std::string& name) {
  // An empty or unknown name resets to physical order with id -1. A known name stores the index's
  // own spelling.
  const int i = name.empty() ? -1 : meta_.Indexes.IndexOf(name);
  indexName_ = i < 0 ? std::string() : meta_.Indexes[i].Name;
  indexId_ = i < 0 ? -1 : meta_.Indexes[i].ObjectId;
}

void TORQCursor::RenameField(const std::string& oldName, const std::string& newName) {
  RequireOpen();
  if (meta_.Fields.IndexOf(oldName) < 0) RaiseORQFmt(kErrRenameMissing, "Field '%s' not found", oldName.c_str());
  // A rename that changes only the case of the name is allowed. Any other name already present is
  // refused.
  if (!SameText(oldName, newName) && meta_.Fields.IndexOf(newName) >= 0)
    RaiseORQFmt(kErrRenameExists, "Cannot rename field '%s'. Field '%s' already exists", oldName.c_str(),
                newName.c_str());
  RenameTableField(oldName, newName);
}

void TORQCursor::SetProjection(const std::vector<std::string>& fieldNames) {
  if (fieldNames.empty()) RaiseORQ(kErrNoProjection, "No fields were specified while setting projection");
  // Every name is checked before projection_ changes, so a bad name leaves the old projection in
  // place.
  for (const std::string& name : fieldNames)
    if (meta_.Fields.IndexOf(name) < 0) RaiseORQFmt(kErrProjectionField, "Cannot find field %s", name.c_str());
  projection_ = fieldNames;
  RebuildVisible();
}

void TORQCursor::ClearProjection() {
  projection_.clear();
  RebuildVisible();
}

const TORQColumnInfo& TORQCursor::Column(int index) const {
  if (index < 0 || index >= ColumnCount())
    RaiseORQFmt(kErrInvalidFieldNo, "Invalid field number - FieldNo = %d, FieldCount = %d", index, ColumnCount());
  return columns_[static_cast<size_t>(index)];
}

const TORQVariant& TORQCursor::ColumnValue(int index) const {
  // Called only for its range check. Columns are table fields, so the index goes to the layout
  // without the visible map.
  Column(index);
  const uint8_t type = layout_.BaseType(index);
  // The value is stored per column, so the returned reference stays valid until the same column is
  // read again.
  TORQVariant& v = evalValues_[static_cast<size_t>(index)];
  // With no evaluation record, every column reads as NULL of its type.
  if (!evalRecord_) {
    v.Clear(type);
  } else if (!IsBlobType(type)) {
    v = layout_.GetValue(evalRecord_, index);
  } else {
    v = TORQVariant(type);
    if (!layout_.IsNull(evalRecord_, index)) v.SetAsBytes(const_cast<TORQCursor*>(this)->BlobContent(evalRecord_, index), type);
  }
  return v;
}

}  // namespace duz
