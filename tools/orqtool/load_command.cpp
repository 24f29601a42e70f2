// orqtool load FILE --spec TABLES.json [--password PW]: creates the tables the
// JSON file describes with their indexes and inserts their rows (BLOB values
// included), each table in one commit.
#include <fstream>
#include <iostream>
#include <sstream>

#include "orq_command.h"
#include "blob_json.h"
#include "platform/text.h"
#include "sqlengine/table/disk_table.h"
#include "sqlengine/storage/blob/blob_record_hooks.h"
#include "sqlengine/storage/disk_database_data.h"
#include "sqlengine/storage/records/field_type_catalogue.h"
#include "value_json.h"

namespace duz::orqtool {

using tools::Json;
using tools::JsonError;

namespace {

const Json& Member(const Json& o, const char* key) {
  const Json* j = o.Find(key);
  if (!j) throw JsonError(std::string("missing \"") + key + "\"");
  return *j;
}

std::string NameOf(const Json& j) {
  if (j.kind != Json::String) throw JsonError("a name is expected");
  return Utf8ToCp1252(j.text);
}

bool Flag(const Json& o, const char* key) {
  const Json* j = o.Find(key);
  if (!j || j->kind == Json::Null) return false;
  if (j->kind != Json::Bool) throw JsonError(std::string("\"") + key + "\" must be true or false");
  return j->boolean;
}

// A JSON array of field names as a ";"-separated list ("" when absent).
std::string NameList(const Json* j) {
  if (!j || j->kind == Json::Null) return "";
  if (j->kind != Json::Array) throw JsonError("a list of field names is expected");
  std::string out;
  for (const Json& n : j->items) out += (out.empty() ? "" : ";") + NameOf(n);
  return out;
}

TORQTableMetadata TableMetadata(const Json& t) {
  TORQTableMetadata m;
  for (const Json& f : Member(t, "fields").items) {
    const std::string type = NameOf(Member(f, "type"));
    const uint8_t adv = SQLNameToAdvancedType(type);
    if (adv == 0) throw JsonError("unknown type '" + type + "'");
    const Json* size = f.Find("size");
    TORQFieldDef& def = m.Fields.Add(NameOf(Member(f, "name")), adv, size && size->kind != Json::Null ? static_cast<int32_t>(size->AsInt()) : 0);
    const Json* d = f.Find("default");
    if (d && d->kind != Json::Null) {
      if (IsBlobType(def.StorageType)) throw JsonError("a BLOB field takes no default");
      def.Default = JsonToVariant(*d, def.StorageType);
    }
  }
  if (const Json* ix = t.Find("indexes")) {
    for (const Json& i : ix->items) {
      TORQIndexOptions options;
      options.Primary = Flag(i, "primary");
      options.Unique = Flag(i, "unique");
      const std::string desc = NameList(i.Find("descending")), ci = NameList(i.Find("caseInsensitive"));
      options.Descending = !desc.empty();
      options.CaseInsensitive = !ci.empty();
      m.Indexes.Add(NameOf(Member(i, "name")), NameList(&Member(i, "fields")), options, m.Fields, desc, ci);
    }
  }
  return m;
}

// Places a BLOB field's value, stored the way the field's compression
// settings say, in the table's BLOB cache for the next insert.
void SetBlob(TORQDiskTable& table, uint8_t* record, int field, const Json& value,
             std::vector<TORQBlobCacheEntry*>& entries) {
  if (value.kind == Json::Null) return;
  const TORQFieldDef& def = table.Metadata().Fields[field];
  entries.push_back(&TORQBlobRecordHooks::SetValue(
      *table.Blobs(), table.Layout(), record, field,
      JsonToBlob(value, def.StorageType, def.BlobCompression, def.BlobCompressionMode, def.BlobBlockSize)));
}

// Inserts the table's rows in the open transaction.
void LoadRows(TORQDiskTable& table, const Json& t, const std::string& name) {
  const int fields = table.Layout().FieldCount();
  if (const Json* rows = t.Find("rows")) {
    for (const Json& row : rows->items) {
      if (row.kind != Json::Array || static_cast<int>(row.items.size()) != fields)
        throw JsonError("a row of table '" + Cp1252ToUtf8(name) + "' does not have " + std::to_string(fields) + " values");
      auto rec = table.NewRecord();
      std::vector<TORQBlobCacheEntry*> blobs;
      for (int f = 0; f < fields; ++f) {
        const Json& value = row.items[static_cast<size_t>(f)];
        if (IsBlobType(table.Layout().BaseType(f)))
          SetBlob(table, rec.data(), f, value, blobs);
        else
          table.Layout().SetValue(rec.data(), f, JsonToVariant(value, table.Layout().BaseType(f)));
      }
      table.Insert(rec.data());
      for (TORQBlobCacheEntry* e : blobs) table.Blobs()->ReleaseCacheEntry(*e);
    }
  }
}

}  // namespace

int RunLoad(const Args& args) {
  const auto descriptionPath = args.Option("spec");
  if (!descriptionPath) throw UsageError("--spec is required");
  std::ifstream in(*descriptionPath, std::ios::binary);
  if (!in) {
    std::cerr << "orqtool: cannot read " << *descriptionPath << "\n";
    return kExitFailed;
  }
  std::stringstream text;
  text << in.rdbuf();
  const Json description = tools::ParseJson(text.str());
  TORQDiskDatabaseData db;
  db.OpenDatabase(args.File(), args.Password(), false, false, false);
  const int32_t session = db.ConnectSession(false);
  for (const Json& t : Member(description, "tables").items) {
    const std::string name = NameOf(Member(t, "name"));
    TORQDiskTable::Create(db, name, TableMetadata(t));
    TORQDiskTable table(db, session, name);
    table.InTransaction = true;
    try {
      LoadRows(table, t, name);
      table.Commit();
    } catch (...) {
      // The pages the rows took are already marked used in the allocation
      // maps: give them back before the error ends the run.
      table.Rollback();
      throw;
    }
  }
  db.DisconnectSession(session);
  db.CloseDatabase();
  return kExitOk;
}

}  // namespace duz::orqtool
