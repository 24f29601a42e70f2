// covetool: dump, stamp and create configuration store files.
//   covetool dump FILE [--password PW]
//   covetool set FILE --password PW --table T NAME=VALUE...
//   covetool create FILE --spec TABLES.json
// Exit 0 on success, 1 when the operation failed, 2 on bad usage; errors on stderr.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "configstore/cove_table_io.h"
#include "configstore/field_text.h"
#include "configstore/store_writer.h"
#include "dataset/db_error.h"
#include "field_json.h"
#include "tools/common/json.h"
#include "platform/error.h"
#include "platform/text.h"

using namespace duz;
using namespace duz::cove;
using namespace duz::covetool;
using namespace duz::tools;

namespace {

// Thrown for bad command lines; main prints the usage text and exits with 2.
struct Usage : std::runtime_error {
  using std::runtime_error::runtime_error;
};

const char kUsage[] =
    "usage: covetool dump FILE [--password PW]\n"
    "       covetool set FILE --password PW --table T NAME=VALUE...\n"
    "       covetool create FILE --spec TABLES.json\n";

struct Args {
  std::string command, file, password, table, description;
  bool hasPassword = false;
  std::vector<std::string> assignments;
};

// Each argument after FILE is either an option taking the next argument as its value or a
// NAME=VALUE assignment. Any unknown "--" word is rejected. Afterwards each command checks that it
// got exactly the pieces it uses.
Args Parse(int argc, char** argv) {
  if (argc < 3) throw Usage("missing arguments");
  Args a;
  a.command = argv[1];
  a.file = argv[2];
  for (int i = 3; i < argc; ++i) {
    std::string s = argv[i];
    auto value = [&](std::string& out) {
      // A trailing option with no value, such as "--table" given last, is a usage error rather
      // than a read past argv.
      if (i + 1 >= argc) throw Usage(s + " needs a value");
      out = argv[++i];
    };
    if (s == "--password") {
      value(a.password);
      // Tracked separately because an empty password given on the command line still satisfies
      // set's requirement.
      a.hasPassword = true;
    } else if (s == "--table") {
      value(a.table);
    } else if (s == "--spec") {
      value(a.description);
    } else if (s.rfind("--", 0) == 0) {
      throw Usage("unknown option " + s);
    } else {
      a.assignments.push_back(s);
    }
  }
  if (a.command == "dump") {
    if (!a.assignments.empty() || !a.table.empty() || !a.description.empty())
      throw Usage("dump takes FILE [--password PW]");
  } else if (a.command == "set") {
    if (a.table.empty() || a.assignments.empty() || !a.hasPassword) throw Usage("set needs --password, --table and NAME=VALUE");
  } else if (a.command == "create") {
    if (a.description.empty() || !a.assignments.empty()) throw Usage("create needs --spec TABLES.json");
  } else {
    throw Usage("unknown command " + a.command);
  }
  return a;
}

// Every command opens the store through here and stops unless the password checks. Dump passes an
// empty password when none was given.
void OpenChecked(TCoveDBFileIO& io, const std::string& file, const std::string& password) {
  io.Open(file, TCoveDBMediumType::mtDisk, 0, false, false);
  if (!io.CheckPassword(password)) throw EDatabaseError("Access denied");
}

// The record the update stamps: the first in the order a table opens with
// (the first primary index, else physical order).
int OpeningList(const TCoveTableIO& t) {
  // Lists are numbered from 1 for indexes, with 0 meaning physical order. For example, a primary
  // index at position 2 gives list 3.
  for (size_t k = 0; k < t.IndexDefs().size(); ++k)
    if (t.IndexDefs()[k].options & tiPrimary) return int(k) + 1;
  return 0;
}

// Only these four flags are named, so any other bits of options do not appear in the dump.
Json OptionsJson(uint8_t options) {
  Json a = Json::MakeArray();
  if (options & tiPrimary) a.Push(Json::MakeString("primary"));
  if (options & tiUnique) a.Push(Json::MakeString("unique"));
  if (options & tiDescending) a.Push(Json::MakeString("descending"));
  if (options & tiCaseInsensitive) a.Push(Json::MakeString("caseInsensitive"));
  return a;
}

// Writes one JSON document covering every table: its fields, its indexes with key fields by name,
// and its records in physical order as objects keyed by field name. It uses the same member names
// Create reads.
int Dump(const Args& a) {
  TCoveDBFileIO io;
  OpenChecked(io, a.file, a.password);
  Json root = Json::MakeObject();
  Json& tables = root.Add("tables", Json::MakeArray());
  std::vector<std::string> names = io.TableNames();
  for (size_t n = 0; n < names.size(); ++n) {
    // Tables are opened by their position in TableNames, one at a time, and each is closed before
    // the next is opened.
    TCoveTableIO t(io, int(n), names[n]);
    t.Open();
    Json& tj = tables.Push(Json::MakeObject());
    tj.Add("name", Json::MakeString(Cp1252ToUtf8(names[n])));
    Json& fields = tj.Add("fields", Json::MakeArray());
    for (const TCoveFieldDef& f : t.FieldDefs()) {
      Json& fj = fields.Push(Json::MakeObject());
      fj.Add("name", Json::MakeString(Cp1252ToUtf8(f.name)));
      fj.Add("type", Json::MakeString(FieldTypeName(f.type)));
      fj.Add("size", Json::MakeNumber(std::to_string(f.size)));
      // dataProcessMode is written only when nonzero, and Create defaults it to 0 when it is
      // absent.
      if (f.dataProcessMode) fj.Add("dataProcessMode", Json::MakeNumber(std::to_string(f.dataProcessMode)));
    }
    Json& indexes = tj.Add("indexes", Json::MakeArray());
    for (const TCoveIndexDef& x : t.IndexDefs()) {
      Json& xj = indexes.Push(Json::MakeObject());
      xj.Add("name", Json::MakeString(Cp1252ToUtf8(x.name)));
      Json& kf = xj.Add("fields", Json::MakeArray());
      // Index definitions hold key fields as positions into FieldDefs; the dump writes names,
      // which Create resolves back to positions.
      for (int32_t f : x.fields) kf.Push(Json::MakeString(Cp1252ToUtf8(t.FieldDefs()[size_t(f)].name)));
      xj.Add("options", OptionsJson(x.options));
    }
    Json& records = tj.Add("records", Json::MakeArray());
    std::vector<uint8_t> storage;
    std::vector<TOptimBlobStream> blobs;
    // MakeBuffers is given storage and blobs, which stay in scope for as long as buffers is used.
    // The same buffers are refilled for each record.
    TFieldBuffers buffers = t.MakeBuffers(storage, blobs);
    for (const RecordRef& ref : t.List(0)) {
      t.ReadRecord(ref, buffers);
      Json& rj = records.Push(Json::MakeObject());
      for (size_t i = 0; i < buffers.size(); ++i) {
        const TCoveFieldDef& f = t.FieldDefs()[i];
        // A field with a BLOB stream goes through BlobToJson, and any other field goes through
        // SlotToJson with its slot size.
        rj.Add(Cp1252ToUtf8(f.name), buffers[i].blob ? BlobToJson(f.type, buffers[i].blob->Data())
                                                     : SlotToJson(f.type, buffers[i].data, size_t(buffers[i].size)));
      }
    }
    t.Close();
  }
  std::cout << WriteJson(root) << "\n";
  return 0;
}

// Changes the first record of the named table in its opening order, or appends a record when the
// table is empty. Fields not named on the command line keep the values read, or the fresh buffers'
// contents on append.
int Set(const Args& a) {
  TCoveDBFileIO io;
  OpenChecked(io, a.file, a.password);
  // Table and field names from the command line are UTF-8 and are looked up in Windows-1252.
  int n = io.FindTable(Utf8ToCp1252(a.table));
  if (n < 0) throw EDatabaseError(Format("Table '%s' not found", a.table.c_str()));
  TCoveTableIO t(io, n, io.TableNames()[size_t(n)]);
  t.Open();
  std::vector<uint8_t> storage;
  std::vector<TOptimBlobStream> blobs;
  TFieldBuffers buffers = t.MakeBuffers(storage, blobs);
  const RefList& list = t.List(OpeningList(t));
  const bool editing = !list.empty();
  const RecordRef ref = editing ? list.front() : RecordRef{};
  if (editing) t.ReadRecord(ref, buffers);
  for (const std::string& as : a.assignments) {
    size_t eq = as.find('=');
    // eq == 0 rejects an empty name such as "=5", while an empty value such as "Name=" is
    // accepted.
    if (eq == std::string::npos || eq == 0) throw Usage("NAME=VALUE expected, got " + as);
    std::string name = Utf8ToCp1252(as.substr(0, eq)), value = Utf8ToCp1252(as.substr(eq + 1));
    int f = t.FieldIndex(name);
    if (f < 0) throw EDatabaseError(Format("Field '%s' not found", as.substr(0, eq).c_str()));
    // A BLOB field takes the value's Windows-1252 bytes as they are, and other fields parse the
    // value with TextToSlot for their type.
    if (buffers[size_t(f)].blob)
      buffers[size_t(f)].blob->Assign(std::vector<uint8_t>(value.begin(), value.end()));
    else
      TextToSlot(buffers[size_t(f)].type, value, buffers[size_t(f)].data, size_t(buffers[size_t(f)].size));
  }
  // The reference read at the start is reused here; the default RecordRef exists only for the
  // append case and is never passed on.
  if (editing)
    t.ModifyRecord(ref, buffers);
  else
    t.AppendRecord(buffers);  // an empty table gets its first record
  t.Close();
  // The store is flushed once, after the table is closed, as Create also does.
  io.Flush();
  return 0;
}

// A required member whose absence is a JsonError naming the key.
const Json& Member(const Json& o, const char* key) {
  const Json* v = o.Find(key);
  if (!v) throw JsonError(std::string("member \"") + key + "\" missing");
  return *v;
}
// Strings in the description are UTF-8 and come back converted to Windows-1252, the store's
// encoding.
std::string Str(const Json& v, const char* what) {
  if (v.kind != Json::String) throw JsonError(std::string(what) + " must be a string");
  return Utf8ToCp1252(v.text);
}
// An absent flag is false, and any value other than true or false is an error rather than being
// taken as truthy.
bool Flag(const Json& o, const char* key) {
  const Json* v = o.Find(key);
  if (!v) return false;
  if (v->kind != Json::Bool) throw JsonError(std::string(key) + " must be true or false");
  return v->boolean;
}
// An absent key gives def. A present value must be an integral number or AsInt throws, and the
// result is narrowed to int.
int Int(const Json& o, const char* key, int def) {
  const Json* v = o.Find(key);
  return v ? int(v->AsInt()) : def;
}

// Reads the JSON description and builds a StoreDescription of options and tables. It creates the
// file, then reopens it with the description's password and appends each table's records.
int Create(const Args& a) {
  std::ifstream in(a.description, std::ios::binary);
  if (!in) throw Usage("cannot read " + a.description);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Json root = ParseJson(text);
  if (root.kind != Json::Object) throw JsonError("the store description must be a JSON object");
  const Json* opts = root.Find("options");
  // Store options may sit under "options" or directly at the top level, while the password is read
  // only from the top level.
  const Json& o = opts ? *opts : root;
  StoreDescription description;
  description.compress = Flag(o, "compress");
  description.compressLevel = uint8_t(Int(o, "compressLevel", 0));
  if (const Json* v = o.Find("compressAlgorithm")) description.compressAlgo = Str(*v, "compressAlgorithm");
  description.encrypt = Flag(o, "encrypt");
  description.encryptMode = uint8_t(Int(o, "encryptMode", 0));
  if (const Json* v = o.Find("encryptAlgorithm")) description.encryptAlgo = Str(*v, "encryptAlgorithm");
  description.crcVerify = Flag(o, "crcVerify");
  if (const Json* v = root.Find("password")) description.password = Str(*v, "password");
  const Json& tables = Member(root, "tables");
  if (tables.kind != Json::Array) throw JsonError("tables must be an array");
  for (const Json& tj : tables.items) {
    StoreTableDescription ts;
    ts.name = Str(Member(tj, "name"), "table name");
    for (const Json& fj : Member(tj, "fields").items) {
      FieldItem f;
      f.name = Str(Member(fj, "name"), "field name");
      std::string type = Str(Member(fj, "type"), "field type");
      f.type = FieldTypeFromName(type);
      // A zero type means the name was not recognised, and the error reports the name as given.
      if (!f.type) throw JsonError("unknown field type " + type);
      f.size = Int(fj, "size", 0);
      f.dataProcessMode = uint8_t(Int(fj, "dataProcessMode", 0));
      ts.fields.push_back(f);
    }
    if (const Json* xs = tj.Find("indexes")) {
      for (const Json& xj : xs->items) {
        IndexItem x;
        x.name = Str(Member(xj, "name"), "index name");
        for (const Json& k : Member(xj, "fields").items) {
          std::string fname = Str(k, "key field");
          int found = -1;
          // Key fields match by name, ignoring case, against this table's fields only. With
          // duplicate names the last match wins, since the loop does not stop early.
          for (size_t i = 0; i < ts.fields.size(); ++i)
            if (SameText(ts.fields[i].name, fname)) found = int(i);
          if (found < 0) throw JsonError("index " + x.name + ": no field " + fname);
          x.fields.push_back(found);
        }
        if (const Json* op = xj.Find("options")) {
          for (const Json& s : op->items) {
            std::string w = Str(s, "index option");
            // Option words also match ignoring case and combine as bits, so repeating a word
            // changes nothing.
            if (SameText(w, "primary")) x.options |= tiPrimary;
            else if (SameText(w, "unique")) x.options |= tiUnique;
            else if (SameText(w, "descending")) x.options |= tiDescending;
            else if (SameText(w, "caseInsensitive")) x.options |= tiCaseInsensitive;
            else throw JsonError("unknown index option " + w);
          }
        }
        ts.indexes.push_back(x);
      }
    }
    description.tables.push_back(ts);
  }
  CreateStoreFile(a.file, description);
  // Records go in through the append path, laid out as any later append.
  TCoveDBFileIO io;
  OpenChecked(io, a.file, description.password);
  // Table positions are taken from the description's tables array. A table with no records, or
  // with none listed, is not opened at all.
  for (size_t n = 0; n < tables.items.size(); ++n) {
    const Json* recs = tables.items[n].Find("records");
    if (!recs || recs->items.empty()) continue;
    TCoveTableIO t(io, int(n), description.tables[n].name);
    t.Open();
    for (const Json& rj : recs->items) {
      // Each record gets fresh buffers, so values never carry over from the previous record.
      // Members may come in any order, and fields a record leaves out keep what MakeBuffers gave.
      if (rj.kind != Json::Object) throw JsonError("a record must be an object");
      std::vector<uint8_t> storage;
      std::vector<TOptimBlobStream> blobs;
      TFieldBuffers buffers = t.MakeBuffers(storage, blobs);
      for (const auto& [key, value] : rj.members) {
        int f = t.FieldIndex(Utf8ToCp1252(key));
        // Record keys are UTF-8 field names. An unknown key stops the whole create with a
        // JsonError, after the file has already been created.
        if (f < 0) throw JsonError("record of table " + description.tables[n].name + ": no field " + key);
        if (buffers[size_t(f)].blob)
          buffers[size_t(f)].blob->Assign(JsonToBlob(value));
        else
          JsonToSlot(buffers[size_t(f)].type, value, buffers[size_t(f)].data, size_t(buffers[size_t(f)].size));
      }
      t.AppendRecord(buffers);
    }
    t.Close();
  }
  io.Flush();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // args lives outside the try so the JsonError handler can still see which command was running.
  Args args;
  try {
    args = Parse(argc, argv);
    if (args.command == "dump") return Dump(args);
    if (args.command == "set") return Set(args);
    // Parse has already rejected unknown commands, so the only command left here is create.
    return Create(args);
  } catch (const Usage& e) {
    std::cerr << "covetool: " << e.what() << "\n" << kUsage;
    return 2;
  } catch (const JsonError& e) {
    std::cerr << "covetool: " << e.what() << "\n";
    // A JsonError during create is taken as a bad description and exits with 2, like bad usage;
    // from the other commands it exits with 1.
    return args.command == "create" ? 2 : 1;
  } catch (const std::exception& e) {
    std::cerr << "covetool: " << e.what() << "\n";
    return 1;
  }
}
