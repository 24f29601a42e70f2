// make-demo-install DIR: writes a Quorvel Pro 5.6 installation into
// DIR/install and its update package DIR/swfnbfp.fip (made with the zip
// command and the package password). Exit 0 on success, 1 on failure, 2 on
// bad usage.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/update/install_files.h"
#include "configstore/cove_table.h"
#include "configstore/store_writer.h"
#include "dataset/field.h"
#include "dataset/field_type.h"
#include "platform/text.h"
#include "sqlengine/api/orq_database.h"

namespace fs = std::filesystem;

namespace {

void WriteText(const fs::path& path, const std::string& utf8, bool cp1252 = true) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << (cp1252 ? duz::Utf8ToCp1252(utf8) : utf8);
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A stand-in executable: the DOS stub signature and the product line.
std::string Program(const std::string& version) {
  std::string bytes = "MZ";
  bytes.resize(64, '\0');
  bytes += "This program cannot be run in DOS mode.\r\nQuorvel Pro " + version + "\r\n";
  return bytes;
}

// An empty database file of the SQL engine with the installation's password.
void CreateDatabase(const fs::path& path, const std::string& password) {
  fs::create_directories(path.parent_path());
  duz::TORQDatabase db;
  db.SetDatabaseName("make-demo-install");
  db.SetDatabaseFileName(path.string());
  db.SetPassword(password);
  db.SetCipherId(1);
  db.SetPageSize(4096);
  db.SetPagesPerExtent(8);
  db.SetMaxConnections(500);
  db.CreateDatabase();
}

// The configuration store with its product record: Quorvel Pro 5.6.
void CreateStore(const fs::path& path) {
  duz::cove::StoreDescription description;
  description.password = duz::app::kStorePassword;
  description.encrypt = true;
  duz::cove::StoreTableDescription config;
  config.name = duz::app::kStoreTable;
  auto field = [&](const char* name, uint8_t type, int32_t size) {
    duz::cove::FieldItem f;
    f.name = name;
    f.type = type;
    f.size = size;
    config.fields.push_back(f);
  };
  field("Product_Name", duz::ftString, 30);
  field("Product_Type", duz::ftString, 20);
  field("Version", duz::ftString, 10);
  field("Build", duz::ftString, 20);
  field("Release", duz::ftDate, 0);
  field("Copyright", duz::ftString, 20);
  field("Company", duz::ftString, 60);
  description.tables.push_back(config);
  duz::cove::CreateStoreFile(path.string(), description);

  duz::cove::TCoveTable t;
  t.SetDatabaseName(path.string());
  t.SetPassword(duz::app::kStorePassword);
  t.SetTableName(duz::app::kStoreTable);
  t.Open();
  t.Edit();  // the empty table gets its first record
  t.FieldByName("Product_Name").SetAsString("Quorvel");
  t.FieldByName("Product_Type").SetAsString("Pro");
  t.FieldByName("Version").SetAsString("5.6");
  t.FieldByName("Build").SetAsString("(Build 3)");
  t.FieldByName("Release").SetAsString("12/03/2019");
  t.FieldByName("Copyright").SetAsString("2010-2019");
  t.FieldByName("Company").SetAsString(duz::Utf8ToCp1252("SARL Démo Négoce"));
  t.Post();
  t.Close();
}

// Runs zip in folder; true on success.
bool RunZip(const fs::path& folder, const fs::path& archive) {
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    execlp("zip", "zip", "-q", "-r", "-P", duz::app::kPackagePassword, archive.c_str(), ".",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void WriteInstallation(const fs::path& d) {
  CreateStore(d / duz::app::kStoreFile);
  WriteText(d / "Quorvel.exe", Program("5.6 (Build 3)"), false);
  CreateDatabase(d / "ssn.prm", "dunoq");
  CreateDatabase(d / "Common" / "WrkData.FDB", duz::app::kWorkDatabasePassword);
  CreateDatabase(d / "Ex_Data" / "DBEX_2019.FDB", duz::app::kWorkDatabasePassword);
  CreateDatabase(d / "Ex_Data" / "DBEX_2020.FDB", duz::app::kWorkDatabasePassword);
  WriteText(d / "Ex_Data" / "Important.txt",
            "Ne supprimez pas ce dossier : il contient les exercices de votre société.\r\n");
  WriteText(d / "Rapports" / "Facture.rpt", "Modèle de facture Quorvel Pro 5.6\r\n");
}

void WritePackage(const fs::path& dir) {
  fs::path staging = dir / "package-files";
  fs::remove_all(staging);
  WriteText(staging / "Quorvel.exe", Program("5.7 (Build 1)"), false);
  WriteText(staging / "Rapports" / "Facture.rpt", "Modèle de facture Quorvel Pro 5.7 avec droit de timbre\r\n");
  WriteText(staging / "Rapports" / "Avoir.rpt", "Modèle d'avoir Quorvel Pro 5.7\r\n");
  WriteText(staging / "Nouveautes 5.7.txt",
            "Quorvel Pro 5.7 Build 1 : avoirs, commandes fournisseurs, droit de timbre, régions.\r\n");
  fs::path archive = fs::absolute(dir / duz::app::kPackageFile);
  fs::remove(archive);
  if (!RunZip(staging, archive)) throw std::runtime_error("the zip command failed (is zip installed?)");
  fs::remove_all(staging);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: make-demo-install DIR\n");
    return 2;
  }
  try {
    fs::path dir = argv[1];
    fs::path install = dir / "install";
    fs::create_directories(install);
    WriteInstallation(install);
    WritePackage(dir);
    std::printf("installation: %s\npackage: %s\n", install.string().c_str(),
                (dir / duz::app::kPackageFile).string().c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-demo-install: %s\n", e.what());
    return 1;
  }
}
