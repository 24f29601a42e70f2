/*
 * Reads and writes constraint definitions inside table metadata. NewConstraintDef maps the type
 * byte to a class. The base layout is name, object id, three ids and three names with one-byte
 * length prefixes. The unique and primary class writes its own layout with four-byte prefixes
 * followed by its columns, and the check class appends its minimum and maximum values to the base
 * layout. The collection writes a count, then a type byte and a body for each definition. On
 * loading, that type byte picks the class whose LoadFromStream reads the body.
 */
#include "sqlengine/table/constraint_defs.h"

#include "sqlengine/table/index_defs.h"

namespace duz {

namespace {

// A name behind a one-byte (length + 1). The byte wraps to 0 for a name of
// 255 characters; the name's own length byte is what counts on reading.
void WriteByteLengthName(TORQMetaWriter& w, const std::string& name) {
  // The prefix is computed from the cut name, so it always matches the short text actually
  // written.
  const std::string cut = CutName(name);
  w.U8(static_cast<uint8_t>(cut.size() + 1));
  w.ShortText(cut);
}

std::string ReadByteLengthName(TORQMetaReader& r, int error) {
  const uint8_t outer = r.U8(error);
  std::string name = r.ShortText(error);
  // The prefix repeats the short text's own length, so a mismatch means damaged metadata. For a
  // 255-character name both the stored byte and static_cast<uint8_t>(256) are 0, so the name still
  // passes.
  if (outer != static_cast<uint8_t>(name.size() + 1)) RaiseORQ(error, "Invalid constraint name in metadata");
  return name;
}

void WriteIntLengthName(TORQMetaWriter& w, const std::string& name) {
  const std::string cut = CutName(name);
  w.I32(static_cast<int32_t>(cut.size() + 1));
  w.ShortText(cut);
}

std::string ReadIntLengthName(TORQMetaReader& r, int error) {
  const int32_t outer = r.I32(error);
  std::string name = r.ShortText(error);
  // Same check as the byte form, but the four-byte prefix cannot wrap.
  if (outer != static_cast<int32_t>(name.size() + 1)) RaiseORQ(error, "Invalid constraint name in metadata");
  return name;
}

}  // namespace

std::unique_ptr<TORQConstraintDef> NewConstraintDef(uint8_t type) {
  switch (type) {
    case ctPrimary:
      return std::make_unique<TORQConstraintDefPrimary>();
    case ctUnique:
      return std::make_unique<TORQConstraintDefUnique>();
    case ctNotNull:
      return std::make_unique<TORQConstraintDefNotNull>();
    case ctCheck:
      return std::make_unique<TORQConstraintDefCheck>();
    default:
      // Type 1 and every value above 4 are refused.
      RaiseORQFmt(31400, "Unknown Constraint Type: '%d'", type);
  }
}

void TORQConstraintDef::SaveToStream(TORQMetaWriter& w) const {
  // Type is not written here; TORQConstraintDefs::SaveToStream writes it before the body.
  w.ShortText(Name);
  w.I32(ObjectId);
  // Ids and Names are fixed arrays of three, so no count is stored and loading reads exactly three
  // of each.
  for (int32_t id : Ids) w.I32(id);
  for (const auto& n : Names) WriteByteLengthName(w, n);
}

void TORQConstraintDef::LoadFromStream(TORQMetaReader& r) {
  Name = r.ShortText(31401);
  ObjectId = r.I32(31402);
  for (auto& id : Ids) id = r.I32(31403);
  for (auto& n : Names) n = ReadByteLengthName(r, 31404);
}

void TORQConstraintDefCheck::SaveToStream(TORQMetaWriter& w) const {
  TORQConstraintDef::SaveToStream(w);
  // The variants go straight to the underlying stream, after the base layout.
  MinValue.SaveToStream(w.Stream());
  MaxValue.SaveToStream(w.Stream());
}

void TORQConstraintDefCheck::LoadFromStream(TORQMetaReader& r) {
  TORQConstraintDef::LoadFromStream(r);
  MinValue.LoadFromStream(r.Stream());
  MaxValue.LoadFromStream(r.Stream());
}

void TORQConstraintDefUnique::SaveToStream(TORQMetaWriter& w) const {
  // Does not call the base SaveToStream because its names use i32 length prefixes rather than u8.
  // The two layouts share nothing past the object id's position.
  w.ShortText(Name);
  w.I32(ObjectId);
  for (int32_t id : Ids) w.I32(id);
  for (const auto& n : Names) WriteIntLengthName(w, n);
  w.I32(static_cast<int32_t>(Columns.size()));
  for (const auto& c : Columns) {
    w.I32(c.Id);
    WriteIntLengthName(w, c.Name);
  }
}

void TORQConstraintDefUnique::LoadFromStream(TORQMetaReader& r) {
  Name = r.ShortText(31405);
  ObjectId = r.I32(31406);
  for (auto& id : Ids) id = r.I32(31407);
  for (auto& n : Names) n = ReadIntLengthName(r, 31408);
  const int32_t n = r.I32(31409);
  // A count outside 0..4096 is taken as damage before any column is read.
  if (n < 0 || n > 4096) RaiseORQ(31410, "Invalid constraint column count in metadata");
  // Cleared so that loading into a used definition replaces its columns instead of appending to
  // them.
  Columns.clear();
  for (int32_t i = 0; i < n; ++i) {
    TORQConstraintColumn c;
    c.Id = r.I32(31411);
    c.Name = ReadIntLengthName(r, 31412);
    Columns.push_back(c);
  }
}

TORQConstraintDef& TORQConstraintDefs::CreateAndAdd(uint8_t type) { return Add(NewConstraintDef(type)); }

TORQConstraintDef* TORQConstraintDefs::AddFromIndex(const TORQIndexDef& index) {
  if (!index.Primary && !index.Unique) return nullptr;
  // The cast holds because NewConstraintDef builds TORQConstraintDefUnique or its subclass
  // TORQConstraintDefPrimary for these two types.
  auto& c = static_cast<TORQConstraintDefUnique&>(CreateAndAdd(index.Primary ? ctPrimary : ctUnique));
  // For example, a primary index on A and B gives "C_PK$A$B", which CutName may then shorten.
  std::string name = index.Primary ? "C_PK" : "C_Unique";
  for (const auto& col : index.Columns) {
    name += "$" + col.FieldName;
    // Column ids stay -1 until BindConstraints resolves them by field name.
    c.Columns.push_back({col.FieldName, -1});
  }
  c.Name = CutName(name);
  // The third slot links the constraint to its index by name and object id.
  c.Names[2] = index.Name;
  c.Ids[2] = index.ObjectId;
  return &c;
}

void TORQConstraintDefs::Assign(const TORQConstraintDefs& other) {
  Clear();
  // Clear first so that Assign replaces the contents. Clone makes independent copies of every
  // definition.
  for (int i = 0; i < other.Count(); ++i) Add(other[i].Clone());
}

void TORQConstraintDefs::SaveToStream(TORQMetaWriter& w) const {
  w.I32(Count());
  for (int i = 0; i < Count(); ++i) {
    w.U8(Item(i).Type);
    Item(i).SaveToStream(w);
  }
}

void TORQConstraintDefs::LoadFromStream(TORQMetaReader& r) {
  Clear();
  const int32_t n = r.I32(31413);
  // Each entry is read as a type byte, then the body read by that type's own LoadFromStream.
  if (n < 0) RaiseORQ(31414, "Invalid constraint count in metadata");
  for (int32_t i = 0; i < n; ++i) {
    auto def = NewConstraintDef(r.U8(31415));
    def->LoadFromStream(r);
    Add(std::move(def));
  }
}

}  // namespace duz
