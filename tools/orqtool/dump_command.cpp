// orqtool dump FILE [--password PW] [--table T]: the tables in the shape
// `load` reads, rows in physical order.
#include <algorithm>
#include <iostream>

#include "orq_command.h"
#include "blob_json.h"
#include "platform/text.h"
#include "sqlengine/api/orq_database.h"
#include "sqlengine/api/orq_table.h"
#include "sqlengine/api/orq_types.h"
#include "value_json.h"

namespace duz::orqtool {

using tools::Json;

namespace {

// Turns a name read from the engine (Windows-1252) into a JSON string (UTF-8).
Json Text(const std::string& cp1252) { return Json::MakeString(Cp1252ToUtf8(cp1252)); }

// RunDump opens the database under this name, and each TORQTable joins it through SetDatabaseName,
// so both places must use the same name.
constexpr const char* kDatabaseName = "orqtool-dump";

// Builds one table object with the keys load_command reads (name, fields, indexes, rows), so a
// dump can be given back to `load` as its spec. Each field records its declared type name, size
// and default, and rows are taken in cursor order from First until Eof.
Json TableJson(TORQTable& t) {
  Json out = Json::MakeObject();
  out.Add("name", Text(t.TableName()));
  Json fields = Json::MakeArray();
  const TORQFieldDefs& defs = t.EngineFieldDefs();
  for (int i = 0; i < defs.Count(); ++i) {
    Json f = Json::MakeObject();
    f.Add("name", Text(defs[i].Name));
    f.Add("type", Json::MakeString(AdvancedTypeName(defs[i].DeclaredType)));
    f.Add("size", Json::MakeNumber(std::to_string(defs[i].Size)));
    f.Add("default", VariantToJson(defs[i].Default));
    fields.Push(std::move(f));
  }
  out.Add("fields", std::move(fields));
  Json indexes = Json::MakeArray();
  const TORQIndexDefs& indexDefs = t.EngineIndexDefs();
  for (int i = 0; i < indexDefs.Count(); ++i) {
    const TORQIndexDef& d = indexDefs[i];
    Json ix = Json::MakeObject();
    ix.Add("name", Text(d.Name));
    Json cols = Json::MakeArray(), desc = Json::MakeArray(), ci = Json::MakeArray();
    // Every index column goes into "fields"; it also goes into "descending" or "caseInsensitive"
    // only when it has that flag, so those lists are ordered subsets of "fields".
    for (const auto& c : d.Columns) {
      cols.Push(Text(c.FieldName));
      if (c.Descending) desc.Push(Text(c.FieldName));
      if (c.CaseInsensitive) ci.Push(Text(c.FieldName));
    }
    ix.Add("fields", std::move(cols));
    ix.Add("primary", Json::MakeBool(d.Primary));
    ix.Add("unique", Json::MakeBool(d.Unique));
    ix.Add("descending", std::move(desc));
    ix.Add("caseInsensitive", std::move(ci));
    indexes.Push(std::move(ix));
  }
  out.Add("indexes", std::move(indexes));
  Json rows = Json::MakeArray();
  for (t.First(); !t.Eof(); t.Next()) {
    Json row = Json::MakeArray();
    for (int f = 0; f < defs.Count(); ++f) {
      const TORQVariant v = t.EngineFieldValue(defs[f].Name);
      // Non-null BLOB values go through BlobToJson with the storage type as the base type, so
      // memos may come out as text or as base64. Null BLOBs and all other fields go through
      // VariantToJson.
      if (IsBlobType(defs[f].StorageType) && !v.IsNull())
        row.Push(BlobToJson(v.AsBytes(), defs[f].StorageType));
      else
        row.Push(VariantToJson(v));
    }
    rows.Push(std::move(row));
  }
  out.Add("rows", std::move(rows));
  return out;
}

}  // namespace

int RunDump(const Args& args) {
  TORQDatabase db;
  db.SetDatabaseName(kDatabaseName);
  db.SetDatabaseFileName(args.File());
  db.SetPassword(args.Password());
  db.SetCipherId(args.Cipher());
  // The database is opened read-only, and each table is also opened read-only below.
  db.SetReadOnly(true);
  db.SetSilentMode(true);
  db.Open();
  std::vector<std::string> names = db.TableNames();
  // The --table value arrives as UTF-8 and is converted to Windows-1252 before SameText compares
  // it with the stored names. If no name matches, the command fails with a message instead of
  // printing an empty list.
  if (auto only = args.Option("table")) {
    const std::string wanted = Utf8ToCp1252(*only);
    names.erase(std::remove_if(names.begin(), names.end(), [&](const std::string& n) { return !SameText(n, wanted); }),
                names.end());
    if (names.empty()) {
      std::cerr << "orqtool: no table " << *only << "\n";
      return kExitFailed;
    }
  }
  Json tables = Json::MakeArray();
  for (const std::string& name : names) {
    TORQTable t;
    t.SetDatabaseName(kDatabaseName);
    t.SetTableName(name);
    t.SetReadOnly(true);
    t.Open();
    tables.Push(TableJson(t));
    t.Close();
  }
  Json out = Json::MakeObject();
  out.Add("tables", std::move(tables));
  // The whole {"tables": [...]} object is built in memory and then written as one line.
  std::cout << tools::WriteJson(out) << "\n";
  db.Close();
  return kExitOk;
}

}  // namespace duz::orqtool
