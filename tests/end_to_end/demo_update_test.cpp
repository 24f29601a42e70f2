// The update of a demo installation by duzired-batch, checked with the tools.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "demo_install.h"
#include "update_checks.h"

extern char** environ;

namespace fs = std::filesystem;

namespace duz::test {
namespace {

using ::testing::HasSubstr;

constexpr const char* kSuccess = "[Mise à jour terminée] Votre copie de logiciel a été mis à jour avec succès";
const std::vector<std::string> kDocumentTables = {"Ventes", "Achats"};

// Takes the year databases out of Ex_Data: the run has none to migrate and
// goes on with the shared work database.
void SetYearDatabasesAside(const DemoInstall& d) {
  fs::create_directories(d.Root() / "aside");
  for (const char* year : {"DBEX_2019.FDB", "DBEX_2020.FDB"})
    fs::rename(d.Install() / "Ex_Data" / year, d.Root() / "aside" / year);
}

void ExpectUntouched(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after,
                     const std::vector<std::string>& files) {
  for (const std::string& f : files) {
    ASSERT_TRUE(after.count(f)) << f;
    EXPECT_TRUE(after.at(f) == before.at(f)) << f << " changed";
  }
}

// The whole update: every year database and the shared work database
// migrated and rebuilt, the settings database migrated, the executable kept
// as backup, the package extracted, the store stamped.
TEST(DemoUpdate, TheWholeUpdate) {
  DemoInstall d(20, 3);
  const std::vector<std::string> work = {"Ex_Data/DBEX_2019.FDB", "Ex_Data/DBEX_2020.FDB", "Common/WrkData.FDB"};
  std::map<std::string, std::map<std::string, size_t>> documents;
  for (const std::string& db : work) documents[db] = RowCounts(d, db, kDocumentTables);
  const auto before = Snapshot(d.Install());
  const ToolResult run = d.Batch();
  ASSERT_EQ(run.exit, 0) << run.out << run.err;
  EXPECT_THAT(run.out, HasSubstr(kSuccess));
  EXPECT_THAT(run.out, HasSubstr("Version : 5.7\nBuild : (Build 1)\n"));
  EXPECT_THAT(run.out, HasSubstr("Exercice 2019 / "));
  EXPECT_THAT(run.out, HasSubstr("duzired-batch: update completed (80 documents recomputed"));

  for (const std::string& db : work) ExpectWorkDatabaseMigrated(d, db, documents[db]);
  ExpectSettingsDatabase(d, true);
  ExpectStoreStamped(d);
  ExpectPackageExtracted(d, before);
  // Neither the marker nor a database that is not a year's is touched.
  ExpectUntouched(before, Snapshot(d.Install()), {"Ex_Data/Important.txt", "Ex_Data/DBEX_Modele.FDB"});
}

// On a terminal the bar, the database and the documents done are one line
// redrawn in place instead of plain lines.
TEST(DemoUpdate, AProgressLineIsRedrawnOnATerminal) {
  DemoInstall d(10, 8);
  int code = -1;
  const std::string out = Shell("cd '" + d.Root().string() + "' && script -qec '" + DUZ_BIN_DIR +
                                    "/duzired-batch install' /dev/null",
                                &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_THAT(out, HasSubstr("\r[10 %] Exercice 2019 / "));
  EXPECT_THAT(out, HasSubstr(" : ventes 10 documents (100 %)\x1b[K"));
  EXPECT_THAT(out, HasSubstr(" : achats 10 documents (100 %)\x1b[K"));
  EXPECT_THAT(out, HasSubstr("\r[100 %] scg.fnc\x1b[K"));
  EXPECT_THAT(out, ::testing::Not(HasSubstr("Progression : ")));
  EXPECT_THAT(out, HasSubstr("update completed (40 documents recomputed"));
}

// The installed version decides what migrates: as a number for the work
// databases, as text for the settings database; every database and the
// store are stamped in every case.
TEST(DemoUpdate, VersionTextsDecideWhatMigrates) {
  struct Case {
    const char* Version;
    bool WorkMigrates, SettingsMigrate;
  };
  for (const Case& c : {Case{"5.6", true, true}, Case{"5.60", true, false}, Case{"5.60001", false, false},
                        Case{"5.5", true, true}}) {
    SCOPED_TRACE(c.Version);
    DemoInstall d(5, 11);
    SetYearDatabasesAside(d);
    d.Tool("covetool", {"set", d.In("scg.fnc"), "--password", "qerix", "--table", "Config",
                        std::string("Version=") + c.Version});
    const auto documents = RowCounts(d, "Common/WrkData.FDB", kDocumentTables);
    const ToolResult run = d.Batch();
    ASSERT_EQ(run.exit, 0) << run.out << run.err;
    if (c.WorkMigrates)
      ExpectWorkDatabaseMigrated(d, "Common/WrkData.FDB", documents);
    else
      ExpectWorkDatabaseStampedOnly(d, "Common/WrkData.FDB");
    ExpectSettingsDatabase(d, c.SettingsMigrate);
    ExpectStoreStamped(d);
  }
}

// A process of the application's name, started from a copy of sleep.
class RunningApplication {
 public:
  explicit RunningApplication(const fs::path& folder) {
    const fs::path exe = folder / "Quorvel.exe";
    fs::copy_file("/bin/sleep", exe);
    std::string path = exe.string(), seconds = "60";
    char* argv[] = {path.data(), seconds.data(), nullptr};
    if (posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    // Visible in the process list once it runs the copy.
    for (int i = 0; i < 500 && pid_ > 0; ++i) {
      if (ReadWholeFile("/proc/" + std::to_string(pid_) + "/comm") == "Quorvel.exe\n") break;
      usleep(10000);
    }
  }
  ~RunningApplication() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  bool Started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// Each check that stops the run shows its message, exits with 1 and leaves
// every file of the installation and the package as it was.
TEST(DemoUpdate, StopsChangeNoFile) {
  struct Case {
    const char* Name;
    std::function<void(const DemoInstall&)> Prepare;
    std::string Install;  // relative to the demo root ("" = the installation)
    std::string WorkDir;  // relative to the demo root ("" = the package's folder)
    const char* Message;
  };
  auto setStore = [](const char* assignment) {
    return [assignment](const DemoInstall& d) {
      d.Tool("covetool", {"set", d.In("scg.fnc"), "--password", "qerix", "--table", "Config", assignment});
    };
  };
  auto nothing = [](const DemoInstall&) {};
  const char* kIncompatible = "[Erreur de paramètres] Cette Mise à jour n'est pas compatible avec la copie installé";
  const char* kNoInstallation = "[Erreur, application introuvable] Attention, le chemin d'installation";
  const Case cases[] = {
      {"package missing", [](const DemoInstall& d) { fs::create_directories(d.Root() / "elsewhere"); }, "",
       "elsewhere", "[Erreur Fatale, manque de fichier] Attention, le fichier de package de l'DuZired \"swfnbfp.fip\""},
      {"folder without installation", [](const DemoInstall& d) { fs::create_directories(d.Root() / "empty"); },
       "empty", "", kNoInstallation},
      {"marker missing", [](const DemoInstall& d) { fs::remove(d.Install() / "Ex_Data" / "Important.txt"); }, "", "",
       kNoInstallation},
      {"version 5.7", setStore("Version=5.7"), "", "", kIncompatible},
      {"edition Plus", setStore("Product_Type=Plus"), "", "", kIncompatible},
      {"another product", setStore("Product_Name=Quorvel Lite"), "", "", kIncompatible},
      {"application running", nothing, "", "", "[Erreur de mise à jour] Attention, l'application \"Quorvel\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    DemoInstall d(5, 5);
    c.Prepare(d);
    fs::create_directories(d.Root() / "running");
    const bool running = std::string(c.Name) == "application running";
    std::unique_ptr<RunningApplication> app;
    if (running) {
      app = std::make_unique<RunningApplication>(d.Root() / "running");
      ASSERT_TRUE(app->Started());
    }
    const auto before = Snapshot(d.Root());
    const ToolResult run = d.Batch(c.Install.empty() ? "" : (d.Root() / c.Install).string(),
                                   c.WorkDir.empty() ? "" : (d.Root() / c.WorkDir).string());
    app.reset();
    EXPECT_EQ(run.exit, 1) << run.out << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.Message));
    EXPECT_THAT(run.out, ::testing::Not(HasSubstr("Progression : 27 %")));
    EXPECT_TRUE(Snapshot(d.Root()) == before) << "a file changed";
  }
}

}  // namespace
}  // namespace duz::test
