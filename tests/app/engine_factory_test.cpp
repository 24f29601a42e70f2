// The program's factory: the archive engine and the SQL engine's database,
// table and query components behind the surface, and a clear error from the
// parts of the SQL engine this build lacks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/engine/engine_factory.h"
#include "app/scripts/scripts.h"
#include "app/update/installation_check.h"
#include "app/update/update_run.h"
#include "install_fixture.h"
#include "platform/path.h"
#include "sqlengine/api/orq_database.h"
#include "sqlengine/api/orq_table.h"

namespace duz::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A work database with a Config table, written through the engine's own
// components (not the factory's).
std::string MessageOfCall(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

std::string MakeWorkDatabase(const TempDir& dir) {
  const std::string path = dir / "WrkData.FDB";
  TORQDatabase db;
  db.SetDatabaseName("factory-test");
  db.SetDatabaseFileName(path);
  db.SetPassword(app::ExdbSettings().Password);
  db.SetCipherId(1);
  db.CreateDatabase();
  TORQTable t;
  t.SetDatabaseName("factory-test");
  t.SetTableName("Config");
  t.TableDefs().Fields.Add("Version", aftString, 10);
  t.TableDefs().Fields.Add("Build", aftInteger);
  t.CreateTable();
  t.Open();
  t.Append();
  t.FieldByName("Version").SetAsString("5.6");
  t.FieldByName("Build").SetAsInteger(3);
  t.Post();
  t.Close();
  db.Close();
  return path;
}

TEST(EngineFactory, DatabaseAndTableComponentsDriveARealFile) {
  TempDir dir;
  const std::string path = MakeWorkDatabase(dir);
  app::EngineFactory factory;
  app::MainComponents c(factory);
  c.EXDB_Name->SetDatabaseFileName(path);
  c.EXDB_Name->SetConnected(true);
  EXPECT_TRUE(c.EXDB_Name->Connected());
  EXPECT_EQ(c.EXDB_Name->CipherId(), 1);
  c.DBCTable->Open();
  EXPECT_EQ(c.DBCTable->RecordCount(), 1);
  EXPECT_EQ(c.DBCTable->RecNo(), 1);
  EXPECT_EQ(c.DBCTable->FieldByName("Version").AsString(), "5.6");
  c.DBCTable->Edit();
  EXPECT_TRUE(c.DBCTable->InEditState());
  c.DBCTable->SetFieldText("Version", "5.7");
  c.DBCTable->SetFieldValue("Build", Variant(1));
  c.DBCTable->Post();
  c.EXDB_Name->SetConnected(false);
  EXPECT_FALSE(c.DBCTable->Active());  // closing the connection closed its table

  c.EXDB_Name->SetConnected(true);
  c.DBCTable->Open();
  EXPECT_EQ(c.DBCTable->FieldByName("Version").AsString(), "5.7");
  EXPECT_EQ(c.DBCTable->FieldByName("Build").AsInteger(), 1);
}

// The update's rebuild of a work database: close, new page settings with
// the cipher the connection read and the same password, open again.
TEST(EngineFactory, TheUpdatesRebuildKeepsTheDataUnderNewPageSettings) {
  TempDir dir;
  const std::string path = MakeWorkDatabase(dir);
  app::EngineFactory factory;
  app::MainComponents c(factory);
  c.EXDB_Name->SetDatabaseFileName(path);
  c.EXDB_Name->SetConnected(true);
  const int cipher = c.EXDB_Name->CipherId();
  c.EXDB_Name->SetConnected(false);
  std::string log = "left over";
  app::DatabaseRebuildSettings s;
  s.Password = app::ExdbSettings().Password;
  s.CipherId = cipher;
  s.PageSize = 16224;
  s.PagesPerExtent = 64;
  s.MaxConnections = 128;
  EXPECT_TRUE(c.EXDB_Name->ChangeDatabaseSettings(log, s));
  EXPECT_EQ(log, "");
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  c.EXDB_Name->SetConnected(true);
  EXPECT_EQ(c.EXDB_Name->CipherId(), 1);
  c.DBCTable->Open();
  EXPECT_EQ(c.DBCTable->RecordCount(), 1);
  EXPECT_EQ(c.DBCTable->FieldByName("Version").AsString(), "5.6");
  EXPECT_EQ(c.DBCTable->FieldByName("Build").AsInteger(), 3);
  c.EXDB_Name->SetConnected(false);

  TORQDatabase check;
  check.SetDatabaseName("factory-check");
  check.SetDatabaseFileName(path);
  check.SetPassword(app::ExdbSettings().Password);
  check.Open();
  EXPECT_EQ(check.PageSize(), 16224);
  EXPECT_EQ(check.PagesPerExtent(), 64);
  EXPECT_EQ(check.MaxConnections(), 128);
}

TEST(EngineFactory, QueriesRunScriptsThroughTheStatementProcessor) {
  TempDir dir;
  const std::string path = MakeWorkDatabase(dir);
  app::EngineFactory factory;
  app::MainComponents c(factory);
  EXPECT_EQ(c.Query_Action_38->SQL(), app::scripts::WorkDatabaseScript());
  c.Query_Calc_38V->SetActive(false);  // closing needs nothing
  c.EXDB_Name->SetDatabaseFileName(path);
  c.EXDB_Name->SetConnected(true);
  c.Query_Action_38->SetSQL("UPDATE Config SET Build = Build + 1; INSERT INTO Config VALUES ('5.7', 9)");
  c.Query_Action_38->ExecSQL();
  EXPECT_FALSE(c.Query_Action_38->Active());
  c.Query_Action_38->SetSQL("SELECT Version, Build FROM Config WHERE Build = :b");
  c.Query_Action_38->SetParamValue("b", Variant(4));
  c.Query_Action_38->SetActive(true);
  EXPECT_EQ(c.Query_Action_38->FieldByName("Version").AsString(), "5.6");
  c.Query_Action_38->SetActive(false);
  // The totals queries run through the query executor: this work database
  // has no document tables for them to join.
  EXPECT_THAT(MessageOfCall([&] { c.Query_Calc_38A->SetActive(true); }), HasSubstr("not exists"));
}

TEST(EngineFactory, ArchiveAdapterExtractsAPasswordProtectedPackage) {
  TempDir src, dest;
  WriteFile(src / "Quorvel.exe", "new program");
  WriteFile(src / "Rapports/Facture.rpt", "report");
  std::string zip = src / "swfnbfp.fip";
  std::string cmd = "cd '" + src.str() + "' && zip -q -r -P tulvasp swfnbfp.fip Quorvel.exe Rapports";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "zip is a declared dependency: " << cmd;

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

// Bytes after the end record: the files are all extracted, and the adapter
// hands on what the reader says about the archive until it is closed.
TEST(EngineFactory, ArchiveAdapterReportsTheDamageItGotOver) {
  TempDir src, dest;
  WriteFile(src / "Quorvel.exe", "new program");
  std::string zip = src / "swfnbfp.fip";
  std::string cmd = "cd '" + src.str() + "' && zip -q -P tulvasp swfnbfp.fip Quorvel.exe";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  {
    std::ofstream(zip, std::ios::binary | std::ios::app) << "trailing junk";
  }
  app::EngineFactory factory;
  app::MainComponents c(factory);
  c.Archiver->SetFileName(zip);
  c.Archiver->SetPassword("tulvasp");
  c.Archiver->Open();
  c.Archiver->SetBaseDir(dest.str() + "\\");
  c.Archiver->ExtractByMask("*.*", 10431, "");
  EXPECT_THAT(c.Archiver->Warnings(), ElementsAre(HasSubstr("13 bytes follow the end of the archive")));
  c.Archiver->Close();
  EXPECT_THAT(c.Archiver->Warnings(), ElementsAre());
  EXPECT_EQ(ReadFile(dest / "Quorvel.exe"), "new program");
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
  ASSERT_FALSE(install.empty()) << "make-demo-install failed";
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
  ASSERT_FALSE(install.empty()) << "make-demo-install failed";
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
