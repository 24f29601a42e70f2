// make-demo-install DIR [--docs N] [--seed S]: writes a Quorvel Pro 5.6
// installation into DIR/install (configuration store, executable, settings
// database, shared work database, year databases full of documents) and its
// update package DIR/swfnbfp.fip. Exit 0 on success, 1 on failure, 2 on bad
// usage.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "app/update/install_files.h"
#include "demo_database.h"
#include "demo_documents.h"
#include "demo_files.h"
#include "demo_reference.h"
#include "demo_schema.h"
#include "demo_settings.h"

namespace fs = std::filesystem;
using namespace duz::demo;

namespace {

// Documents per sales table and per purchases table when --docs is absent. The shared database
// gets a twentieth of the count: 100 with the default.
constexpr int kDefaultDocuments = 2000;
// Password of the settings database; the work databases use duz::app::kWorkDatabasePassword
// instead.
constexpr const char* kSettingsPassword = "dunoq";

// Prints the usage line to stderr and returns exit code 2, so callers can write return Usage().
int Usage() {
  std::fprintf(stderr, "usage: make-demo-install DIR [--docs N] [--seed S]\n");
  return 2;
}

// A decimal number in [0, max].
bool ParseCount(const char* text, long long max, long long& out) {
  char* end = nullptr;
  // strtoll sets errno only on error (ERANGE), so a stale value left by an earlier call would
  // otherwise reject a valid number.
  errno = 0;
  out = std::strtoll(text, &end, 10);
  // Accepts the text only when strtoll read at least one digit, consumed the whole string, did not
  // overflow and landed in range. "" fails end != text, "12x" fails on *end, and "-1" fails out >=
  // 0. Leading whitespace is skipped by strtoll and passes.
  return end != text && *end == '\0' && errno == 0 && out >= 0 && out <= max;
}

// One work database to write: its path under the installation folder, the year its documents are
// dated in, the TF column type and the number of documents per side.
struct WorkDatabase {
  const char* File;  // below the installation folder
  int Year;
  TaxRateColumn Tf;
  int Documents;
};

// Reference data and documents of both sides; returns the rows written.
size_t WriteWorkDatabase(const fs::path& install, const WorkDatabase& w, uint64_t seed) {
  // Each database gets its own generator, so the same seed always reproduces the same rows.
  DemoRandom random(seed);
  DemoDatabase db((install / w.File).string(), duz::app::kWorkDatabasePassword);
  // All tables are created before any row is loaded.
  db.Execute(WorkDatabaseTables(w.Tf));
  ReferenceData reference = MakeReferenceData(w.Year, w.Tf, w.Documents, random);
  // Loads the reference tables first, then the sales tables, then the purchases tables, in the
  // order MakeDocuments returns them.
  std::vector<TableRows> tables = reference.Tables;
  for (DocumentSide side : {DocumentSide::Sales, DocumentSide::Purchases})
    for (TableRows& t : MakeDocuments(side, w.Year, w.Documents, reference, random)) tables.push_back(std::move(t));
  size_t rows = 0;
  for (const TableRows& t : tables) {
    db.Load(t);
    rows += t.Rows.size();
  }
  return rows;
}

void WriteSettingsDatabase(const fs::path& path, const std::vector<int>& years) {
  DemoDatabase db(path.string(), kSettingsPassword);
  db.Execute(SettingsDatabaseTables());
  for (const TableRows& t : MakeSettingsRows(years)) db.Load(t);
}

}  // namespace

// Options may come in any order, and exactly one argument not starting with '-' names DIR. A
// second positional, an unknown dash word or an option without a value all give exit code 2.
int main(int argc, char** argv) {
  std::string dirText;
  long long documents = kDefaultDocuments, seed = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--docs") == 0) {
      // Capped at 1000000, so the later cast to int cannot overflow.
      if (++i == argc || !ParseCount(argv[i], 1000000, documents)) return Usage();
    } else if (std::strcmp(argv[i], "--seed") == 0) {
      if (++i == argc || !ParseCount(argv[i], 1LL << 40, seed)) return Usage();
    } else if (argv[i][0] == '-' || !dirText.empty()) {
      return Usage();
    } else {
      dirText = argv[i];
    }
  }
  if (dirText.empty()) return Usage();
  // Timing starts after argument parsing, so the reported seconds cover only the writing.
  const auto start = std::chrono::steady_clock::now();
  try {
    const fs::path dir = dirText;
    const fs::path install = dir / "install";
    fs::create_directories(install);
    const int n = static_cast<int>(documents);
    // The older year keeps the integer tax-rate column; the template of new
    // years ("DBEX_Modele", not a year) is never touched by the update.
    const std::vector<WorkDatabase> databases = {
        {"Ex_Data/DBEX_2019.FDB", 2019, TaxRateColumn::Integer, n},
        {"Ex_Data/DBEX_2020.FDB", 2020, TaxRateColumn::Float, n},
        {"Ex_Data/DBEX_Modele.FDB", 2021, TaxRateColumn::Float, 0},
        {"Common/WrkData.FDB", 2020, TaxRateColumn::Float, n / 20},
    };
    WriteStore(install / duz::app::kStoreFile);
    WriteText(install / "Quorvel.exe", Program("5.6 (Build 3)"), false);
    WriteSettingsDatabase(install / duz::app::kSettingsDatabase, {2019, 2020});
    // Databases are seeded seed*1000+1 upward in list order. With seed 1, DBEX_2019 gets 1001 and
    // WrkData gets 1004, so reordering the list changes every database's content.
    uint64_t dbSeed = static_cast<uint64_t>(seed) * 1000;
    for (const WorkDatabase& w : databases) {
      const size_t rows = WriteWorkDatabase(install, w, ++dbSeed);
      // Documents is printed twice because each side gets the same count.
      std::printf("%s: %d sales, %d purchases, %zu rows in all\n", w.File, w.Documents, w.Documents, rows);
    }
    WriteText(install / "Ex_Data" / "Important.txt",
              "Ne supprimez pas ce dossier : il contient les exercices de votre société.\r\n");
    WriteText(install / "Rapports" / "Facture.rpt", "Modèle de facture Quorvel Pro 5.6\r\n");
    WriteText(install / "Langues" / "Fr.lng", "[Ventes]\r\nRemise=Remise\r\n");
    WritePackage(dir / duz::app::kPackageFile);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("installation: %s\npackage: %s\nwritten in %.1f s\n", install.string().c_str(),
                (dir / duz::app::kPackageFile).string().c_str(), seconds);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-demo-install: %s\n", e.what());
    return 1;
  }
}
