/*
 * Creates each engine component by passing its component name and settings to the matching Make
 * function of the adapters. The factory holds no state, so one instance can serve any number of
 * MainComponents.
 */
#include "app/engine/engine_factory.h"

#include "app/engine/cove_table_adapter.h"
#include "app/engine/orq_adapters.h"
#include "app/engine/zip_kiln_adapter.h"

namespace duz::app {

std::unique_ptr<ICoveTable> EngineFactory::CreateCoveTable(const std::string& name) {
  return MakeCoveTableAdapter(name);
}

std::unique_ptr<IZipKiln> EngineFactory::CreateArchiver(const std::string& name, const ArchiverSettings& settings) {
  return MakeZipKilnAdapter(name, settings);
}

std::unique_ptr<IORQDatabase> EngineFactory::CreateDatabase(const std::string& name,
                                                           const DatabaseSettings& settings) {
  return MakeORQDatabaseAdapter(name, settings);
}

// The database argument is left unnamed: the table finds its connection through
// TableSettings::DatabaseName. The binding therefore rests on that name matching the connection's
// DatabaseSettings::Name, and the same holds for CreateQuery below.
std::unique_ptr<IORQTable> EngineFactory::CreateTable(const std::string& name, IORQDatabase&,
                                                     const TableSettings& settings) {
  return MakeORQTableAdapter(name, settings);
}

std::unique_ptr<IORQQuery> EngineFactory::CreateQuery(const std::string& name, IORQDatabase&,
                                                      const QuerySettings& settings) {
  return MakeORQQueryAdapter(name, settings);
}

}  // namespace duz::app
