// Update runs on demo installations that do not end well: an engine error,
// a database another process holds open, a run killed with SIGKILL. Each
// leaves the installation as it was before the run, byte for byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "database_holder.h"
#include "demo_install.h"
#include "update_checks.h"

extern char** environ;

namespace fs = std::filesystem;

namespace duz::test {
namespace {

using ::testing::HasSubstr;

constexpr const char* kRestored =
    "[Installation restaurée] La mise à jour n'a pas pu aboutir. L'installation a été restaurée telle qu'elle "
    "était avant la mise à jour.";
constexpr const char* kRestoredAtStart =
    "[Installation restaurée] Une mise à jour précédente a été interrompue avant sa fin. L'installation a été "
    "restaurée telle qu'elle était avant cette mise à jour : ";

// Every file and folder below root, with the bytes of the files.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    out[fs::relative(e.path(), root).string() + (e.is_directory() ? "/" : "")] =
        e.is_directory() ? "" : ReadWholeFile(e.path().string());
  return out;
}

bool NoPointerLeft(const DemoInstall& d) {
  const fs::path pending = d.State() / "DuZired" / "pending";
  return !fs::exists(pending) || fs::is_empty(pending);
}

// A configuration store like the installation's whose record lacks the
// field "Copyright": the stamping, the run's last step, fails.
void StoreWithoutCopyright(const DemoInstall& d) {
  const fs::path spec = d.Root().parent_path() / "store.json";
  std::ofstream(spec) << R"js({"options":{"encrypt":true},"password":"qerix","tables":[{"name":"Config","fields":[
    {"name":"Product_Name","type":"ftString","size":30},{"name":"Product_Type","type":"ftString","size":20},
    {"name":"Version","type":"ftString","size":10},{"name":"Build","type":"ftString","size":20},
    {"name":"Release","type":"ftDate"}],
    "records":[{"Product_Name":"Quorvel","Product_Type":"Pro","Version":"5.6","Build":"(Build 3)"}]}]})js";
  fs::remove(d.Install() / "scg.fnc");
  d.Tool("covetool", {"create", d.In("scg.fnc"), "--spec", spec.string()});
}

// The error comes after some files changed: year databases migrated, or
// everything but the store's stamp done; all of it goes back.
TEST(DemoUndo, AnEngineErrorPutsTheInstallationBack) {
  struct Case {
    const char* Name;
    std::function<void(const DemoInstall&)> Break;
    const char* ReachedBefore;  // progress the run reached before the error
    const char* Error;
  };
  const Case cases[] = {
      {"shared work database script fails",
       [](const DemoInstall& d) {
         d.Tool("orqtool", {"sql", d.In("Common/WrkData.FDB"), "--password", kWorkPassword, "-c",
                            "ALTER TABLE Produit ADD (SU Float)"});
       },
       "Progression : 35 %", "Native error"},
      {"settings database script fails",
       [](const DemoInstall& d) {
         d.Tool("orqtool", {"sql", d.In("ssn.prm"), "--password", kSettingsPassword, "-c", "DROP TABLE Grids"});
       },
       "Progression : 59 %", "Native error"},
      {"store stamping fails", StoreWithoutCopyright, "Progression : 97 %", "Copyright"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    DemoInstall d(5, 21);
    c.Break(d);
    const auto before = Tree(d.Root());
    const ToolResult run = d.Batch();
    EXPECT_EQ(run.exit, 1) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr(c.ReachedBefore));
    EXPECT_THAT(run.err, HasSubstr(kRestored));
    EXPECT_THAT(run.err, HasSubstr("duzired-batch: error: "));
    EXPECT_THAT(run.err, HasSubstr(c.Error));
    EXPECT_TRUE(Tree(d.Root()) == before) << "the installation differs from before the run";
    EXPECT_TRUE(NoPointerLeft(d));
  }
}

// Another process holds a database open in multi-user mode: the engine
// refuses to open it for the run alone, and its message ends the run before
// any file changed. Once the other process is gone, the update goes through.
TEST(DemoUndo, ADatabaseAnotherProcessHoldsStopsTheRunUnchanged) {
  struct Case {
    const char* File;
    const char* Password;
    const char* Table;
  };
  const Case cases[] = {{"Common/WrkData.FDB", kWorkPassword, "Ventes"},
                        {"Ex_Data/DBEX_2020.FDB", kWorkPassword, "Achats"},
                        {"ssn.prm", kSettingsPassword, "Params"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    DemoInstall d(5, 31);
    auto holder = std::make_unique<DatabaseHolder>();
    ASSERT_EQ(holder->Call(std::string("open ") + d.In(c.File) + " " + c.Password + " " + c.Table), "ok");
    const auto before = Tree(d.Root());
    const ToolResult run = d.Batch();
    EXPECT_EQ(run.exit, 1) << run.out << run.err;
    EXPECT_THAT(run.err, HasSubstr("duzired-batch: error: Cannot open file:"));
    EXPECT_THAT(run.err, HasSubstr(" - Native error: "));
    EXPECT_THAT(run.err, HasSubstr(kRestored));
    EXPECT_TRUE(Tree(d.Root()) == before) << "the installation differs from before the run";
    EXPECT_EQ(holder->Wait(), 0);
    if (&c == &cases[0]) {
      const ToolResult again = d.Batch();
      EXPECT_EQ(again.exit, 0) << again.out << again.err;
      ExpectStoreStamped(d);
    }
  }
}

// duzired-batch started in the demo's package folder, its output in a file.
class BatchChild {
 public:
  BatchChild(const DemoInstall& d, const fs::path& out) : out_(out) {
    std::string exe = std::string(DUZ_BIN_DIR) + "/duzired-batch", folder = d.Install().string();
    char* argv[] = {exe.data(), folder.data(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    const std::string cwd = fs::current_path();
    fs::current_path(d.Root());
    if (posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv, environ) != 0) pid_ = -1;
    fs::current_path(cwd);
    posix_spawn_file_actions_destroy(&fa);
  }
  ~BatchChild() { Kill(); }

  // Waits until the output shows text; false when the child ended or a
  // minute went by first.
  bool AwaitOutput(const std::string& text) {
    for (int i = 0; i < 6000 && pid_ > 0; ++i) {
      if (ReadWholeFile(out_.string()).find(text) != std::string::npos) return true;
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  fs::path out_;
  pid_t pid_ = -1;
};

// Killed in the middle, the run leaves its copies; the next start puts them
// back and says so (with --restore-only, or before a new run that then
// completes).
TEST(DemoUndo, AKilledRunIsUndoneAtTheNextStart) {
  DemoInstall d(10, 41);
  const auto before = Tree(d.Root());
  const fs::path out = d.Root().parent_path() / "killed.txt";
  {
    BatchChild run(d, out);
    ASSERT_TRUE(run.AwaitOutput("Progression : 35 %")) << ReadWholeFile(out.string());
    run.Kill();
  }
  EXPECT_TRUE(fs::exists(d.Install() / "DuZired.restore" / "manifest"));
  const ToolResult restore = d.BatchArgs({"--restore-only"});
  EXPECT_EQ(restore.exit, 0) << restore.out << restore.err;
  EXPECT_THAT(restore.out, HasSubstr(kRestoredAtStart + d.Install().string()));
  EXPECT_THAT(restore.out, ::testing::Not(HasSubstr("Confirmation")));
  EXPECT_TRUE(Tree(d.Root()) == before) << "the installation differs from before the run";
  EXPECT_TRUE(NoPointerLeft(d));

  {
    BatchChild run(d, out);
    ASSERT_TRUE(run.AwaitOutput("documents : 50 %")) << ReadWholeFile(out.string());
    run.Kill();
  }
  const ToolResult again = d.Batch();
  EXPECT_EQ(again.exit, 0) << again.out << again.err;
  EXPECT_THAT(again.out, HasSubstr(kRestoredAtStart));
  EXPECT_LT(again.out.find(kRestoredAtStart), again.out.find("[Confirmation de Mise à jour]"));
  ExpectStoreStamped(d);
  EXPECT_FALSE(fs::exists(d.Install() / "DuZired.restore"));
  EXPECT_TRUE(NoPointerLeft(d));
}

}  // namespace
}  // namespace duz::test
