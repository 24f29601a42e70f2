/*
 * Provides copying, stream save and load, and validation for field definitions, and keeps the
 * collection's derived sizes and offsets current. Each of the collection's Add(name, type, size),
 * Assign and LoadFromStream ends in Update, which builds a record layout from every field's
 * storage type and size. Update then writes each field's memory size and offset back into the
 * definition, so DataSize and Offset are only as fresh as the last of those calls. RecordFields
 * turns the definitions into the record manager's field descriptions and decides which defaults
 * are expressions.
 */
#include "sqlengine/table/field_defs.h"

#include "sqlengine/storage/records/field_type_catalogue.h"

namespace duz {

// The derived DataSize and Offset are copied along with the stored settings.
void TORQFieldDef::Assign(const TORQFieldDef& o) {
  Name = o.Name;
  ObjectId = o.ObjectId;
  DeclaredType = o.DeclaredType;
  StorageType = o.StorageType;
  Size = o.Size;
  BlobCompression = o.BlobCompression;
  BlobCompressionMode = o.BlobCompressionMode;
  BlobBlockSize = o.BlobBlockSize;
  AutoInc = o.AutoInc;
  Default = o.Default;
  DataSize = o.DataSize;
  Offset = o.Offset;
}

// BLOB settings are written only for BLOB storage types, so LoadFromStream must test the same
// storage type to stay in step. The storage type is written before the declared type, the order
// the loader reads them.
void TORQFieldDef::SaveToStream(TORQMetaWriter& w) const {
  w.ShortText(Name);
  w.I32(ObjectId);
  w.U8(StorageType);
  w.U8(DeclaredType);
  w.I32(Size);
  if (IsBlobType(StorageType)) {
    w.U8(BlobCompression);
    w.U8(BlobCompressionMode);
    w.I32(BlobBlockSize);
  }
  w.I64(AutoInc.Increment);
  w.I64(AutoInc.InitialValue);
  w.I64(AutoInc.MinValue);
  w.I64(AutoInc.MaxValue);
  w.U8(AutoInc.Cycled ? 1 : 0);
  Default.SaveToStream(w.Stream());
}

// Reads in the order SaveToStream wrote, with a distinct error code per item. For a non-BLOB type
// the three BLOB settings keep whatever values the definition already had.
void TORQFieldDef::LoadFromStream(TORQMetaReader& r) {
  Name = r.ShortText(31352);
  ObjectId = r.I32(31353);
  StorageType = r.U8(31354);
  DeclaredType = r.U8(31355);
  Size = r.I32(31356);
  if (IsBlobType(StorageType)) {
    BlobCompression = r.U8(31357);
    BlobCompressionMode = r.U8(31358);
    BlobBlockSize = r.I32(31359);
  }
  AutoInc.Increment = r.I64(31360);
  AutoInc.InitialValue = r.I64(31361);
  AutoInc.MinValue = r.I64(31362);
  AutoInc.MaxValue = r.I64(31363);
  AutoInc.Cycled = r.U8(31364) != 0;
  Default.LoadFromStream(r.Stream());
  // The storage type is checked only after the whole definition has been read; the message names
  // the declared type.
  if (!IsValidBaseType(StorageType)) RaiseORQFmt(31365, "Unsupported data type '%s'", AdvancedTypeName(DeclaredType).c_str());
}

// Update runs after the new definition joins the collection, so its DataSize and Offset are set by
// the time the reference is returned.
TORQFieldDef& TORQFieldDefs::Add(const std::string& name, uint8_t declaredType, int32_t size) {
  auto def = std::make_unique<TORQFieldDef>();
  def->Name = CutName(name);
  def->DeclaredType = declaredType;
  def->StorageType = RequireBaseType(declaredType);
  def->Size = size;
  TORQFieldDef& added = Add(std::move(def));
  Update();
  return added;
}

void TORQFieldDefs::Assign(const TORQFieldDefs& other) {
  // Every pair in the source is compared with SameText before Clear, so a duplicate raises while
  // this collection is still unchanged; the second of two matching names is the one reported.
  for (int i = 0; i < other.Count(); ++i)
    for (int j = 0; j < i; ++j)
      if (SameText(other[i].Name, other[j].Name)) RaiseORQFmt(31366, "Duplicate field name %s", other[i].Name.c_str());
  Clear();
  for (int i = 0; i < other.Count(); ++i) {
    auto def = std::make_unique<TORQFieldDef>();
    def->Assign(other[i]);
    Add(std::move(def));
  }
  Update();
}

void TORQFieldDefs::SaveToStream(TORQMetaWriter& w) const {
  w.I32(Count());
  for (int i = 0; i < Count(); ++i) Item(i).SaveToStream(w);
}

void TORQFieldDefs::LoadFromStream(TORQMetaReader& r) {
  Clear();
  const int32_t n = r.I32(31367);
  // A negative count raises; zero leaves the collection empty, and Update still runs.
  if (n < 0) RaiseORQ(31368, "Invalid field count in metadata");
  for (int32_t i = 0; i < n; ++i) {
    auto def = std::make_unique<TORQFieldDef>();
    def->LoadFromStream(r);
    Add(std::move(def));
  }
  Update();
}

// Builds a single layout and copies field i's memory size and offset from the layout's field i, so
// positions must match collection order.
void TORQFieldDefs::Update() {
  const TORQRecordLayout layout = Layout();
  for (int i = 0; i < Count(); ++i) {
    Item(i).DataSize = layout.MemoryFieldSize(i);
    Item(i).Offset = layout.MemoryOffset(i);
  }
}

// The layout sees only each field's storage type and size, in collection order.
TORQRecordLayout TORQFieldDefs::Layout() const {
  std::vector<TORQRecordLayoutField> fields;
  for (int i = 0; i < Count(); ++i) fields.push_back({Item(i).StorageType, Item(i).Size});
  return TORQRecordLayout(fields);
}

namespace {
// A text default of a field that is not text is an expression. For a text
// field it is one only when written as a double-quoted string, the form
// CREATE/ALTER TABLE give DEFAULT 'x': taken as is, every new row would
// hold the quotes.
bool DefaultIsExpressionText(const TORQFieldDef& f) {
  // A NULL default, or one whose value is not text, is never an expression. For a text field: "x"
  // (three characters, quotes included) is one, x is not, and a lone " is not, since at least two
  // characters are needed.
  if (f.Default.IsNull() || !IsStringType(f.Default.Type())) return false;
  if (!IsStringType(f.StorageType)) return true;
  const std::string text = f.Default.AsString();
  return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}
}  // namespace

// Copies each definition in collection order; DataSize and Offset are not carried over.
std::vector<TORQRecordFieldInfo> TORQFieldDefs::RecordFields() const {
  std::vector<TORQRecordFieldInfo> out;
  for (int i = 0; i < Count(); ++i) {
    const TORQFieldDef& f = Item(i);
    TORQRecordFieldInfo info;
    info.Name = f.Name;
    info.ObjectId = f.ObjectId;
    info.AdvancedType = f.DeclaredType;
    info.BaseType = f.StorageType;
    info.Size = f.Size;
    info.AutoInc = f.AutoInc;
    info.Default = f.Default;
    info.DefaultIsExpression = DefaultIsExpressionText(f);
    out.push_back(std::move(info));
  }
  return out;
}

// Stops at the first failing field. Text and byte fields need a positive Size. The BLOB
// compression mode must be 1..9 only when BlobCompression is nonzero, while the block size must be
// positive either way.
void TORQFieldDefs::ValidateForCreate(const std::string& tableName) const {
  for (int i = 0; i < Count(); ++i) {
    const TORQFieldDef& f = Item(i);
    if (f.Name.empty()) RaiseORQFmt(31369, "Missing field name. FieldNo=%d, table '%s'", i + 1, tableName.c_str());
    for (int j = 0; j < i; ++j)
      if (SameText(f.Name, Item(j).Name)) RaiseORQFmt(31366, "Duplicate field name %s", f.Name.c_str());
    if ((IsStringType(f.StorageType) || IsBytesType(f.StorageType)) && f.Size <= 0)
      RaiseORQFmt(31370, "Cannot create table '%s' with field: %s %s(%d)", tableName.c_str(), f.Name.c_str(),
                  AdvancedTypeName(f.DeclaredType).c_str(), f.Size);
    if (IsBlobType(f.StorageType)) {
      if (f.BlobCompression != 0 && (f.BlobCompressionMode < 1 || f.BlobCompressionMode > 9))
        RaiseORQFmt(31371, "Invalid BlobCompressionMode (must be in 1..9 range) for blob field '%s'. Cannot create table '%s'",
                    f.Name.c_str(), tableName.c_str());
      if (f.BlobBlockSize <= 0) RaiseORQFmt(10421, "BLOB block size should be > 0 for field %s", f.Name.c_str());
    }
  }
}

}  // namespace duz
