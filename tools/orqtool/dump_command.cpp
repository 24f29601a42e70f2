// orqtool dump FILE [--password PW] [--table T]: the tables in the shape
// `load` reads, rows in physical order.
#include <algorithm>
#include <iostream>

#include "orq_command.h"
#include "blob_json.h"
#include "platform/text.h"
#include "sqlengine/storage/blob/blob_header.h"
#include "sqlengine/table/disk_table.h"
#include "sqlengine/storage/disk_database_data.h"
#include "sqlengine/storage/records/field_type_catalogue.h"
#include "value_json.h"

namespace duz::orqtool {

using tools::Json;

namespace {

Json Text(const std::string& cp1252) { return Json::MakeString(Cp1252ToUtf8(cp1252)); }

Json TableJson(TORQDiskTable& t) {
  Json out = Json::MakeObject();
  out.Add("name", Text(t.Name()));
  Json fields = Json::MakeArray();
  const TORQFieldDefs& defs = t.Metadata().Fields;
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
  for (int i = 0; i < t.Metadata().Indexes.Count(); ++i) {
    const TORQIndexDef& d = t.Metadata().Indexes[i];
    Json ix = Json::MakeObject();
    ix.Add("name", Text(d.Name));
    Json cols = Json::MakeArray(), desc = Json::MakeArray(), ci = Json::MakeArray();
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
  auto rec = t.NewRecord();
  TORQNavigationRequest req;
  req.GoFirst = true;
  req.Record = rec.data();
  for (int r = t.Records().GetRecord(t.SessionId(), req); r == nrOk; r = t.Records().GetRecord(t.SessionId(), req)) {
    Json row = Json::MakeArray();
    for (int f = 0; f < t.Layout().FieldCount(); ++f) {
      if (IsBlobType(t.Layout().BaseType(f)) && !t.Layout().IsNull(rec.data(), f)) {
        const TORQBlobReference ref = TORQBlobReference::Load(rec.data() + t.Layout().MemoryOffset(f));
        row.Push(BlobToJson(t.Blobs()->Read(t.SessionId(), ref), t.Layout().BaseType(f), defs[f].BlobCompression));
      } else
        row.Push(VariantToJson(t.Layout().GetValue(rec.data(), f)));
    }
    rows.Push(std::move(row));
    req.GoFirst = false;
    req.Mode = nmNext;
  }
  out.Add("rows", std::move(rows));
  return out;
}

}  // namespace

int RunDump(const Args& args) {
  TORQDiskDatabaseData db;
  db.OpenDatabase(args.File(), args.Password(), true, false, false);
  const int32_t session = db.ConnectSession(false);
  std::vector<std::string> names = db.TableNames();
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
    TORQDiskTable t(db, session, name);
    tables.Push(TableJson(t));
  }
  Json out = Json::MakeObject();
  out.Add("tables", std::move(tables));
  std::cout << tools::WriteJson(out) << "\n";
  db.DisconnectSession(session);
  db.CloseDatabase();
  return kExitOk;
}

}  // namespace duz::orqtool
