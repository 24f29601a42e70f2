// The factory of the program and the batch tool: the configuration store,
// the archive engine and the SQL engine's database, table and query
// components.
#pragma once

#include "app/engine/main_components.h"

namespace duz::app {

class EngineFactory : public IEngineFactory {
 public:
  std::unique_ptr<ICoveTable> CreateCoveTable(const std::string& name) override;
  std::unique_ptr<IZipKiln> CreateArchiver(const std::string& name, const ArchiverSettings& settings) override;
  std::unique_ptr<IORQDatabase> CreateDatabase(const std::string& name, const DatabaseSettings& settings) override;
  std::unique_ptr<IORQTable> CreateTable(const std::string& name, IORQDatabase& database,
                                         const TableSettings& settings) override;
  std::unique_ptr<IORQQuery> CreateQuery(const std::string& name, IORQDatabase& database,
                                         const QuerySettings& settings) override;
};

}  // namespace duz::app
