// The update run against engine doubles on a real installation folder:
// complete run, its stops, version rules, engine errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "app/update/restore_point.h"
#include "app/update/update_run.h"
#include "install_fixture.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/text.h"

namespace duz::test {
namespace {

using app::RunOutcome;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Exact progress values of a run that completes. Tests with other version numbers or year
// databases expect the same list, so the values do not depend on how much was migrated.
const std::vector<int> kFullProgress{10, 27, 35, 40, 44, 59, 61, 67, 73, 79, 78, 84, 91, 97, 100};

// Messages() records caption and text joined with ": ", so each of these constants holds both.
const char* kNoInstallation =
    "Erreur, application introuvable: Attention, le chemin d'installation de l'application choisis ne contiens "
    "aucune installation de logiciel. Veuillez svp vérifier le chemin d'installation de l'application.";
const char* kIncompatible =
    "Erreur de paramètres: Cette Mise à jour n'est pas compatible avec la copie installé sur votre PC. Veuillez "
    "SVP contacter le support technique : https://support.vortalis.example/duzired";
const char* kConfirm = "Confirmation de Mise à jour: Etes vous sur de vouloir Appliquer la mise à jour ?";
const char* kDone = "Mise à jour terminée: Votre copie de logiciel a été mis à jour avec succès";

// Calls that stamp one database's version table, expected once per work database after its
// rebuild.
std::vector<std::string> StampCalls(const std::string& table) {
  return {table + ".Open",
          table + ".Edit",
          table + ".Write App_Type=Pro",
          table + ".Write App_Ver=5.7",
          table + ".Write App_Build=1",
          table + ".Write DB_Ver=3.8",
          table + ".Post",
          table + ".Close"};
}

TEST(UpdateRun, CompleteRunCallsTheEnginesInOrderAndStampsEveryDatabase) {
  InstallFixture f;
  f.dialogs.AnswerMessage(MsgResult::OK);
  // The queued OK answers the confirmation prompt.
  ASSERT_EQ(f.Run(), RunOutcome::Completed);

  // The config store is read first. Then every database is connected exclusively once and switched
  // back to shared, so the run will not start while another process holds one. Only after that
  // does each work database change.
  std::vector<std::string> expected = {
      "DB.DatabaseName=<D>\\scg.fnc", "DB.Password=qerix", "DB.TableName=Config", "DB.Open", "DB.Read Version",
      "DB.Read Product_Name", "DB.Read Product_Type",
      // the package's entry names, read before anything changes
      "Archiver.FileName=" + f.Package(), "Archiver.Password=tulvasp", "Archiver.Open", "Archiver.Close",
      // no other process has a database open
      "EXDB_Name.DatabaseFileName=<D>\\Ex_Data\\DBEX_2019.FDB", "EXDB_Name.Exclusive", "EXDB_Name.Connect",
      "EXDB_Name.Disconnect", "EXDB_Name.Shared", "EXDB_Name.DatabaseFileName=<D>\\Common\\WrkData.FDB",
      "EXDB_Name.Exclusive", "EXDB_Name.Connect", "EXDB_Name.Disconnect", "EXDB_Name.Shared",
      "SSN_Name.DatabaseFileName=<D>\\ssn.prm", "SSN_Name.Exclusive", "SSN_Name.Connect", "SSN_Name.Disconnect",
      "SSN_Name.Shared",
      // year database: migrate, recompute (empty tables), rebuild, stamp
      "EXDB_Name.DatabaseFileName=<D>\\Ex_Data\\DBEX_2019.FDB", "EXDB_Name.Connect", "Query_Action_38.ExecSQL",
      "Table_Ventes.Open", "Table_Achats.Open", "Table_Params.Open", "Table_Ventes.First", "Table_Ventes.Edit",
      "Table_Achats.First", "Table_Achats.Edit", "EXDB_Name.Disconnect",
      "EXDB_Name.ChangeDatabaseSettings repair=off password=wexplorin cipher=3 page=16224 extent=64 connections=128",
      "EXDB_Name.Connect"};
  // The stamp for the year database; the same list is appended again after the shared work
  // database's rebuild.
  auto stamp = StampCalls("DBCTable");
  expected.insert(expected.end(), stamp.begin(), stamp.end());
  for (const char* c :
       {"EXDB_Name.Disconnect", "EXDB_Name.DatabaseFileName=<D>\\Common\\WrkData.FDB", "EXDB_Name.Connect",
        "Query_Action_38.ExecSQL", "EXDB_Name.Disconnect",
        "EXDB_Name.ChangeDatabaseSettings repair=off password=wexplorin cipher=3 page=16224 extent=64 "
        "connections=128",
        "EXDB_Name.Connect"})
    expected.push_back(c);
  expected.insert(expected.end(), stamp.begin(), stamp.end());
  // After both work databases, the settings database migrates and the package is extracted into
  // the installation folder. The config store then gets its new values and is reopened to refresh
  // the labels.
  for (const std::string& c : std::vector<std::string>{
           "EXDB_Name.Disconnect", "SSN_Name.DatabaseFileName=<D>\\ssn.prm", "SSN_Name.Connect",
           "Query_SSN_37.ExecSQL", "SSN_Name.Disconnect", "Archiver.FileName=" + f.Package(),
           "Archiver.Password=tulvasp", "Archiver.Open", "Archiver.BaseDir=<D>\\",
           "Archiver.ExtractByMask *.* 10431 ''", "Archiver.Close", "DB.Open", "DB.Edit",
           "DB.Write Product_Type=Pro", "DB.Write Version=5.7", "DB.Write Build=(Build 1)",
           "DB.Write Release=05/01/2020", "DB.Write Copyright=2010-2020", "DB.Post", "DB.Close",
           // the final inspection
           "DB.Close", "DB.DatabaseName=<D>\\scg.fnc", "DB.Password=qerix", "DB.TableName=Config", "DB.Open",
           "DB.Read Product_Name", "DB.Read Product_Type", "DB.Read Version", "DB.Read Build", "DB.Close"})
    expected.push_back(c);
  EXPECT_THAT(f.Calls(), ElementsAreArray(expected));

  EXPECT_THAT(f.view.progress, ElementsAreArray(kFullProgress));
  // The only process looked for is the installation's executable.
  EXPECT_THAT(f.processQueries, ElementsAre("Quorvel.exe"));
  EXPECT_THAT(f.Messages(), ElementsAre(kConfirm, kDone));
  EXPECT_THAT(f.view.log, ElementsAre()) << "a sound package leaves nothing to log";
  // The confirmation offers OK and Cancel with a warning icon; the closing message is
  // informational.
  EXPECT_EQ(f.dialogs.Prompts()[0].buttons, MsgButtons::OKCancel);
  EXPECT_EQ(f.dialogs.Prompts()[0].icon, MsgIcon::Warning);
  EXPECT_EQ(f.dialogs.Prompts()[1].icon, MsgIcon::Information);
  // The caption pairs the year taken from the database's name with its file size, as the caption
  // test below shows with a five-byte file.
  EXPECT_THAT(f.view.captions, ElementsAre("2019 / 4096"));
  // When the run ends, the circle and caption are hidden and both buttons are disabled.
  EXPECT_FALSE(f.view.circleVisible);
  EXPECT_FALSE(f.view.captionVisible);
  EXPECT_EQ(f.view.circle.front(), 0);
  EXPECT_EQ(f.view.circle.back(), 100);
  EXPECT_FALSE(f.view.applyEnabled);
  EXPECT_FALSE(f.view.verifyEnabled);
  EXPECT_EQ(f.view.labels[app::ValueLabel::Name], "Quorvel");
  EXPECT_EQ(f.view.labels[app::ValueLabel::Type], "Pro");
  EXPECT_EQ(f.view.labels[app::ValueLabel::Version], "5.7");
  EXPECT_EQ(f.view.labels[app::ValueLabel::Build], "(Build 1)");
  // No component keeps a file open after a complete run.
  EXPECT_FALSE(f.components.DB->Active());
  EXPECT_FALSE(f.components.EXDB_Name->Connected());
  EXPECT_FALSE(f.components.SSN_Name->Connected());
  // The product name is never written; the stamps reached the records.
  EXPECT_EQ(f.factory.db->record["Product_Name"].AsString(), "Quorvel");
  EXPECT_EQ(f.factory.db->record["Release"].AsString(), "05/01/2020");
  EXPECT_EQ(f.factory.tables["DBCTable"]->rows.at(0)["DB_Ver"].AsString(), "3.8");
  // Only the confirmation and the closing message were shown.
  EXPECT_EQ(f.dialogs.Prompts().size(), 2u);
}

// Damage the archive reader got over does not stop the run; it is logged
// (read before the archive is closed, which forgets it).
TEST(UpdateRun, ArchiveWarningsGoToTheLog) {
  InstallFixture f;
  f.dialogs.AnswerMessage(MsgResult::OK);
  // Two warnings the archive double reports; each is logged with the component's name and a fixed
  // prefix.
  f.factory.zip->warnings = {"12 bytes follow the end of the archive",
                             "the end record counts 4 entries, the central directory holds 5"};
  ASSERT_EQ(f.Run(), RunOutcome::Completed);
  EXPECT_THAT(f.view.log, ElementsAre("Archiver: archive damaged: 12 bytes follow the end of the archive",
                                      "Archiver: archive damaged: the end record counts 4 entries, the central "
                                      "directory holds 5"));
  EXPECT_THAT(f.Messages(), ElementsAre(kConfirm, kDone));
}

TEST(UpdateRun, ExecutableIsKeptUnderItsBackupName) {
  InstallFixture f;
  // An existing backup is replaced by the current executable. The extraction double writes nothing
  // here, so no executable remains.
  WriteFile(f.install / "Quorvel.bak.EXE", "older backup");
  f.dialogs.AnswerMessage(MsgResult::OK);
  ASSERT_EQ(f.Run(), RunOutcome::Completed);
  EXPECT_EQ(ReadFile(f.install / "Quorvel.bak.EXE"), "old program");
  EXPECT_FALSE(std::filesystem::exists(f.install / "Quorvel.exe"));
}

// The product check reads the version as a four-decimal fixed-point number,
// the work databases as a floating-point number, the settings database as text.
TEST(UpdateRun, VersionDecidesWhichMigrationsRun) {
  // 5.60001 passes the product check because four decimals round it to 5.6000. Read as a
  // floating-point number it is above 5.6, so neither work database migrates. 5.60 runs the work
  // migrations but not the settings one, which reads the version as text. 5,6 is taken like 5.6.
  struct Case {
    const char* version;
    int workMigrations;  // year database + shared work database
    int settingsMigrations;
  } cases[] = {
      {"5.6", 2, 1}, {"5.5", 2, 1}, {"5.60", 2, 0}, {"5.60001", 0, 0}, {"5,6", 2, 1}, {"4.9", 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    InstallFixture f;
    f.SetVersion(c.version);
    f.dialogs.AnswerMessage(MsgResult::OK);
    ASSERT_EQ(f.Run(), RunOutcome::Completed);
    EXPECT_EQ(f.Count("Query_Action_38.ExecSQL"), c.workMigrations);
    // There is one year database, so totals run once when both work databases migrate.
    EXPECT_EQ(f.Count("Table_Ventes.First"), c.workMigrations / 2);  // totals only for year databases
    EXPECT_EQ(f.Count("Query_SSN_37.ExecSQL"), c.settingsMigrations);
    // Stamping happens whether or not anything migrated.
    EXPECT_EQ(f.Count("DBCTable.Write DB_Ver=3.8"), 2);
    EXPECT_EQ(f.Count("DB.Write Version=5.7"), 1);
    EXPECT_EQ(f.Count("DB.Write Build=(Build 1)"), 1);
    // Progress is the same whatever migrated.
    EXPECT_THAT(f.view.progress, ElementsAreArray(kFullProgress));
  }
}

TEST(UpdateRun, StopsAtEachCheck) {
  struct Case {
    const char* name;
    std::function<void(InstallFixture&)> setup;
    RunOutcome outcome;
    std::vector<std::string> messages;
    std::vector<int> progress;
    // Only the missing package closes the view.
    int closeCalls = 0;
  };
  // The first two stops come before the confirmation, so no answer is queued for them. The others
  // answer OK, fail afterwards and leave progress at 0.
  std::vector<Case> cases = {
      {"package missing", [](InstallFixture& f) { std::filesystem::remove(f.Package()); },
       RunOutcome::PackageMissing,
       {"Erreur Fatale, manque de fichier: Attention, le fichier de package de l'DuZired \"swfnbfp.fip\" est "
        "introuvable. Veuillez SVP contacter le support technique : https://support.vortalis.example/duzired"},
       {},
       1},
      {"application running", [](InstallFixture& f) { f.applicationRunning = true; },
       RunOutcome::ApplicationRunning,
       {"Erreur de mise à jour: Attention, l'application \"Quorvel\" dont vous voulez la mettre à jour est en "
        "cours d'execution. Veuillez SVP quitter cette dernière pour pouvoir continuer."},
       {}},
      {"not confirmed", [](InstallFixture& f) { f.dialogs.AnswerMessage(MsgResult::Cancel); },
       RunOutcome::NotConfirmed, {kConfirm}, {}},
      {"store vanished after the validation",
       [](InstallFixture& f) {
         f.dialogs.AnswerMessage(MsgResult::OK);
         // The folder is read afresh at each use: the search for copies left
         // by a killed run and the five file checks see the installation,
         // the product check a folder without it.
         f.view.folderAt = [&f](int call) { return call <= 6 ? f.install.str() : f.work.str(); };
       },
       RunOutcome::StoreMissing,
       {kConfirm,
        "Erreur de chemin: Le chemin que vous avez choisis ne contient aucune installation ! Veuillez SVP choisir "
        "le chemin de l'installation de votre logiciel."},
       {0}},
      {"other product",
       [](InstallFixture& f) {
         f.dialogs.AnswerMessage(MsgResult::OK);
         // The product name is compared case-sensitively: the upper-case name counts as another
         // product.
         f.factory.db->record["Product_Name"] = std::string("QUORVEL");
       },
       RunOutcome::Incompatible, {kConfirm, kIncompatible}, {0}},
      {"other edition",
       [](InstallFixture& f) {
         f.dialogs.AnswerMessage(MsgResult::OK);
         f.factory.db->record["Product_Type"] = std::string("Plus");
       },
       RunOutcome::Incompatible, {kConfirm, kIncompatible}, {0}},
      {"version 5.7",
       [](InstallFixture& f) {
         f.dialogs.AnswerMessage(MsgResult::OK);
         // The update's own version counts as incompatible, so an installation already at it is
         // refused.
         f.SetVersion("5.7");
       },
       RunOutcome::Incompatible, {kConfirm, kIncompatible}, {0}},
  };
  // Removing any one of these five files makes the folder not count as an installation. The lambda
  // captures the pointer by value, so each case keeps its own file.
  for (const char* file : {"scg.fnc", "Quorvel.exe", "ssn.prm", "Common/WrkData.FDB", "Ex_Data/Important.txt"}) {
    cases.push_back({file,
                     [file](InstallFixture& f) {
                       f.dialogs.AnswerMessage(MsgResult::OK);
                       std::filesystem::remove(f.install / file);
                     },
                     RunOutcome::InstallationMissing,
                     {kConfirm, kNoInstallation},
                     {}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallFixture f;
    c.setup(f);
    // EXPECT rather than ASSERT, so the remaining checks still run for each case.
    EXPECT_EQ(f.Run(), c.outcome);
    EXPECT_THAT(f.Messages(), ElementsAreArray(c.messages));
    EXPECT_THAT(f.view.progress, ElementsAreArray(c.progress));
    EXPECT_EQ(f.view.closeCalls, c.closeCalls);
    // After every stop the apply button is enabled again, the store is closed, and no work
    // database was ever connected.
    EXPECT_TRUE(f.view.applyEnabled);
    EXPECT_FALSE(f.components.DB->Active());
    EXPECT_EQ(f.Count("EXDB_Name.Connect"), 0);
    // Only the cases that remove a file may lack the executable; every other stop leaves it in
    // place.
    EXPECT_TRUE(std::filesystem::exists(f.install / "Quorvel.exe") || c.outcome == RunOutcome::InstallationMissing);
    if (c.outcome == RunOutcome::Incompatible) {
      // An incompatible store is closed as the last engine call.
      EXPECT_EQ(f.Calls().back(), "DB.Close");
    }
    // Every queued answer was consumed, so a case never shows fewer prompts than it answers for.
    EXPECT_TRUE(f.dialogs.AllAnswersUsed());
  }
}

TEST(UpdateRun, MessageBoxesUseTheEightBitCodePage) {
  InstallFixture f;
  f.applicationRunning = true;
  f.Run();
  ASSERT_EQ(f.dialogs.Prompts().size(), 1u);
  const Prompt& p = f.dialogs.Prompts()[0];
  EXPECT_EQ(p.icon, MsgIcon::Warning);
  EXPECT_EQ(p.buttons, MsgButtons::OK);
  // The raw prompt holds one byte per accented letter, whereas Messages() is compared with the
  // accented literals of this file.
  EXPECT_NE(p.text.find("mettre \xE0 jour"), std::string::npos);
  EXPECT_NE(p.text.find("derni\xE8re"), std::string::npos);
  EXPECT_EQ(p.caption, "Erreur de mise \xE0 jour");
}

TEST(UpdateRun, WithoutYearDatabasesGoesOnWithTheSharedDatabases) {
  InstallFixture f;
  // A name whose year part is 19 is not taken as a year database, so only the shared work database
  // migrates and no caption or totals appear.
  std::filesystem::remove(f.install / "Ex_Data/DBEX_2019.FDB");
  WriteFile(f.install / "Ex_Data/DBEX_19.FDB", "not a 20xx year");
  f.dialogs.AnswerMessage(MsgResult::OK);
  ASSERT_EQ(f.Run(), RunOutcome::Completed);
  EXPECT_TRUE(f.view.captions.empty());
  EXPECT_EQ(f.Count("Query_Action_38.ExecSQL"), 1);
  EXPECT_EQ(f.Count("Table_Ventes.First"), 0);
  EXPECT_THAT(f.view.progress, ElementsAreArray(kFullProgress));
}

TEST(UpdateRun, YearCaptionTakesFourCharactersFromTheSixth) {
  InstallFixture f;
  std::filesystem::remove(f.install / "Ex_Data/DBEX_2019.FDB");
  WriteFile(f.install / "Ex_Data/DBEX_20.FDB", "12345");
  f.dialogs.AnswerMessage(MsgResult::OK);
  ASSERT_EQ(f.Run(), RunOutcome::Completed);
  // Four characters from the sixth of DBEX_20.FDB are 20.F, and 5 is the byte count of the file's
  // content.
  EXPECT_THAT(f.view.captions, ElementsAre("20.F / 5"));
  // Once to make sure no other process has it open, once to migrate it.
  EXPECT_EQ(f.Count("EXDB_Name.DatabaseFileName=<D>\\Ex_Data\\DBEX_20.FDB"), 2);
}

TEST(UpdateRun, EveryYearDatabaseIsMigratedAndStamped) {
  InstallFixture f;
  // The lower-case name is still found as a year database, with its own caption, migration and
  // stamp. The 3 migrations are the two year databases plus the shared one.
  WriteFile(f.install / "Ex_Data/dbex_2020.fdb", "ab");
  f.dialogs.AnswerMessage(MsgResult::OK);
  ASSERT_EQ(f.Run(), RunOutcome::Completed);
  EXPECT_EQ(f.view.captions.size(), 2u);
  EXPECT_EQ(f.Count("Query_Action_38.ExecSQL"), 3);
  EXPECT_EQ(f.Count("DBCTable.Write DB_Ver=3.8"), 3);
  EXPECT_EQ(f.Count("EXDB_Name.DatabaseFileName=<D>\\Ex_Data\\dbex_2020.fdb"), 2);
}

// The doubles change the files as the engines would: a migration rewrites
// its database and leaves a journal beside it, the extraction overwrites the
// executable and adds a folder and a file.
void ChangeFilesLikeTheEngines(InstallFixture& f) {
  // The archive lists entries the extraction will overwrite or create: the executable, a folder
  // and a file inside it.
  f.factory.zip->entries = {"Quorvel.exe", "Rapports/", "Rapports/Facture.rpt"};
  // The hook runs on each logged call and reads the database name at that moment, so the journal
  // lands beside whichever database is set. It captures the fixture by reference and must not
  // outlive it.
  f.factory.log.onCall = [&f](const std::string& call) {
    const std::string db = f.components.EXDB_Name->DatabaseFileName();
    if (call == "Query_Action_38.ExecSQL") {
      WriteFile(os::ResolvePath(db), "migrated");
      WriteFile(os::ResolvePath(db) + "-journal-1a2b", "journal");
    }
    if (call == "Query_SSN_37.ExecSQL") WriteFile(f.install / "ssn.prm", "settings migrated");
    // rfind at position 0 is a prefix test, matching the extraction call whatever its arguments.
    if (call.rfind("Archiver.ExtractByMask", 0) == 0) {
      WriteFile(f.install / "Quorvel.exe", "new program");
      WriteFile(f.install / "Rapports/Facture.rpt", "report");
    }
    if (call == "DB.Post") WriteFile(f.install / "scg.fnc", "stamped store");
  };
}

// An engine error after the copies were kept puts every file back (changed
// ones restored, created ones and the journals left beside databases
// removed), says so, and still reaches the caller's error display; the
// components let go of their files.
TEST(UpdateRun, EngineErrorPutsTheInstallationBack) {
  const char* kRestored =
      "Installation restaurée: La mise à jour n'a pas pu aboutir. L'installation a été restaurée telle qu'elle "
      "était avant la mise à jour.";
  // Each failing call sits at a different stage: connecting a work database, migrating it,
  // stamping it, migrating settings, extracting, writing the store, and posting it.
  for (const char* failing :
       {"EXDB_Name.Connect", "Query_Action_38.ExecSQL", "DBCTable.Post", "Query_SSN_37.ExecSQL",
        "Archiver.ExtractByMask *.* 10431 ''", "DB.Write Copyright=2010-2020", "DB.Post"}) {
    SCOPED_TRACE(failing);
    InstallFixture f;
    // A journal present before the run is part of the snapshot, so it must survive. Only journals
    // the run creates are removed.
    WriteFile(f.install / "Common/WrkData.FDB-journal-77", "a journal of a dead process");
    const auto before = FolderTree(f.install.path());
    ChangeFilesLikeTheEngines(f);
    f.dialogs.AnswerMessage(MsgResult::OK);
    // The log double throws when it records this call.
    f.factory.log.failOn = failing;
    EXPECT_THROW(f.Run(), Exception);
    EXPECT_TRUE(FolderTree(f.install.path()) == before) << "the installation differs from before the run";
    EXPECT_THAT(f.Messages(), ElementsAre(kConfirm, kRestored));
    // The pending folder in the state folder is left empty after the restore.
    EXPECT_TRUE(std::filesystem::is_empty(f.state.path() / "DuZired" / "pending"));
    EXPECT_FALSE(f.components.DB->Active());
    EXPECT_FALSE(f.components.EXDB_Name->Connected());
    EXPECT_FALSE(f.components.SSN_Name->Connected());
    EXPECT_TRUE(f.view.applyEnabled);
  }
}

// A run that succeeds leaves no copy behind.
TEST(UpdateRun, SuccessLeavesNoCopies) {
  InstallFixture f;
  ChangeFilesLikeTheEngines(f);
  f.dialogs.AnswerMessage(MsgResult::OK);
  ASSERT_EQ(f.Run(), RunOutcome::Completed);
  const auto after = FolderTree(f.install.path());
  // The restore folder is gone once the run succeeds.
  EXPECT_EQ(after.count("DuZired.restore/"), 0u);
  EXPECT_EQ(after.at("Quorvel.exe"), "new program");
  // The backup holds the executable as it was before extraction.
  EXPECT_EQ(after.at("Quorvel.bak.EXE"), "old program");
  EXPECT_EQ(after.at("Ex_Data/DBEX_2019.FDB"), "migrated");
  EXPECT_TRUE(std::filesystem::is_empty(f.state.path() / "DuZired" / "pending"));
}

// No room for the copies, or no way to make them: a message, and nothing
// has changed.
TEST(UpdateRun, StopsBeforeAnyChangeWhenTheCopiesCannotBeKept) {
  struct Case {
    const char* name;
    std::function<void(InstallFixture&)> setup;
    RunOutcome outcome;
    const char* message;
  } cases[] = {
      {"no room", [](InstallFixture&) { os::SetDiskFreeForTesting(4096 + (1u << 20)); },
       RunOutcome::NoRoomForCopies,
       "Erreur d'espace disque: Espace disque insuffisant : avant de modifier l'installation, la mise à jour garde "
       "une copie de chaque fichier qu'elle va modifier, afin de pouvoir tout remettre en état en cas d'échec. "
       "Aucun fichier n'a été modifié. Veuillez SVP libérer de l'espace sur le disque de l'installation puis "
       "recommencer. Espace nécessaire : 2 Mo, espace disponible : 1 Mo."},
      {"a file where the copies go", [](InstallFixture& f) { WriteFile(f.install / "DuZired.restore", "x"); },
       RunOutcome::CopiesFailed,
       "Erreur de mise à jour: La mise à jour n'a pas pu garder une copie des fichiers qu'elle va modifier ; aucun "
       "fichier n'a été modifié : le dossier DuZired.restore ne peut être créé."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallFixture f;
    // The engine hooks are installed so any change they would make shows up in the folder
    // comparison.
    ChangeFilesLikeTheEngines(f);
    c.setup(f);
    const auto before = FolderTree(f.install.path());
    f.dialogs.AnswerMessage(MsgResult::OK);
    EXPECT_EQ(f.Run(), c.outcome);
    // The simulated free space is cleared straight after the run, so later cases and tests see the
    // real disk.
    os::SetDiskFreeForTesting(std::nullopt);
    EXPECT_THAT(f.Messages(), ElementsAre(kConfirm, c.message));
    EXPECT_TRUE(FolderTree(f.install.path()) == before);
    EXPECT_THAT(f.view.progress, ElementsAre(0));
    EXPECT_FALSE(f.components.DB->Active());
    EXPECT_EQ(f.Count("EXDB_Name.Connect"), 0);
  }
}

// Copies a killed run left in the chosen folder go back before the checks
// (here the executable the killed run had renamed), even when the pointer
// that would have shown them at start is gone.
TEST(UpdateRun, CopiesOfAKilledRunGoBackBeforeTheChecks) {
  InstallFixture f;
  {
    // Keeping a plan and leaving the scope without finishing leaves the copies in the folder, as a
    // killed run would. The rename then does to the executable what that run had done.
    app::RestorePoint killed(f.install.str());
    killed.Keep(app::RestorePlan{{"Quorvel.exe"}, {"Quorvel.bak.EXE"}, {}, {}});
    std::filesystem::rename(f.install / "Quorvel.exe", f.install / "Quorvel.bak.EXE");
  }
  // Removing the state folder deletes the pointer, so only a search of the chosen folder can find
  // the copies.
  std::filesystem::remove_all(f.state.path() / "DuZired");
  f.dialogs.AnswerMessage(MsgResult::OK);
  // A second answer is queued for the restore message shown before the checks.
  f.dialogs.AnswerMessage(MsgResult::OK);
  ASSERT_EQ(f.Run(), RunOutcome::Completed);
  EXPECT_THAT(f.Messages(),
              ElementsAre(kConfirm,
                          "Installation restaurée: Une mise à jour précédente a été interrompue avant sa fin. "
                          "L'installation a été restaurée telle qu'elle était avant cette mise à jour : " +
                              f.install.str(),
                          kDone));
  // The backup holds the old program again: the restore put the executable back, and this run
  // renamed it anew.
  EXPECT_EQ(ReadFile(f.install / "Quorvel.bak.EXE"), "old program");
}

TEST(UpdateRun, VersionThatIsNoNumberRaisesAConversionError) {
  InstallFixture f;
  f.dialogs.AnswerMessage(MsgResult::OK);
  f.SetVersion("V5");
  try {
    f.Run();
    FAIL() << "no error";
  } catch (const Exception& e) {
    // The conversion error escapes unchanged, before any progress is reported.
    EXPECT_STREQ(e.what(), "'V5' is not a valid floating point value");
  }
  EXPECT_TRUE(f.view.progress.empty());
}

}  // namespace
}  // namespace duz::test
