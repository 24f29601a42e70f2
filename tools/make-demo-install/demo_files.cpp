/*
 * Writes the installation's files that are not databases. These are text files in UTF-8 or
 * Windows-1252, a small executable-like byte string, the encrypted configuration store holding one
 * record, and a password-protected zip package. WritePackage stages its files with WriteText and
 * Program in a temporary folder, zips that folder with the external zip command through RunZip,
 * and then deletes it.
 */
#include "demo_files.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "app/update/install_files.h"
#include "configstore/cove_table.h"
#include "configstore/store_writer.h"
#include "dataset/field.h"
#include "dataset/field_type.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace duz::demo {

void WriteText(const fs::path& path, const std::string& utf8, bool cp1252) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << (cp1252 ? Utf8ToCp1252(utf8) : utf8);
  // This single check after writing catches both a failed open and a failed write.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string Program(const std::string& version) {
  // The two-byte signature, then zero padding up to 64 bytes, then the text lines.
  std::string bytes = "MZ";
  bytes.resize(64, '\0');
  bytes += "This program cannot be run in DOS mode.\r\nQuorvel Pro " + version + "\r\n";
  return bytes;
}

void WriteStore(const fs::path& path) {
  cove::StoreDescription description;
  description.password = app::kStorePassword;
  description.encrypt = true;
  cove::StoreTableDescription config;
  config.name = app::kStoreTable;
  // Appends one field description to the Config table; string fields carry their size, and the
  // date field carries 0.
  auto field = [&](const char* name, uint8_t type, int32_t size) {
    cove::FieldItem f;
    f.name = name;
    f.type = type;
    f.size = size;
    config.fields.push_back(f);
  };
  field("Product_Name", ftString, 30);
  field("Product_Type", ftString, 20);
  field("Version", ftString, 10);
  field("Build", ftString, 20);
  field("Release", ftDate, 0);
  field("Copyright", ftString, 20);
  field("Company", ftString, 60);
  description.tables.push_back(config);
  // The file is created with its table first; the table component below then opens it to add the
  // record.
  cove::CreateStoreFile(path.string(), description);

  cove::TCoveTable t;
  t.SetDatabaseName(path.string());
  t.SetPassword(app::kStorePassword);
  t.SetTableName(app::kStoreTable);
  t.Open();
  t.Edit();  // the empty table gets its first record
  t.FieldByName("Product_Name").SetAsString("Quorvel");
  t.FieldByName("Product_Type").SetAsString("Pro");
  t.FieldByName("Version").SetAsString("5.6");
  t.FieldByName("Build").SetAsString("(Build 3)");
  t.FieldByName("Release").SetAsString("12/03/2019");
  t.FieldByName("Copyright").SetAsString("2010-2019");
  // The company name goes in as Windows-1252 bytes; the other values are plain ASCII.
  t.FieldByName("Company").SetAsString(Utf8ToCp1252("SARL Démo Négoce"));
  t.Post();
  t.Close();
}

namespace {

// Runs zip in folder; true on success.
bool RunZip(const fs::path& folder, const fs::path& archive) {
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // The child archives "." from inside folder, so the entries get relative paths, and archive
    // must therefore be an absolute path. Exit code 127 tells the parent that chdir or exec
    // failed.
    if (chdir(folder.c_str()) != 0) _exit(127);
    execlp("zip", "zip", "-q", "-r", "-P", app::kPackagePassword, archive.c_str(), ".", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  // Success needs a normal exit with status 0; a signal or any nonzero status gives false.
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

void WritePackage(const fs::path& archive) {
  // The path is made absolute because RunZip changes directory before zip reads it.
  const fs::path target = fs::absolute(archive);
  const fs::path staging = target.parent_path() / "package-files";
  // Leftovers of an earlier run are removed, so the package holds only the files written below.
  fs::remove_all(staging);
  WriteText(staging / "Quorvel.exe", Program("5.7 (Build 1)"), false);
  WriteText(staging / "Rapports" / "Facture.rpt", "Modèle de facture Quorvel Pro 5.7 avec droit de timbre\r\n");
  WriteText(staging / "Rapports" / "Avoir.rpt", "Modèle d'avoir Quorvel Pro 5.7\r\n");
  WriteText(staging / "Rapports" / "Commande.rpt", "Modèle de bon de commande fournisseur Quorvel Pro 5.7\r\n");
  WriteText(staging / "Langues" / "Fr.lng", "[Ventes]\r\nTimbre=Droit de timbre\r\nService=Prestations\r\n");
  WriteText(staging / "Langues" / "En.lng", "[Ventes]\r\nTimbre=Stamp duty\r\nService=Services\r\n");
  WriteText(staging / "Nouveautes 5.7.txt",
            "Quorvel Pro 5.7 Build 1 : avoirs, commandes fournisseurs, droit de timbre, régions.\r\n");
  // zip adds to an existing archive, so the old one is deleted first.
  fs::remove(target);
  const bool zipped = RunZip(staging, target);
  // The staging folder is removed whether or not zip succeeded.
  fs::remove_all(staging);
  if (!zipped) throw std::runtime_error("the zip command failed (is zip installed?)");
}

}  // namespace duz::demo
