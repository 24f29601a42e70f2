// The inspection and the quit handler.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "app/update/main_handlers.h"
#include "install_fixture.h"
#include "platform/error.h"

namespace duz::test {
namespace {

using ::testing::ElementsAre;

// The first click opens the store and closes it when done, and the second click must reopen it, so
// two DB.Open calls are logged and the store ends inactive. The four labels come from the
// fixture's record fields Product_Name, Product_Type, Version and Build, and no message box is
// shown.
TEST(Inspection, ShowsTheProductRecordAndClosesTheStore) {
  InstallFixture f;
  app::MainHandlers h(f.view, f.components, f.env);
  h.Btn_VerifClick();
  h.Btn_VerifClick();  // twice in a row: closed at the end, reopened by the next
  EXPECT_EQ(f.view.labels[app::ValueLabel::Name], "Quorvel");
  EXPECT_EQ(f.view.labels[app::ValueLabel::Type], "Pro");
  EXPECT_EQ(f.view.labels[app::ValueLabel::Version], "5.6");
  EXPECT_EQ(f.view.labels[app::ValueLabel::Build], "(Build 3)");
  EXPECT_FALSE(f.components.DB->Active());
  EXPECT_EQ(f.Count("DB.Open"), 2);
  EXPECT_TRUE(f.Messages().empty());
}

TEST(Inspection, NullFieldShowsEmptyText) {
  InstallFixture f;
  // A null Build field gives an empty label rather than leaving the label's starting text
  // "Inconnu..." in place.
  f.factory.db->record["Build"] = FieldValue::Null();
  app::MainHandlers(f.view, f.components, f.env).Btn_VerifClick();
  EXPECT_EQ(f.view.labels[app::ValueLabel::Build], "");
}

TEST(Inspection, FolderWithoutStoreKeepsTheLabels) {
  InstallFixture f;
  // Without scg.fnc the folder holds no store, so the handler warns and stops before any engine
  // call; the labels keep the starting values RecordingView seeds.
  std::filesystem::remove(f.install / "scg.fnc");
  app::MainHandlers(f.view, f.components, f.env).Btn_VerifClick();
  EXPECT_THAT(f.Messages(),
              ElementsAre("Erreur de chemin: Le chemin que vous avez choisis ne contient aucune installation ! "
                          "Veuillez SVP choisir le chemin de l'installation de votre logiciel."));
  EXPECT_EQ(f.dialogs.Prompts()[0].icon, MsgIcon::Warning);
  EXPECT_EQ(f.view.labels[app::ValueLabel::Name], "Inconnue");
  EXPECT_EQ(f.view.labels[app::ValueLabel::Build], "Inconnu...");
  // No engine call at all is logged, not even an open.
  EXPECT_TRUE(f.Calls().empty());
}

// A store left open by a failed operation is closed before it is renamed.
TEST(Inspection, StoreLeftOpenIsClosedFirst) {
  InstallFixture f;
  f.components.DB->Open();
  // The manual Open is wiped from the log, so the first call the handler logs can be compared
  // directly against DB.Close.
  f.factory.log.calls.clear();
  app::MainHandlers(f.view, f.components, f.env).Btn_VerifClick();
  EXPECT_EQ(f.Calls().front(), "DB.Close");
}

TEST(Inspection, StoreErrorPropagatesWithLabelsAlreadyFilled) {
  InstallFixture f;
  // With Version missing, reading the record throws after Name and Type are already set, so Type
  // shows the record's value while Version keeps its starting text.
  f.factory.db->record.erase("Version");
  EXPECT_THROW(app::MainHandlers(f.view, f.components, f.env).Btn_VerifClick(), Exception);
  EXPECT_EQ(f.view.labels[app::ValueLabel::Type], "Pro");
  EXPECT_EQ(f.view.labels[app::ValueLabel::Version], "Inconnue ...");
}

TEST(QuitHandler, AsksOnlyWhileApplyIsEnabled) {
  {
    InstallFixture f;
    // Cancel leaves the window open and makes Btn_ExitClick return false, after exactly one
    // OK/Cancel prompt.
    f.dialogs.AnswerMessage(MsgResult::Cancel);
    EXPECT_FALSE(app::MainHandlers(f.view, f.components, f.env).Btn_ExitClick());
    EXPECT_EQ(f.view.closeCalls, 0);
    ASSERT_EQ(f.dialogs.Prompts().size(), 1u);
    EXPECT_EQ(f.Messages()[0], "Confirmation de Fermeture: Etes vous sur de vouloir Quitter le DuZired ?");
    EXPECT_EQ(f.dialogs.Prompts()[0].buttons, MsgButtons::OKCancel);
  }
  {
    InstallFixture f;
    f.dialogs.AnswerMessage(MsgResult::OK);
    EXPECT_TRUE(app::MainHandlers(f.view, f.components, f.env).Btn_ExitClick());
    EXPECT_EQ(f.view.closeCalls, 1);
  }
  {
    InstallFixture f;
    // While Apply is disabled, the handler closes the window without asking.
    f.view.applyEnabled = false;
    EXPECT_TRUE(app::MainHandlers(f.view, f.components, f.env).Btn_ExitClick());
    EXPECT_EQ(f.view.closeCalls, 1);
    EXPECT_TRUE(f.dialogs.Prompts().empty());
  }
}

TEST(UpdateHandler, AfterASuccessfulRunQuitNoLongerAsks) {
  InstallFixture f;
  app::MainHandlers h(f.view, f.components, f.env);
  // This OK answers the update run's own prompt; the exit that follows must not add another
  // prompt, so the count taken after the run stays the same.
  f.dialogs.AnswerMessage(MsgResult::OK);
  EXPECT_EQ(h.Btn_OKClick(), app::RunOutcome::Completed);
  size_t prompts = f.dialogs.Prompts().size();
  EXPECT_TRUE(h.Btn_ExitClick());
  EXPECT_EQ(f.dialogs.Prompts().size(), prompts);
}

}  // namespace
}  // namespace duz::test
