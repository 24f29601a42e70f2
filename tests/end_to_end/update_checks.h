// What a completed update leaves in a demo installation, checked with the
// tools and unzip against the values the update is defined to write.
#pragma once

#include <map>
#include <string>

#include "demo_install.h"

namespace duz::test {

// A work database migrated to 3.8 and rebuilt: clean, the new page settings,
// the seven tables of the migration, the added columns, the seed rows and
// updated texts, the stamp; documentRows: the rows of Ventes and Achats
// before the update, which must all be kept.
void ExpectWorkDatabaseMigrated(const DemoInstall& d, const std::string& relative,
                                const std::map<std::string, size_t>& documentRows);
// A work database stamped 5.7 / 3.8 without migration: old layout, old
// settings.
void ExpectWorkDatabaseStampedOnly(const DemoInstall& d, const std::string& relative);
// ssn.prm after its 3.7 migration (migrated) or untouched at 3.6; the page
// settings are never changed.
void ExpectSettingsDatabase(const DemoInstall& d, bool migrated);
// The configuration store's record after the stamping.
void ExpectStoreStamped(const DemoInstall& d);
// The executable's backup, every package entry extracted byte for byte (as
// unzip gives it), no temporary file left.
void ExpectPackageExtracted(const DemoInstall& d, const std::map<std::string, std::string>& before);

// Rows of the named tables of a database, by table.
std::map<std::string, size_t> RowCounts(const DemoInstall& d, const std::string& relative,
                                        const std::vector<std::string>& tables);

}  // namespace duz::test
