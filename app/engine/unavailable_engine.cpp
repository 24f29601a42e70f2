/*
 * Provides a query double that keeps its SQL text but raises EEngineUnavailable from every call
 * that would reach the engine. The message is the component name, a colon and the reason.
 */
#include "app/engine/unavailable_engine.h"

namespace duz::app {
namespace {

[[noreturn]] void Raise(const std::string& component, const char* what) {
  throw EEngineUnavailable(component + ": " + what);
}

class UnavailableQuery : public IORQQuery {
 public:
  UnavailableQuery(std::string name, std::string sql) : name_(std::move(name)), sql_(std::move(sql)) {}
  void SetSQL(const std::string& text) override { sql_ = text; }
  const std::string& SQL() const override { return sql_; }
  void ExecSQL() override { Raise(name_, kSqlEngineUnavailable); }
  // Only activation raises; SetActive(false) does nothing, so code that closes the query still
  // runs, and Active always answers false.
  void SetActive(bool active) override {
    if (active) Raise(name_, kSqlEngineUnavailable);
  }
  bool Active() const override { return false; }
  void SetParamValue(const std::string&, const FieldValue&) override { Raise(name_, kSqlEngineUnavailable); }
  FieldValue FieldByName(const std::string&) const override { Raise(name_, kSqlEngineUnavailable); }

 private:
  std::string name_;
  std::string sql_;
};

}  // namespace

std::unique_ptr<IORQQuery> MakeUnavailableQuery(const std::string& name, const std::string& sql) {
  return std::make_unique<UnavailableQuery>(name, sql);
}

}  // namespace duz::app
