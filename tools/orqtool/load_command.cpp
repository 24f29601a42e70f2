// orqtool load FILE --spec TABLES.json [--password PW]: creates the tables the
// JSON file describes with their indexes and inserts their rows (BLOB values
// included), each table in one commit.
#include <fstream>
#include <iostream>
#include <sstream>

#include "orq_command.h"
#include "blob_json.h"
#include "platform/text.h"
#include "sqlengine/api/orq_database.h"
#include "sqlengine/api/orq_table.h"
#include "sqlengine/api/orq_types.h"
#include "value_json.h"

namespace duz::orqtool {

using tools::Json;
using tools::JsonError;

namespace {

// Returns a required key, or throws a JsonError that names the missing key.
const Json& Member(const Json& o, const char* key) {
  const Json* j = o.Find(key);
  if (!j) throw JsonError(std::string("missing \"") + key + "\"");
  return *j;
}

std::string NameOf(const Json& j) {
  if (j.kind != Json::String) throw JsonError("a name is expected");
  return Utf8ToCp1252(j.text);
}

// An absent or null key reads as false; any other non-boolean value throws.
bool Flag(const Json& o, const char* key) {
  const Json* j = o.Find(key);
  if (!j || j->kind == Json::Null) return false;
  if (j->kind != Json::Bool) throw JsonError(std::string("\"") + key + "\" must be true or false");
  return j->boolean;
}

// A JSON array of field names as a ";"-separated list ("" when absent).
std::string NameList(const Json* j) {
  // For example, ["A", "B"] gives "A;B", with each name converted to Windows-1252 by NameOf.
  if (!j || j->kind == Json::Null) return "";
  if (j->kind != Json::Array) throw JsonError("a list of field names is expected");
  std::string out;
  for (const Json& n : j->items) out += (out.empty() ? "" : ";") + NameOf(n);
  return out;
}

// Fields are added before indexes because Indexes.Add resolves column names against m.Fields.
// SQLNameToAdvancedType returns 0 for an unknown type name, and an absent or null size becomes 0.
// A default is converted by the field's storage type and is refused for BLOB fields.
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
      // The Descending and CaseInsensitive options are set when their lists are non-empty, and the
      // lists themselves are passed along to say which columns they cover.
      options.Descending = !desc.empty();
      options.CaseInsensitive = !ci.empty();
      m.Indexes.Add(NameOf(Member(i, "name")), NameList(&Member(i, "fields")), options, m.Fields, desc, ci);
    }
  }
  return m;
}

// Differs from dump's name; load opens the database under this name, and its tables join it
// through SetDatabaseName.
constexpr const char* kDatabaseName = "orqtool-load";

// Appends the table's rows in the open transaction.
void LoadRows(TORQTable& table, const Json& t, const std::string& name) {
  const TORQFieldDefs& defs = table.EngineFieldDefs();
  const int fields = defs.Count();
  const Json* rows = t.Find("rows");
  if (!rows) return;
  for (const Json& row : rows->items) {
    // Each row must be an array with exactly one value per field, in the field order of the table
    // just created.
    if (row.kind != Json::Array || static_cast<int>(row.items.size()) != fields)
      throw JsonError("a row of table '" + Cp1252ToUtf8(name) + "' does not have " + std::to_string(fields) + " values");
    table.Append();
    for (int f = 0; f < fields; ++f) {
      const Json& value = row.items[static_cast<size_t>(f)];
      const uint8_t base = defs[f].StorageType;
      // Starts as a null of the field's base type, so a JSON null for a BLOB field stores null.
      TORQVariant v(base);
      if (!IsBlobType(base))
        v = JsonToVariant(value, base);
      else if (value.kind != Json::Null)
        v.SetAsBytes(JsonToBlob(value, base), base);
      table.SetEngineFieldValue(defs[f].Name, v);
    }
    table.Post();
  }
}

}  // namespace

// --spec is checked before anything is read. The spec file is read whole in binary, and errors
// from parsing or from the spec's content reach the caller as exceptions. Each table is created
// and opened first and then filled in its own transaction, so tables committed before a failure
// stay in the file.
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
  TORQDatabase db;
  db.SetDatabaseName(kDatabaseName);
  db.SetDatabaseFileName(args.File());
  db.SetPassword(args.Password());
  db.SetCipherId(args.Cipher());
  db.SetSilentMode(true);
  db.Open();
  for (const Json& t : Member(description, "tables").items) {
    const std::string name = NameOf(Member(t, "name"));
    TORQTable table;
    table.SetDatabaseName(kDatabaseName);
    table.SetTableName(name);
    // The metadata must be in place before CreateTable, which builds the table from TableDefs.
    table.TableDefs() = TableMetadata(t);
    table.CreateTable();
    table.Open();
    db.StartTransaction();
    try {
      LoadRows(table, t, name);
      // The table is closed before Commit here and before Rollback in the catch block, so the
      // transaction always ends with the table closed.
      table.Close();
      db.Commit();
    } catch (...) {
      // The rows' pages are already marked used in the allocation maps:
      // rolling back gives them back before the error ends the run.
      table.Close();
      db.Rollback();
      throw;
    }
  }
  db.Close();
  return kExitOk;
}

}  // namespace duz::orqtool
