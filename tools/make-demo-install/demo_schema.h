// The table layouts of a Quorvel Pro 5.6 installation, as SQL scripts run
// through a query component: the work databases (year databases and the
// shared one) at database version 3.7 and the settings database at 3.6.
#pragma once

#include <string>

namespace duz::demo {

// Older years keep the tax rate "TF" as an integer column, later ones as a
// float: the application changed the column's type between releases.
enum class TaxRateColumn { Integer, Float };

std::string WorkDatabaseTables(TaxRateColumn tf);
std::string SettingsDatabaseTables();

}  // namespace duz::demo
