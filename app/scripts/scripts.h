// The SQL texts the update carries: the two migration scripts and the two
// totals queries, as Windows-1252 text ready for the engine.
#pragma once

#include <string>

namespace duz::app::scripts {

const std::string& WorkDatabaseScript();      // Query_Action_38
const std::string& SettingsDatabaseScript();  // Query_SSN_37
const std::string& SalesTotalsQuery();        // Query_Calc_38V, parameter ID_Vente
const std::string& PurchasesTotalsQuery();    // Query_Calc_38A, parameter ID_Achat

}  // namespace duz::app::scripts
