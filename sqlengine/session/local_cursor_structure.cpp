// Table-level operations of a cursor: create, delete, empty and rename the
// table, indexes, field renames and restructuring.
#include "platform/byte_order.h"
#include "platform/text.h"
#include "sqlengine/table/disk_table.h"
#include "sqlengine/session/cursor_table_access.h"
#include "sqlengine/session/local_cursor.h"
#include "sqlengine/session/local_session.h"
#include "sqlengine/session/orq_engine_error.h"
#include "sqlengine/session/session_errors.h"
#include "sqlengine/session/table_home.h"
#include "sqlengine/storage/blob/blob_header.h"
#include "sqlengine/storage/blob/compressed_blob_stream.h"
#include "sqlengine/storage/disk_database_data.h"
#include "sqlengine/orq_raise.h"
#include "sqlengine/storage/table_lock_manager.h"

namespace duz {

namespace {

// Definitions as a new table takes them: no object ids, no roots.
TORQTableMetadata FreshDefinitions(const TORQTableMetadata& source) {
  // Works on a copy, so the caller's metadata keeps its ids and roots; -1 marks each id and root
  // page as not yet assigned.
  TORQTableMetadata m = source;
  for (int i = 0; i < m.Fields.Count(); ++i) m.Fields[i].ObjectId = -1;
  // Runs backwards so that Delete(i) shifts only entries already visited; temporary indexes are
  // left out of the new table altogether.
  for (int i = m.Indexes.Count() - 1; i >= 0; --i) {
    if (m.Indexes[i].Temporary) {
      m.Indexes.Delete(i);
      continue;
    }
    m.Indexes[i].ObjectId = -1;
    m.Indexes[i].RootPageNo = -1;
  }
  for (int i = 0; i < m.Constraints.Count(); ++i) m.Constraints[i].ObjectId = -1;
  m.RecordPageIndexRoot = -1;
  m.BlobPageIndexRoot = -1;
  return m;
}

// Removes the constraints an index carries (primary, unique).
void DropIndexConstraints(TORQTableMetadata& m, const std::string& indexName) {
  // Runs backwards for the same reason as the index loop above; a primary or unique constraint
  // belongs to the index named in Names[2], compared without regard to case.
  for (int c = m.Constraints.Count() - 1; c >= 0; --c) {
    const TORQConstraintDef& def = m.Constraints[c];
    if ((def.Type == ctPrimary || def.Type == ctUnique) && SameText(def.Names[2], indexName)) m.Constraints.Delete(c);
  }
}

// Copies every record of source into target: mapped fields converted to the
// target's types (BLOB contents re-encoded with the target's compression),
// the other fields at their defaults.
void CopyRecords(TORQCursorTableAccess& source, const TORQFieldDefs& sourceFields, TORQCursorTableAccess& target,
                 const TORQFieldDefs& targetFields, const std::vector<std::pair<int, int>>& pairs) {
  const TORQRecordLayout& in = source.Layout();
  const TORQRecordLayout& out = target.Layout();
  // One buffer sized for the source's in-memory record is reused for every row Navigate fills.
  std::vector<uint8_t> record(static_cast<size_t>(in.MemorySize()));
  TORQNavigationRequest request;
  // GoFirst holds only for the first call, then plain nmNext steps follow until Navigate returns
  // anything but nrOk, so an empty source inserts nothing.
  request.GoFirst = true;
  request.Mode = nmNext;
  request.Record = record.data();
  while (source.Navigate(request) == nrOk) {
    request.GoFirst = false;
    // Unmapped target fields keep the defaults ApplyDefaults writes; mapped fields overwrite them.
    std::vector<uint8_t> copy = out.NewMemoryRecord();
    target.ApplyDefaults(copy.data());
    std::vector<uint32_t> handles;
    for (const auto& [s, t] : pairs) {
      if (in.IsNull(record.data(), s)) {
        out.SetNull(copy.data(), t, true);
        continue;
      }
      const bool blobIn = IsBlobType(in.BaseType(s)), blobOut = IsBlobType(out.BaseType(t));
      std::string content;
      // A BLOB source is read whole and decoded with the source field's compression, whatever the
      // target type.
      if (blobIn) content = DecodeBlobValue(sourceFields[s].BlobCompression, source.ReadBlob(record.data(), s));
      if (blobOut) {
        // A non-BLOB value going into a BLOB field is stored as its string form.
        if (!blobIn) content = in.GetValue(record.data(), s).AsString();
        const TORQFieldDef& f = targetFields[t];
        target.WriteBlob(copy.data(), t, EncodeBlobValue(f.BlobCompression, f.BlobCompressionMode, f.BlobBlockSize, content));
        // The 32-bit value right after the field's blob reference is kept and released only after
        // Insert has stored the record.
        handles.push_back(le::GetU32(copy.data() + out.MemoryOffset(t) + kBlobReferenceSize));
      } else if (blobIn) {
        // BLOB bytes going into a non-BLOB field pass through a variant of the source's base type,
        // and SetValue converts that to the target field.
        TORQVariant v(in.BaseType(s));
        v.SetAsBytes(content, in.BaseType(s));
        out.SetValue(copy.data(), t, v);
      } else {
        out.SetValue(copy.data(), t, in.GetValue(record.data(), s));
      }
    }
    target.Insert(copy.data());
    for (uint32_t h : handles) target.ReleaseBlobHandle(h);
  }
}

}  // namespace

void TORQLocalCursor::CreateTable() {
  TORQCursorAccessGuard g(*this);
  // The table is created from the cursor's definitions stripped of ids, roots and temporary
  // indexes.
  Home().Create(settings_.TableName, FreshDefinitions(meta_));
}

void TORQLocalCursor::DeleteTable() {
  // Closed first, so the cursor keeps nothing open on the table it drops.
  CloseTable();
  TORQCursorAccessGuard g(*this);
  const TORQTableHome home = Home();
  if (!home.Exists(settings_.TableName))
    RaiseORQFmt(kErrDeleteTable, "Table '%s' not found", settings_.TableName.c_str());
  home.Drop(settings_.TableName);
}

void TORQLocalCursor::EmptyTable() {
  TORQCursorAccessGuard g(*this);
  // A closed cursor opens a short-lived access just for emptying and resets table_ on both the
  // normal and the failing path, so the cursor stays closed as before.
  if (!open_) {
    if (!Home().Exists(settings_.TableName))
      RaiseORQFmt(kErrEmptyTable, "Table '%s' not found", settings_.TableName.c_str());
    OpenAccess(false);
    try {
      Table().SetInTransaction(TransactionLike());
      Table().Empty();
    } catch (...) {
      table_.reset();
      throw;
    }
    table_.reset();
    return;
  }
  // On an open cursor the emptying sits between BeginWrite and FinishWrite, and FinishWrite runs
  // even when Empty throws; afterwards the position goes to the start and the bitmap is marked
  // stale because every record is gone.
  const int kind = BeginWrite();
  try {
    Table().Empty();
  } catch (...) {
    FinishWrite(kind);
    throw;
  }
  FinishWrite(kind);
  SetToBegin();
  bitmapValid_ = false;
}

void TORQLocalCursor::RenameTable(const std::string& newName) {
  // Compared without regard to case, so "Orders" to "ORDERS" is refused; this check runs before
  // the guard is taken.
  if (SameText(newName, settings_.TableName))
    RaiseORQFmt(kErrRenameTableSelf, "Cannot rename table '%s' into itself", settings_.TableName.c_str());
  TORQCursorAccessGuard g(*this);
  const TORQTableHome home = Home();
  if (home.Exists(newName)) RaiseORQFmt(kErrRenameTableExists, "Table %s already exists", newName.c_str());
  // The table is closed for the rename and reopened under the new name only when it was open on
  // entry.
  const bool wasOpen = open_;
  CloseTable();
  home.Rename(settings_.TableName, newName);
  settings_.TableName = newName;
  if (wasOpen) OpenTable();
}

void TORQLocalCursor::AddIndex(const TORQIndexDef& index) {
  RequireOpen();
  TORQCursorAccessGuard g(*this);
  Table().SetInTransaction(TransactionLike());
  // BuildFieldDefs runs after the index exists, so it sees the table with it.
  Table().AddIndex(index);
  BuildFieldDefs();
}

void TORQLocalCursor::DeleteIndex(const std::string& name) {
  RequireOpen();
  // The changes go into a copy of the metadata, and the table is rebuilt from it with an empty
  // map, which pairs fields by name.
  TORQTableMetadata target = Table().Metadata();
  const int i = target.Indexes.IndexOf(name);
  if (i < 0) RaiseORQFmt(kErrIndexMissing, "Cannot delete index '%s'. Index not found", name.c_str());
  // The stored name, not the argument, is what the index's constraints are matched against.
  const std::string indexName = target.Indexes[i].Name;
  target.Indexes.Delete(i);
  DropIndexConstraints(target, indexName);
  RestructureTable(target, {});
}

void TORQLocalCursor::DeleteAllIndexes() {
  RequireOpen();
  TORQTableMetadata target = Table().Metadata();
  while (target.Indexes.Count() > 0) {
    // Each index's constraints are dropped while its name is still at position 0, then the index
    // itself.
    DropIndexConstraints(target, target.Indexes[0].Name);
    target.Indexes.Delete(0);
  }
  RestructureTable(target, {});
}

void TORQLocalCursor::RenameTableField(const std::string& oldName, const std::string& newName) {
  RequireOpen();
  TORQTableMetadata target = Table().Metadata();
  // Every field goes into the map at the same position on both sides: fields A and B with B
  // renamed to C give Source [A, B] and Target [A, C]. With an empty map B would find no target of
  // its name and its data would be lost.
  TORQRestructureMap map;
  for (int i = 0; i < target.Fields.Count(); ++i) {
    map.Source.push_back(target.Fields[i].Name);
    if (SameText(target.Fields[i].Name, oldName)) target.Fields[i].Name = newName;
    map.Target.push_back(target.Fields[i].Name);
  }
  for (int i = 0; i < target.Indexes.Count(); ++i)
    for (TORQIndexColumn& c : target.Indexes[i].Columns)
      if (SameText(c.FieldName, oldName)) c.FieldName = newName;
  for (int i = 0; i < target.Constraints.Count(); ++i) {
    TORQConstraintDef& c = target.Constraints[i];
    // Not-null and check constraints name their field in Names[2]; unique constraints list their
    // columns instead.
    if ((c.Type == ctNotNull || c.Type == ctCheck) && SameText(c.Names[2], oldName)) c.Names[2] = newName;
    if (auto* u = dynamic_cast<TORQConstraintDefUnique*>(&c))
      for (TORQConstraintColumn& col : u->Columns)
        if (SameText(col.Name, oldName)) col.Name = newName;
  }
  // The projection follows the rename, so the reopened cursor still finds its fields.
  for (std::string& p : projection_)
    if (SameText(p, oldName)) p = newName;
  RestructureTable(target, map);
}

std::vector<std::pair<int, int>> TORQLocalCursor::RestructurePairs(const TORQTableMetadata& target,
                                                                   const TORQRestructureMap& map) {
  const TORQTableMetadata& source = Table().Metadata();
  // Target fields are validated as for a new table before any pairing.
  target.Fields.ValidateForCreate(settings_.TableName);
  std::vector<std::pair<int, int>> pairs;
  // With no map, each target field takes the source field of the same name; a target field without
  // one gets no pair and so keeps only its default.
  if (map.Source.empty() && map.Target.empty()) {
    for (int t = 0; t < target.Fields.Count(); ++t) {
      const int s = source.Fields.IndexOf(target.Fields[t].Name);
      if (s >= 0) pairs.emplace_back(s, t);
    }
    return pairs;
  }
  // Source and Target must be the same length, and each name must exist on its side; otherwise the
  // restructure is refused before anything changes.
  if (map.Source.size() != map.Target.size())
    RaiseORQFmt(kErrInvalidFieldNo, "Invalid field number - FieldNo = %d, FieldCount = %d",
                static_cast<int>(map.Target.size()), static_cast<int>(map.Source.size()));
  for (size_t i = 0; i < map.Source.size(); ++i) {
    const int s = source.Fields.IndexOf(map.Source[i]);
    if (s < 0) RaiseORQFmt(kErrRestructureField, "Cannot find field %s", map.Source[i].c_str());
    const int t = target.Fields.IndexOf(map.Target[i]);
    if (t < 0) RaiseORQFmt(kErrRestructureField, "Cannot find field %s", map.Target[i].c_str());
    pairs.emplace_back(s, t);
  }
  return pairs;
}

void TORQLocalCursor::CheckRestructure(const TORQTableMetadata& target, const TORQRestructureMap& map) {
  RequireOpen();
  TORQCursorAccessGuard g(*this);
  // Only the checks of RestructurePairs run; the pairs are discarded and the table is left as it
  // is.
  RestructurePairs(target, map);
}

void TORQLocalCursor::RestructureTable(const TORQTableMetadata& target, const TORQRestructureMap& map) {
  RequireOpen();
  // The copy would have to read the transaction's pending rows of the table
  // and yet be committed on its own, and the old table's pages it replaces
  // are the ones the transaction changed: refused before anything changes.
  if (local_.InTransaction())
    RaiseORQFmt(kErrRestructureInTransaction, "Cannot restructure table '%s' within a transaction",
                settings_.TableName.c_str());
  TORQCursorAccessGuard g(*this);
  // Pairs and source definitions are taken while the table is still open, because CloseTable below
  // ends access to Table().
  const std::vector<std::pair<int, int>> pairs = RestructurePairs(target, map);
  const TORQTableMetadata fresh = FreshDefinitions(target);
  TORQFieldDefs sourceFields;
  sourceFields.Assign(Table().Metadata().Fields);
  const std::string name = settings_.TableName;
  const TORQTableHome home = Home();
  // A copy left by a restructure whose disk took no write at all, not even
  // the copy's removal, goes now.
  const std::string scratch = name + "$RESTRUCTURE";
  CloseTable();
  // If dropping a leftover copy or creating the new one fails, the table is reopened before the
  // error goes on, so the cursor is left as it was.
  try {
    if (home.Exists(scratch)) home.Drop(scratch);
    home.Create(scratch, fresh);
  } catch (...) {
    OpenTable();
    throw;
  }
  try {
    {
      // Both accesses live in this block, so they are closed before Replace swaps the tables.
      std::unique_ptr<TORQCursorTableAccess> source = home.Open(name, true);
      std::unique_ptr<TORQCursorTableAccess> copy = home.Open(scratch, true);
      // One commit for the whole copy.
      copy->SetInTransaction(true);
      TORQFieldDefs targetFields;
      targetFields.Assign(copy->Metadata().Fields);
      try {
        CopyRecords(*source, sourceFields, *copy, targetFields, pairs);
        copy->Commit();
      } catch (...) {
        // The pages the copy took go back before the copy is dropped.
        try {
          // A failing rollback is swallowed so that the original error is the one rethrown.
          copy->Rollback();
        } catch (...) {
        }
        throw;
      }
    }
    // The old table goes and the copy takes its name in one step: a
    // failure between the two would lose the table.
    home.Replace(name, scratch);
  } catch (...) {
    try {
      // On any failure the scratch copy is dropped with its own failure ignored, the table is
      // reopened under its old name, and the error is rethrown.
      home.Drop(scratch);
    } catch (...) {
    }
    OpenTable();
    throw;
  }
  // Iterates over a copy because clear() would invalidate the loop; a single projected field the
  // target lacks empties the whole projection.
  for (const std::string& p : std::vector<std::string>(projection_))
    if (target.Fields.IndexOf(p) < 0) projection_.clear();
  OpenTable();
}

}  // namespace duz
