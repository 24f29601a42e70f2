// The program's factory: the archive engine behind the surface, and a clear
// error from the components of the engines this build lacks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/engine/engine_factory.h"
#include "app/engine/unavailable_engine.h"
#include "app/scripts/scripts.h"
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
