// orqtool load FILE --spec TABLES.json [--password PW]: creates the tables the
// JSON file describes and inserts their rows, each table in one commit.
#include <fstream>
#include <iostream>
#include <sstream>

#include "orq_command.h"
#include "platform/text.h"
#include "sqlengine/api/metadata/disk_table.h"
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

TORQTableMetadata TableMetadata(const Json& t) {
  TORQTableMetadata m;
  for (const Json& f : Member(t, "fields").items) {
    const std::string type = NameOf(Member(f, "type"));
    const uint8_t adv = SQLNameToAdvancedType(type);
    if (adv == 0) throw JsonError("unknown type '" + type + "'");
    const Json* size = f.Find("size");
    TORQFieldDef& def = m.Fields.Add(NameOf(Member(f, "name")), adv, size && size->kind != Json::Null ? static_cast<int32_t>(size->AsInt()) : 0);
    if (IsBlobType(def.StorageType)) throw JsonError("BLOB fields cannot be loaded yet");
    if (const Json* d = f.Find("default")) def.Default = JsonToVariant(*d, def.StorageType);
  }
  if (const Json* ix = t.Find("indexes"); ix && !ix->items.empty())
    throw JsonError("tables with indexes cannot be loaded yet");
  return m;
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
    const int fields = table.Layout().FieldCount();
    if (const Json* rows = t.Find("rows")) {
      for (const Json& row : rows->items) {
        if (row.kind != Json::Array || static_cast<int>(row.items.size()) != fields)
          throw JsonError("a row of table '" + Cp1252ToUtf8(name) + "' does not have " + std::to_string(fields) + " values");
        auto rec = table.NewRecord();
        for (int f = 0; f < fields; ++f)
          table.Layout().SetValue(rec.data(), f, JsonToVariant(row.items[static_cast<size_t>(f)], table.Layout().BaseType(f)));
        table.Insert(rec.data());
      }
    }
    table.Commit();
  }
  db.DisconnectSession(session);
  db.CloseDatabase();
  return kExitOk;
}

}  // namespace duz::orqtool
