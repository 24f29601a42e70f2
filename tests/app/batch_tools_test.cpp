// make-demo-install and duzired-batch run as child processes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "install_fixture.h"

namespace duz::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct Result {
  int code;
  std::string output;  // stdout and stderr
};

// Runs a tool from the build's binary folder through the shell, so the arguments are shell text
// and the caller must quote paths; stderr is merged into the captured output.
Result RunTool(const std::string& args) {
  std::string cmd = std::string(DUZ_BIN_DIR) + "/" + args + " 2>&1";
  Result r{-1, ""};
  FILE* p = popen(cmd.c_str(), "r");
  // If popen fails, the result is code -1 with no output.
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int status = pclose(p);
  // A child that did not exit normally yields -1, so a crash can never match an expected exit
  // code.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Each case is a usage error: no arguments, an extra positional argument, and --package without a
// value.
TEST(BatchTools, UsageErrorsExitWithTwo) {
  EXPECT_EQ(RunTool("duzired-batch").code, 2);
  EXPECT_EQ(RunTool("duzired-batch a b").code, 2);
  EXPECT_EQ(RunTool("duzired-batch a --package").code, 2);
  EXPECT_EQ(RunTool("make-demo-install").code, 2);
}

TEST(BatchTools, DemoInstallationHasTheFilesTheUpdateChecks) {
  TempDir dir;
  Result made = RunTool("make-demo-install '" + dir.str() + "'");
  ASSERT_EQ(made.code, 0) << made.output;
  // These paths are relative to the install folder that the tool creates inside the given
  // directory.
  for (const char* f : {"scg.fnc", "Quorvel.exe", "ssn.prm", "Common/WrkData.FDB", "Ex_Data/Important.txt",
                        "Ex_Data/DBEX_2019.FDB"})
    EXPECT_TRUE(std::filesystem::exists(dir / (std::string("install/") + f))) << f;
  EXPECT_TRUE(std::filesystem::exists(dir / "swfnbfp.fip"));
  // Another tool from the same build checks that the package lists the program as an entry.
  Result list = RunTool("ziptool list '" + (dir / "swfnbfp.fip") + "'");
  EXPECT_THAT(list.output, HasSubstr("Quorvel.exe"));
}

TEST(BatchTools, StopsAreReportedWithExitOne) {
  TempDir dir;
  // The package exists, so only the missing installation stops the first run. The second run has
  // the folder but names a package that does not exist.
  WriteFile(dir / "swfnbfp.fip", "x");
  Result noInstall = RunTool("duzired-batch '" + (dir / "nothing") + "' --package '" + (dir / "swfnbfp.fip") + "'");
  EXPECT_EQ(noInstall.code, 1);
  EXPECT_THAT(noInstall.output, HasSubstr("[Confirmation de Mise à jour]"));
  EXPECT_THAT(noInstall.output, HasSubstr("[Erreur, application introuvable] Attention, le chemin"));

  Result noPackage = RunTool("duzired-batch '" + dir.str() + "' --package '" + (dir / "none.fip") + "'");
  EXPECT_EQ(noPackage.code, 1);
  EXPECT_THAT(noPackage.output, HasSubstr("[Erreur Fatale, manque de fichier]"));
  // A missing package stops the run before the confirmation text is printed, unlike a missing
  // installation.
  EXPECT_THAT(noPackage.output, Not(HasSubstr("Confirmation")));
}

// An engine error ends the run where it is, with the error's own message
// and exit 1: here the first year database is not a database file.
TEST(BatchTools, AnEngineErrorEndsTheRunWithItsMessage) {
  TempDir dir;
  Result made = RunTool("make-demo-install '" + dir.str() + "' --docs 3");
  ASSERT_EQ(made.code, 0) << made.output;
  // Overwriting the first year database makes the engine fail on it after the run has started.
  WriteFile(dir / "install/Ex_Data/DBEX_2019.FDB", "not a database");
  // The state folder is redirected into the temporary directory, and the child process inherits it
  // through the environment.
  setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
  Result run = RunTool("duzired-batch '" + (dir / "install") + "' --package '" + (dir / "swfnbfp.fip") + "'");
  EXPECT_EQ(run.code, 1);
  EXPECT_THAT(run.output, HasSubstr("Progression : 10 %"));
  EXPECT_THAT(run.output, HasSubstr("[Installation restaurée] La mise à jour n'a pas pu aboutir."));
  EXPECT_THAT(run.output, HasSubstr("duzired-batch: error: "));
  // Progress reached 10 % but not 27 %, so the run stopped between those two steps.
  EXPECT_THAT(run.output, Not(HasSubstr("Progression : 27 %")));
  EXPECT_EQ(ReadFile(dir / "install/Ex_Data/DBEX_2019.FDB"), "not a database");
  // The damaged file is back as it was, and no restore folder is left behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "install/DuZired.restore"));
}

}  // namespace
}  // namespace duz::test
