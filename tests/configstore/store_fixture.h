// Small helpers for store tests: write a store from a description, open a table,
// fill and read records as text.
#pragma once

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "configstore/bytes.h"
#include "configstore/cove_table_io.h"
#include "configstore/field_text.h"
#include "configstore/store_writer.h"
#include "support/temp_dir.h"

namespace duz::cove::test {

// Binary mode keeps every byte. A file that cannot be opened yields an empty vector rather than an
// error.
inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // trunc makes the file exactly as long as bytes, so a shorter image replaces a longer file
  // completely.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
// GetI32 reads four bytes at off with no range check, so off + 4 must not exceed b.size(). TextAt
// likewise needs off + size to be in range.
inline int32_t I32At(const std::vector<uint8_t>& b, size_t off) { return GetI32(b.data() + off); }
inline std::string TextAt(const std::vector<uint8_t>& b, size_t off, size_t size) { return GetText(b.data() + off, size); }

// One record's values in slot form, with helpers by field name.
class Row {
 public:
  // MakeBuffers is given storage_ and blobs_. These are members, so whatever it puts in them lasts
  // as long as the Row.
  explicit Row(TCoveTableIO& t) : t_(t) { buffers = t.MakeBuffers(storage_, blobs_); }
  // Returns *this so calls can chain. A non-BLOB field goes through TextToSlot limited to the slot
  // size, which is why the layout test finds "abcdefgh" cut to "abcde".
  Row& Set(const std::string& field, const std::string& text) {
    int i = Index(field);
    if (buffers[i].blob)
      buffers[i].blob->Assign(std::vector<uint8_t>(text.begin(), text.end()));
    else
      TextToSlot(buffers[i].type, text, buffers[i].data, size_t(buffers[i].size));
    return *this;
  }
  // The field must have a BLOB buffer, because this writes through blob with no fallback branch
  // like the one in Set.
  Row& SetBlob(const std::string& field, std::vector<uint8_t> data) {
    buffers[Index(field)].blob->Assign(std::move(data));
    return *this;
  }
  // A BLOB field returns its bytes as they are. Other fields go through SlotToText with the slot's
  // type and size.
  std::string Get(const std::string& field) {
    int i = Index(field);
    if (buffers[i].blob) {
      const auto& d = buffers[i].blob->Data();
      return std::string(d.begin(), d.end());
    }
    return SlotToText(buffers[i].type, buffers[i].data, size_t(buffers[i].size));
  }
  // Read fills the same buffers in place, so any earlier Set values are replaced by the record's
  // own.
  void Read(const RecordRef& ref) { t_.ReadRecord(ref, buffers); }
  // AppendRecord writes the buffers as a new record and reports in r where it went.
  RecordRef Append() {
    RecordRef r;
    t_.AppendRecord(buffers, &r);
    return r;
  }
  // buffers is public so tests can pass it to ModifyRecord or write slot bytes directly.
  TFieldBuffers buffers;

 private:
  int Index(const std::string& field) {
    int i = t_.FieldIndex(field);
    // This throws runtime_error, not EDatabaseError, so a misspelt field name is never taken for a
    // store error by tests that catch EDatabaseError.
    if (i < 0) throw std::runtime_error("no field " + field);
    return i;
  }
  TCoveTableIO& t_;
  std::vector<uint8_t> storage_;
  std::vector<TOptimBlobStream> blobs_;
};

// An open store with one open table.
struct OpenStore {
  // The steps run in order: CheckPassword needs the open file, and FindTable gives the number
  // TCoveTableIO needs. A wrong password or an unknown table throws runtime_error before t is
  // made.
  OpenStore(const std::string& path, const std::string& password, const std::string& table, bool readOnly = false) {
    io.Open(path, TCoveDBMediumType::mtDisk, 0, readOnly, false);
    if (!io.CheckPassword(password)) throw std::runtime_error("password");
    int n = io.FindTable(table);
    if (n < 0) throw std::runtime_error("table");
    t = std::make_unique<TCoveTableIO>(io, n, table);
    t->Open();
  }
  // t is null only when the table was never made. The table is closed in the body, before io is
  // destroyed as a member.
  ~OpenStore() {
    if (t) t->Close();
  }
  // Reads one field of every record, in the order of the given list. List 0 is the default.
  std::vector<std::string> Column(const std::string& field, int list = 0) {
    std::vector<std::string> out;
    Row r(*t);
    for (const RecordRef& ref : t->List(list)) {
      r.Read(ref);
      out.push_back(r.Get(field));
    }
    return out;
  }
  TCoveDBFileIO io;
  std::unique_ptr<TCoveTableIO> t;
};

// size and dpm default to 0. Tests leave them out for fixed-size types.
inline FieldItem Field(const std::string& name, uint8_t type, int32_t size = 0, uint8_t dpm = 0) {
  return FieldItem{name, type, size, dpm};
}
// options takes ti flags ORed together. fields lists field positions, in key order.
inline IndexItem Index(const std::string& name, uint8_t options, std::vector<int32_t> fields) {
  IndexItem x;
  x.name = name;
  x.options = options;
  x.fields = std::move(fields);
  return x;
}

// The product record of the application's store.
inline StoreDescription ConfigStoreDescription() {
  StoreDescription s;
  s.encrypt = true;
  s.encryptAlgo = "Blowfish";
  s.encryptMode = 0;
  s.password = "qerix";
  StoreTableDescription t;
  t.name = "Config";
  t.fields = {Field("Product_Name", cftString, 30), Field("Product_Type", cftString, 20),
              Field("Version", cftString, 10),      Field("Build", cftString, 20),
              Field("Release", cftString, 10),      Field("Copyright", cftString, 20)};
  s.tables.push_back(t);
  return s;
}

}  // namespace duz::cove::test
