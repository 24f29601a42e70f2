// The copies of an update run put back after a failure or at the next start,
// on real files: whatever point a restore was stopped at, doing it again
// gives the installation as it was; a file another handle holds is left for
// later; a run that is still working is left alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "app/update/restore_point.h"
#include "install_fixture.h"
#include "platform/file.h"
#include "platform/text.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace duz::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

void SetReadOnly(const fs::path& p, bool readOnly) {
  fs::permissions(p, fs::perms::owner_write, readOnly ? fs::perm_options::remove : fs::perm_options::add);
}

struct Installation {
  TempDir dir;
  TempDir state;

  Installation() {
    setenv("XDG_STATE_HOME", state.str().c_str(), 1);
    WriteFile(dir / "scg.fnc", "store 5.6");
    WriteFile(dir / "Quorvel.EXE", "program 5.6");
    WriteFile(dir / "Common/WrkData.FDB", "work 3.6");
    WriteFile(dir / "Common/WrkData.FDB-journal-old", "journal of a process that died before the run");
    WriteFile(dir / "ssn.prm", "settings 3.6");
    SetReadOnly(dir / "ssn.prm", true);
    WriteFile(dir / "Ex_Data/DBEX_2019.FDB", "year 2019");
  }

  app::RestorePlan Plan(const app::RestorePoint& point) const {
    app::RestorePlan plan;
    plan.Changed = {"scg.fnc", "Quorvel.exe"};
    for (const char* db : {"Common\\WrkData.FDB", "ssn.prm", "Ex_Data\\DBEX_2019.FDB"}) {
      plan.Changed.push_back(db);
      plan.Databases.push_back(db);
      for (const std::string& f : point.FilesBeside(db)) plan.Changed.push_back(f);
    }
    plan.Created = {"Quorvel.bak.EXE", "Rapports\\Nouveau.rpt"};
    plan.CreatedFolders = {"Rapports"};
    return plan;
  }

  // What a run does before it is stopped: databases rewritten (the engine
  // replays the dead journal, leaves its own and a rebuild file), the
  // executable renamed and a new one extracted, a folder and a file added.
  void ChangeLikeARun() const {
    WriteFile(dir / "scg.fnc", "store 5.7");
    fs::rename(dir.path() / "Quorvel.EXE", dir.path() / "Quorvel.bak.EXE");
    WriteFile(dir / "Quorvel.exe", "program 5.7");
    fs::remove(dir.path() / "Common/WrkData.FDB-journal-old");
    WriteFile(dir / "Common/WrkData.FDB", "work 3.8");
    WriteFile(dir / "Common/WrkData.FDB-journal-3f2a", "journal of the run");
    WriteFile(dir / "Common/WrkData.FDB.tmp", "half a rebuild");
    SetReadOnly(dir / "ssn.prm", false);
    WriteFile(dir / "ssn.prm", "settings 3.7");
    WriteFile(dir / "Ex_Data/DBEX_2019.FDB", "year 2019 migrated");
    WriteFile(dir / "Rapports/Nouveau.rpt", "new report");
  }

  fs::path Copies() const { return dir.path() / app::kRestoreFolder; }
  fs::path Pointers() const { return state.path() / "DuZired" / "pending"; }
  // The manifest's entries of one kind ("C copy relative", ...).
  std::vector<std::string> Manifest(char kind) const {
    std::vector<std::string> out;
    std::istringstream in(ReadFile(Copies() / "manifest"));
    for (std::string line; std::getline(in, line);)
      if (line.size() > 2 && line[0] == kind && line[1] == ' ') out.push_back(line.substr(2));
    return out;
  }
};

// A restore stopped at any of its steps, then done again at the next start.
TEST(RestorePoint, ARestoreStoppedAnywhereEndsWithTheInstallationAsItWas) {
  struct Case {
    const char* name;
    // What the stopped restore had done (nothing: the run itself was killed).
    std::function<void(const Installation&)> doneAlready;
  };
  auto putBack = [](const Installation& in, size_t count) {
    const auto copies = in.Manifest('C');
    for (size_t i = 0; i < count && i < copies.size(); ++i) {
      const std::string name = copies[i].substr(0, copies[i].find(' '));
      // As the restore does it, the case of the name not yet taken back.
      ASSERT_TRUE(os::ReplaceFile((in.Copies() / name).string(), in.dir.str() + "\\" + copies[i].substr(copies[i].find(' ') + 1)));
    }
  };
  const Case cases[] = {
      {"killed run", [](const Installation&) {}},
      {"one copy back", [&](const Installation& in) { putBack(in, 1); }},
      {"every copy back", [&](const Installation& in) { putBack(in, 99); }},
      {"copies back, files of the run removed",
       [&](const Installation& in) {
         putBack(in, 99);
         fs::remove(in.dir.path() / "Rapports/Nouveau.rpt");
         fs::remove(in.dir.path() / "Quorvel.bak.EXE");
         fs::remove(in.dir.path() / "Common/WrkData.FDB.tmp");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation in;
    const auto before = FolderTree(in.dir.path());
    {
      app::RestorePoint point(in.dir.str());
      point.Keep(in.Plan(point));
      in.ChangeLikeARun();
      c.doneAlready(in);
    }  // the process ends here: its lock goes with it
    ASSERT_TRUE(fs::exists(in.Copies() / "manifest"));
    ASSERT_EQ(std::distance(fs::directory_iterator(in.Pointers()), {}), 1);

    ScriptedDialogs dialogs;
    dialogs.AnswerMessage(MsgResult::OK);
    app::RestoreInterruptedRuns("");  // found through the pointer alone
    EXPECT_TRUE(FolderTree(in.dir.path()) == before) << "the installation differs from before the run";
    ASSERT_EQ(dialogs.Prompts().size(), 1u);
    EXPECT_EQ(Cp1252ToUtf8(dialogs.Prompts()[0].caption), "Installation restaurée");
    EXPECT_THAT(Cp1252ToUtf8(dialogs.Prompts()[0].text),
                HasSubstr("L'installation a été restaurée telle qu'elle était avant cette mise à jour : " + in.dir.str()));
    EXPECT_TRUE(fs::is_empty(in.Pointers()));
  }
}

// Copies a killed run made without writing its manifest are removed without
// touching the installation: nothing had changed yet.
TEST(RestorePoint, CopiesWithoutManifestAreRemovedSilently) {
  Installation in;
  {
    app::RestorePoint point(in.dir.str());
    point.Keep(in.Plan(point));
  }
  fs::remove(in.Copies() / "manifest");
  WriteFile(in.dir / "scg.fnc", "store as the user left it");
  const auto before = FolderTree(in.dir.path());
  ScriptedDialogs dialogs;
  app::RestoreInterruptedRuns(in.dir.str());
  EXPECT_TRUE(dialogs.Prompts().empty());
  EXPECT_FALSE(fs::exists(in.Copies()));
  auto expected = before;
  for (auto it = expected.begin(); it != expected.end();)
    it = it->first.rfind(app::kRestoreFolder, 0) == 0 ? expected.erase(it) : std::next(it);
  EXPECT_TRUE(FolderTree(in.dir.path()) == expected);
}

// A file another handle has open cannot be put back: the others are, the
// manifest stays; a start while the run still owns its copies leaves them
// alone; the start after it finishes the restore.
TEST(RestorePoint, AFileHeldOpenIsPutBackAtTheNextStart) {
  Installation in;
  const auto before = FolderTree(in.dir.path());
  auto point = std::make_unique<app::RestorePoint>(in.dir.str());
  point->Keep(in.Plan(*point));
  in.ChangeLikeARun();
  auto holder = std::make_unique<os::File>(os::File::Open(in.dir / "Common/WrkData.FDB", os::FileAccess::ReadWrite,
                                                          os::FileShare::DenyNone, os::FileCreate::OpenExisting));
  EXPECT_THAT(point->Restore(), ElementsAre("Common\\WrkData.FDB"));
  EXPECT_EQ(ReadFile(in.dir / "scg.fnc"), "store 5.6");
  EXPECT_EQ(ReadFile(in.dir / "Common/WrkData.FDB"), "work 3.8");
  EXPECT_FALSE(fs::exists(in.dir / "Rapports"));
  holder.reset();

  ScriptedDialogs dialogs;
  app::RestoreInterruptedRuns(in.dir.str());
  EXPECT_TRUE(dialogs.Prompts().empty()) << "a run that still works was disturbed";
  EXPECT_EQ(ReadFile(in.dir / "Common/WrkData.FDB"), "work 3.8");

  point.reset();
  dialogs.AnswerMessage(MsgResult::OK);
  app::RestoreInterruptedRuns(in.dir.str());
  EXPECT_EQ(dialogs.Prompts().size(), 1u);
  EXPECT_TRUE(FolderTree(in.dir.path()) == before);
}

}  // namespace
}  // namespace duz::test
