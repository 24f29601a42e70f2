// The configuration-store table as the update uses it: name the store file,
// its password and table, open it with the first record current, read and
// write fields by name as text, edit and post, close. Texts are Windows-1252.
#pragma once

#include <string>

namespace duz::app {

class ICoveTable {
 public:
  virtual ~ICoveTable() = default;

  // Allowed only while the table is closed.
  virtual void SetDatabaseName(const std::string& path) = 0;
  virtual void SetPassword(const std::string& password) = 0;
  // Allowed only while the table is closed.
  virtual void SetTableName(const std::string& name) = 0;

  // Open makes the first record current; opening an open table does nothing.
  virtual void SetActive(bool active) = 0;
  virtual bool Active() const = 0;
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }

  // Value of the current record as text; a null field gives "".
  virtual std::string FieldAsText(const std::string& field) const = 0;
  virtual void Edit() = 0;
  // The text is converted to the field's type; Post writes the record.
  virtual void SetFieldText(const std::string& field, const std::string& text) = 0;
  virtual void Post() = 0;
};

}  // namespace duz::app
