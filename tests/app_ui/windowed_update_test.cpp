// The program's window on a demo installation written by make-demo-install,
// with the real engines: the folder chosen, "&Vérifier" then "&Appliquer"
// clicked; the circle moves through both totals loops while the window keeps
// processing its messages.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <stdlib.h>
#include <set>

#include "app/engine/engine_factory.h"
#include "app/ui/circular_progress.h"
#include "app/ui/folder_combo.h"
#include "app/ui/form_main.h"
#include "app/ui/gradient_progress_bar.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"
#include "ui_test_util.h"

namespace duz::ui {
namespace {

namespace fs = std::filesystem;
using test::Child;
using test::Cp;

TEST(WindowedUpdate, VerifyThenApplyOnADemoInstallation) {
  duz::test::TempDir dir;
  const fs::path demo = dir.path() / "demo";
  const duz::test::ToolResult made =
      duz::test::RunTool(DUZ_BIN_DIR, "make-demo-install", dir, {demo.string(), "--docs", "30", "--seed", "4"});
  ASSERT_EQ(made.exit, 0) << made.err;
  const std::string before = duz::test::ReadWholeFile((demo / "install" / "Quorvel.exe").string());
  // The run leaves a pointer to its copies in the user's state folder.
  setenv("XDG_STATE_HOME", (dir.path() / "state").c_str(), 1);

  duz::test::ScriptedDialogs dialogs;
  app::EngineFactory factory;
  app::UpdateEnvironment env;
  env.PackagePath = [&] { return (demo / "swfnbfp.fip").string(); };
  env.IsProcessRunning = [](const std::string&) { return false; };
  TForm_Main form(&factory, env);
  Child<TFolderComboBox>(&form, "Combo_Path")->SetPath(QString::fromStdString((demo / "install").string()));
  form.show();
  auto click = [&](const char* button) { QTest::mouseClick(Child<QPushButton>(&form, button), Qt::LeftButton); };
  auto label = [&](const char* name) { return Child<QLabel>(&form, name)->text(); };

  click("Btn_Verif");
  EXPECT_EQ(label("Label_Name"), "Quorvel");
  EXPECT_EQ(label("Label_Type"), "Pro");
  EXPECT_EQ(label("Label_Ver"), "5.6");
  EXPECT_EQ(label("Label_Build"), "(Build 3)");

  // What the circle shows while the run pumps messages.
  auto* circle = Child<TCircularProgress>(&form, "PC");
  std::set<int> positions;
  QTimer sampler;
  QObject::connect(&sampler, &QTimer::timeout, [&] {
    if (circle->isVisible()) positions.insert(circle->Position());
  });
  sampler.start(0);
  dialogs.AnswerMessage(MsgResult::OK);  // the confirmation
  dialogs.AnswerMessage(MsgResult::OK);  // the success message
  click("Btn_OK");
  sampler.stop();

  // The message boxes; the engine's progress window may come up too while a
  // database is rebuilt, depending on how long that takes.
  std::vector<duz::test::Prompt> messages;
  for (const auto& p : dialogs.Prompts())
    if (p.kind == "message") messages.push_back(p);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].caption, Cp("Mise à jour terminée"));
  EXPECT_EQ(messages[1].text, Cp("Votre copie de logiciel a été mis à jour avec succès"));
  EXPECT_EQ(label("Label_Ver"), "5.7");
  EXPECT_EQ(label("Label_Build"), "(Build 1)");
  EXPECT_FALSE(Child<QPushButton>(&form, "Btn_OK")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(&form, "Btn_Verif")->isEnabled());
  EXPECT_EQ(Child<TGradientProgressBar>(&form, "PBar")->Percent(), 100);
  EXPECT_FALSE(circle->isVisible());
  EXPECT_GT(positions.size(), 5u) << "the circle moved through the documents";
  EXPECT_TRUE(positions.count(100));
  EXPECT_EQ(duz::test::ReadWholeFile((demo / "install" / "Quorvel.bak.EXE").string()), before);
}

}  // namespace
}  // namespace duz::ui
