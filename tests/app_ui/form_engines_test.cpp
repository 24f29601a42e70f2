// The main window with engine components: it creates and owns them, and its
// "&Vérifier" and "&Appliquer" buttons run the inspection and the update on
// them; engine errors reach the default error display.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include "app/ui/folder_combo.h"
#include "app/ui/form_main.h"
#include "engine_doubles.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "ui_test_util.h"

namespace duz::ui {
namespace {

using test::Child;
using test::Cp;

// Members are built in order, so the form comes last, from a factory and folders that already
// exist. The PackagePath lambda captures this, so the struct must stay in place while the form
// lives.
struct EngineWindow {
  duz::test::TempDir install;
  duz::test::TempDir work;
  duz::test::FakeEngineFactory factory;
  duz::test::ScriptedDialogs dialogs;
  TForm_Main form;

  EngineWindow() : form(&factory, Environment()) {
    // The fake database returns this record, which Verify writes into the four value labels.
    factory.db->record = {{"Product_Name", std::string("Quorvel")},
                          {"Product_Type", std::string("Pro")},
                          {"Version", std::string("5.6")},
                          {"Build", std::string("(Build 3)")}};
    // Points the folder picker at the empty install folder. Tests add files there with Touch.
    Child<TFolderComboBox>(&form, "Combo_Path")->SetPath(QString::fromStdString(install.str()));
    form.show();
  }
  app::UpdateEnvironment Environment() {
    app::UpdateEnvironment env;
    env.PackagePath = [this] { return work / "swfnbfp.fip"; };  // not written: missing
    // Every process name reports as not running.
    env.IsProcessRunning = [](const std::string&) { return false; };
    return env;
  }
  void Touch(const std::string& name) { std::ofstream(install / name) << "x"; }
  void Click(const char* button) { QTest::mouseClick(Child<QPushButton>(&form, button), Qt::LeftButton); }
  QString Label(const char* name) { return Child<QLabel>(&form, name)->text(); }
};

TEST(FormMainEngines, OwnsEveryComponent) {
  EngineWindow w;
  app::MainComponents* c = w.form.Components();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->DB.get(), w.factory.db);
  EXPECT_EQ(c->Archiver.get(), w.factory.zip);
  // Building the form asks the factory for two databases, four tables and four queries.
  EXPECT_EQ(w.factory.databases.size(), 2u);
  EXPECT_EQ(w.factory.tables.size(), 4u);
  EXPECT_EQ(w.factory.queries.size(), 4u);
}

TEST(FormMainEngines, VerifyShowsTheInstalledProduct) {
  EngineWindow w;
  // Without this file the folder counts as having no installation, as the next test shows.
  w.Touch("scg.fnc");
  w.Click("Btn_Verif");
  EXPECT_EQ(w.Label("Label_Name"), "Quorvel");
  EXPECT_EQ(w.Label("Label_Type"), "Pro");
  EXPECT_EQ(w.Label("Label_Ver"), "5.6");
  EXPECT_EQ(w.Label("Label_Build"), "(Build 3)");
  EXPECT_TRUE(w.dialogs.Prompts().empty());
  // The inspection leaves the fake database inactive, and shows no prompt.
  EXPECT_FALSE(w.factory.db->Active());
}

TEST(FormMainEngines, VerifyOnAFolderWithoutInstallation) {
  EngineWindow w;
  w.Click("Btn_Verif");
  ASSERT_EQ(w.dialogs.Prompts().size(), 1u);
  EXPECT_EQ(w.dialogs.Prompts()[0].caption, "Erreur de chemin");
  EXPECT_EQ(w.dialogs.Prompts()[0].icon, MsgIcon::Warning);
  EXPECT_EQ(w.Label("Label_Name"), "Inconnue");
  EXPECT_EQ(w.Label("Label_Build"), "Inconnu...");
}

TEST(FormMainEngines, EngineErrorIsShownAndTheWindowStays) {
  EngineWindow w;
  w.Touch("scg.fnc");
  // The fake fails the call named by failOn with the message "scripted failure of" followed by
  // that name.
  w.factory.log.failOn = "DB.Open";
  w.Click("Btn_Verif");
  ASSERT_EQ(w.dialogs.Prompts().size(), 1u);
  EXPECT_EQ(w.dialogs.Prompts()[0].text, "scripted failure of DB.Open");
  EXPECT_EQ(w.dialogs.Prompts()[0].icon, MsgIcon::Error);
  EXPECT_TRUE(w.form.isVisible());
  w.factory.log.failOn.clear();
  w.Click("Btn_Verif");
  // Clearing failOn shows that a failed inspection leaves nothing behind that blocks the next one.
  EXPECT_EQ(w.Label("Label_Name"), "Quorvel") << "the next inspection works";
}

TEST(FormMainEngines, ApplyWithoutPackageClosesTheWindow) {
  EngineWindow w;
  // The package path points at a file that is never written, so Apply reports it missing.
  w.Click("Btn_OK");
  ASSERT_EQ(w.dialogs.Prompts().size(), 1u);
  EXPECT_EQ(w.dialogs.Prompts()[0].caption, "Erreur Fatale, manque de fichier");
  EXPECT_EQ(w.dialogs.Prompts()[0].icon, MsgIcon::Error);
  EXPECT_FALSE(w.form.isVisible()) << "the run closes the main window, even from inside its handler";
}

TEST(FormMainEngines, ApplyStopsWhenNotConfirmed) {
  EngineWindow w;
  // Writes a package file so Apply gets as far as the confirmation question.
  std::ofstream(w.work / "swfnbfp.fip") << "PK";
  w.dialogs.AnswerMessage(MsgResult::Cancel);
  w.Click("Btn_OK");
  ASSERT_EQ(w.dialogs.Prompts().size(), 1u);
  EXPECT_EQ(w.dialogs.Prompts()[0].text, Cp("Etes vous sur de vouloir Appliquer la mise à jour ?"));
  EXPECT_TRUE(w.form.isVisible());
  // Answering Cancel stops before any update, leaving the window open and Apply enabled.
  EXPECT_TRUE(w.form.ApplyEnabled());
}

}  // namespace
}  // namespace duz::ui
