// Every engine component the main window owns for the life of the program,
// with the settings they are created with, made through a factory: the
// program and the batch tool get the real engines, tests get doubles.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/engine/cove_table.h"
#include "app/engine/orq_database.h"
#include "app/engine/orq_query.h"
#include "app/engine/orq_table.h"
#include "app/engine/zip_kiln.h"

namespace duz::app {

struct DatabaseSettings {
  std::string Name;  // DatabaseName
  std::string SessionName = "Default";
  bool Exclusive = false;
  bool MultiUser = true;
  int MaxConnections = 500;
  std::string Password;
};

struct TableSettings {
  std::string DatabaseName;
  std::string TableName;
  bool Exclusive = false;
  bool ReadOnly = false;
};

struct QuerySettings {
  std::string DatabaseName;
  std::string SQL;  // Windows-1252
  bool ReadOnly = false;
  bool RequestLive = false;
  bool CaseInsensitiveFilter = false;
};

struct ArchiverSettings {
  bool InMemory = false;
  bool Spanning = false;
  bool Zip64 = false;
  bool ExtractCorruptedFiles = false;
  bool FlushBuffers = true;
  bool OEMFileNames = true;
  int CompressionLevel = 1;  // fastest; not used for extraction
  int CompressionMode = 1;
};

class IEngineFactory {
 public:
  virtual ~IEngineFactory() = default;
  virtual std::unique_ptr<ICoveTable> CreateCoveTable(const std::string& name) = 0;
  virtual std::unique_ptr<IZipKiln> CreateArchiver(const std::string& name, const ArchiverSettings& settings) = 0;
  virtual std::unique_ptr<IORQDatabase> CreateDatabase(const std::string& name,
                                                       const DatabaseSettings& settings) = 0;
  // Datasets are bound to their connection, which outlives them.
  virtual std::unique_ptr<IORQTable> CreateTable(const std::string& name, IORQDatabase& database,
                                                 const TableSettings& settings) = 0;
  virtual std::unique_ptr<IORQQuery> CreateQuery(const std::string& name, IORQDatabase& database,
                                                 const QuerySettings& settings) = 0;
};

// Settings of the components as the main window creates them.
DatabaseSettings ExdbSettings();
DatabaseSettings SsnSettings();
ArchiverSettings ArchiverDefaults();

struct MainComponents {
  // Creates every component with its settings and SQL text. Members are
  // declared so that datasets are destroyed before their connections.
  explicit MainComponents(IEngineFactory& factory);
  MainComponents(const MainComponents&) = delete;
  MainComponents& operator=(const MainComponents&) = delete;

  std::unique_ptr<ICoveTable> DB;
  std::unique_ptr<IZipKiln> Archiver;
  std::unique_ptr<IORQDatabase> EXDB_Name;
  std::unique_ptr<IORQDatabase> SSN_Name;
  std::unique_ptr<IORQTable> DBCTable;
  std::unique_ptr<IORQTable> Table_Ventes;
  std::unique_ptr<IORQTable> Table_Achats;
  std::unique_ptr<IORQTable> Table_Params;
  std::unique_ptr<IORQQuery> Query_Action_38;
  std::unique_ptr<IORQQuery> Query_SSN_37;
  std::unique_ptr<IORQQuery> Query_Calc_38V;
  std::unique_ptr<IORQQuery> Query_Calc_38A;
};

}  // namespace duz::app
