// A table named by a statement: [MEMORY] [database .] table [alias]
// [PASSWORD 'text'].
#pragma once

#include <string>

namespace duz {

struct TORQNamedTable {
  bool InMemory = false;
  std::string DatabaseName;  // a database file, when the table lives in another database
  std::string TableName;
  std::string Alias;
  std::string Password;
  bool HasPassword = false;
};

// The native numbers a statement reports for its table specification.
struct TORQNamedTableCodes {
  int Name = 30180;          // "Table name expected ..." for the first name
  int SecondName = 30181;    // ... for the name after the dot
  int Password = 30178;      // "Quoted password expected ..."
  int Alias = 30177;         // "Field pseudonym expected ..." after AS
  int AfterMemory = 0;       // the name after MEMORY (0: as Name)
  int Empty = 0;             // an empty quoted name (0: as Name)
  bool AliasAllowed = true;  // DDL names a table without an alias
};

// A table named by a schema statement: no alias.
inline TORQNamedTableCodes DDLNamedTableCodes() {
  TORQNamedTableCodes codes;
  codes.Name = 30230;
  codes.SecondName = 30231;
  codes.Password = 30238;
  codes.AliasAllowed = false;
  return codes;
}

}  // namespace duz
