/*
 * Implements ICoveTable by forwarding each call to a TCoveTable it owns. Its only logic of its own
 * is turning a null field into an empty string. MakeCoveTableAdapter hands the hidden class out
 * through the interface.
 */
#include "app/engine/cove_table_adapter.h"

#include "configstore/cove_table.h"
#include "dataset/field.h"

namespace duz::app {
namespace {

class CoveTableAdapter : public ICoveTable {
 public:
  // The name given here is the component's name, not the table's; SetTableName is what picks the
  // table.
  explicit CoveTableAdapter(const std::string& name) { table_.SetName(name); }

  void SetDatabaseName(const std::string& path) override { table_.SetDatabaseName(path); }
  void SetPassword(const std::string& password) override { table_.SetPassword(password); }
  void SetTableName(const std::string& name) override { table_.SetTableName(name); }
  void SetActive(bool active) override { table_.SetActive(active); }
  bool Active() const override { return table_.Active(); }
  std::string FieldAsText(const std::string& field) const override {
    const TField& f = table_.FieldByName(field);
    return f.IsNull() ? std::string() : f.AsString();
  }
  void Edit() override { table_.Edit(); }
  void SetFieldText(const std::string& field, const std::string& text) override {
    table_.FieldByName(field).SetAsString(text);
  }
  void Post() override { table_.Post(); }

 private:
  cove::TCoveTable table_;
};

}  // namespace

std::unique_ptr<ICoveTable> MakeCoveTableAdapter(const std::string& name) {
  return std::make_unique<CoveTableAdapter>(name);
}

}  // namespace duz::app
