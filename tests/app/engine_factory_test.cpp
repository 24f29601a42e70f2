// The program's factory: the archive engine behind the surface, and a clear
// error from the components of the engines this build lacks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/engine/engine_factory.h"
#include "app/engine/unavailable_engine.h"
#include "app/scripts/scripts.h"
#include "app/update/installation_check.h"
#include "app/update/update_run.h"
#include "install_fixture.h"
#include "platform/path.h"

namespace duz::test {
namespace {

using ::testing::HasSubstr;

TEST(EngineFactory, SqlComponentsRaiseAClearErrorWhenUsed) {
  app::EngineFactory factory;
  app::MainComponents c(factory);
  // Settings and closing need no engine.
  c.EXDB_Name->SetDatabaseFileName("x\\Common\\WrkData.FDB");
  EXPECT_EQ(c.EXDB_Name->DatabaseFileName(), "x\\Common\\WrkData.FDB");
  c.EXDB_Name->SetConnected(false);
  c.DBCTable->Close();
  c.Query_Calc_38V->SetActive(false);
  EXPECT_EQ(c.Query_Action_38->SQL(), app::scripts::WorkDatabaseScript());

  struct Use {
    const char* name;
    std::function<void()> call;
  } uses[] = {
      {"connect", [&] { c.EXDB_Name->SetConnected(true); }},
      {"rebuild", [&] {
         std::string log;
         c.EXDB_Name->ChangeDatabaseSettings(log, {});
       }},
      {"script", [&] { c.Query_SSN_37->ExecSQL(); }},
      {"query", [&] { c.Query_Calc_38A->SetActive(true); }},
      {"table", [&] { c.Table_Ventes->Open(); }},
  };
  for (const Use& u : uses) {
    SCOPED_TRACE(u.name);
    try {
      u.call();
      ADD_FAILURE() << "no error";
    } catch (const app::EEngineUnavailable& e) {
      EXPECT_THAT(e.Message(), HasSubstr("SQL engine not available in this build"));
    }
  }
}

TEST(EngineFactory, ArchiveAdapterExtractsAPasswordProtectedPackage) {
  TempDir src, dest;
  WriteFile(src / "Quorvel.exe", "new program");
  WriteFile(src / "Rapports/Facture.rpt", "report");
  std::string zip = src / "swfnbfp.fip";
  std::string cmd = "cd '" + src.str() + "' && zip -q -r -P tulvasp swfnbfp.fip Quorvel.exe Rapports";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "zip command not available";

  app::EngineFactory factory;
  app::MainComponents c(factory);
  WriteFile(dest / "Quorvel.EXE", "old program");
  c.Archiver->SetFileName(zip);
  c.Archiver->SetPassword("tulvasp");
  c.Archiver->Open();
  c.Archiver->SetBaseDir(dest.str() + "\\");
  c.Archiver->ExtractByMask("*.*", 10431, "");
  c.Archiver->Close();
  EXPECT_EQ(ReadFile(os::ResolvePath(dest / "Quorvel.EXE")), "new program");  // one file whatever the letter case
  EXPECT_EQ(ReadFile(dest / "Rapports/Facture.rpt"), "report");
}

}  // namespace
}  // namespace duz::test

namespace duz::test {
namespace {

std::string MakeDemo(const TempDir& dir) {
  std::string cmd = std::string(DUZ_BIN_DIR) + "/make-demo-install '" + dir.str() + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0 ? dir / "install" : std::string();
}

// The inspection and the store stamping through the configuration store
// engine, on the store make-demo-install writes.
TEST(EngineFactory, StoreAdapterReadsAndStampsTheProductRecord) {
  TempDir dir;
  std::string install = MakeDemo(dir);
  if (install.empty()) GTEST_SKIP() << "make-demo-install failed (zip missing?)";
  app::EngineFactory factory;
  app::MainComponents c(factory);
  RecordingView view;
  view.folder = install;
  app::CheckInstallation(view, *c.DB);
  EXPECT_EQ(view.labels[app::ValueLabel::Name], "Quorvel");
  EXPECT_EQ(view.labels[app::ValueLabel::Type], "Pro");
  EXPECT_EQ(view.labels[app::ValueLabel::Version], "5.6");
  EXPECT_EQ(view.labels[app::ValueLabel::Build], "(Build 3)");
  EXPECT_FALSE(c.DB->Active());

  app::ICoveTable& db = *c.DB;
  db.SetDatabaseName(install + "\\scg.fnc");
  db.SetPassword("qerix");
  db.SetTableName("Config");
  db.Open();
  db.Edit();
  for (const app::StampedValue& v : app::kStoreStamp) db.SetFieldText(v.Field, v.Value);
  db.Post();
  db.Close();
  db.SetPassword("qerix");  // the password lived with the store object the close released
  db.Open();
  EXPECT_EQ(db.FieldAsText("Release"), "05/01/2020");  // through the date field and back
  EXPECT_EQ(db.FieldAsText("Version"), "5.7");
  EXPECT_EQ(db.FieldAsText("Product_Name"), "Quorvel");
  db.Close();
}

TEST(EngineFactory, StoreAdapterRaisesTheEngineErrorForAWrongPassword) {
  TempDir dir;
  std::string install = MakeDemo(dir);
  if (install.empty()) GTEST_SKIP() << "make-demo-install failed (zip missing?)";
  app::EngineFactory factory;
  app::MainComponents c(factory);
  c.DB->SetDatabaseName(install + "\\scg.fnc");
  c.DB->SetPassword("wrong");
  c.DB->SetTableName("Config");
  EXPECT_THROW(c.DB->Open(), Exception);
  EXPECT_FALSE(c.DB->Active());
}

}  // namespace
}  // namespace duz::test
