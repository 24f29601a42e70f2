// The running-application test: the comparison rule, and a real child
// process whose executable bears the name looked for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "app/update/running_app.h"
#include "platform/system.h"
#include "support/temp_dir.h"

namespace duz::app {
namespace {

TEST(ProcessNameMatches, ComparesTheFileNameOrTheWholeNameInCapitals) {
  struct Case {
    const char* reported;
    bool matches;
  } cases[] = {
      {"Quorvel.exe", true},
      {"QUORVEL.EXE", true},
      {"quorvel.exe", true},
      {"C:\\Program Files\\Quorvel\\Quorvel.exe", true},
      {"C:Quorvel.exe", true},
      {"/opt/quorvel/Quorvel.exe", true},
      {"XQuorvel.exe", false},
      {"Quorvel.exe2", false},
      {"Quorvel.exe.bak", false},
      {"Quorvel", false},
      {" Quorvel.exe", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ProcessNameMatches(c.reported, "Quorvel.exe"), c.matches) << c.reported;
  // Only a-z change case: an accented letter must match exactly.
  EXPECT_FALSE(ProcessNameMatches("\xC9T\xC9.EXE", "\xE9t\xE9.exe"));
}

// Starts a copy of sleep named name in a fresh folder; killed and reaped on
// destruction.
class NamedChild {
 public:
  explicit NamedChild(const std::string& name) {
    std::filesystem::path exe = dir_.path() / name;
    std::filesystem::copy_file("/bin/sleep", exe);
    std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
    pid_ = fork();
    if (pid_ == 0) {
      execl(exe.c_str(), name.c_str(), "30", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Wait until the process list shows the new program, not the fork.
    for (int i = 0; i < 200 && !Visible(name); ++i) usleep(10000);
  }
  ~NamedChild() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

 private:
  bool Visible(const std::string& name) const {
    for (const os::ProcessEntry& p : os::ListProcesses())
      if (p.Pid == pid_)
        for (const std::string& n : p.Names)
          if (n.find(name) != std::string::npos) return true;
    return false;
  }
  duz::test::TempDir dir_;
  pid_t pid_ = -1;
};

TEST(IsProcessRunning, SeesAChildProcessByItsExecutableName) {
  const std::string name = "Quorvel" + std::to_string(getpid()) + ".exe";
  EXPECT_FALSE(IsProcessRunning(name));
  {
    NamedChild child(name);
    EXPECT_TRUE(IsProcessRunning(name));
    std::string upper = name;
    for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(IsProcessRunning(upper));
    EXPECT_FALSE(IsProcessRunning(name.substr(1)));  // a prefix cut off is no match
  }
  EXPECT_FALSE(IsProcessRunning(name));
}

}  // namespace
}  // namespace duz::app
