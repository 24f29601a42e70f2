// The last line of the default error display: an exception thrown by any
// event handler is shown and the event loop goes on.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <stdexcept>

#include "platform/error.h"
#include "support/scripted_dialogs.h"

namespace duz::ui {
namespace {

class Thrower : public QObject {
 public:
  int handled = 0;
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) {
      ++handled;
      if (handled == 1) throw Exception("Table 'Config' not found - Native error: 00107");
      throw std::logic_error("second");
    }
    return QObject::event(e);
  }
};

TEST(DuzApplication, ExceptionsFromEventHandlersAreShown) {
  duz::test::ScriptedDialogs dialogs;
  Thrower thrower;
  QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
  QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
  QTest::qWait(20);
  EXPECT_EQ(thrower.handled, 2);
  ASSERT_EQ(dialogs.Prompts().size(), 2u);
  EXPECT_EQ(dialogs.Prompts()[0].text, "Table 'Config' not found - Native error: 00107");
  EXPECT_EQ(dialogs.Prompts()[0].caption, "DuZired");
  EXPECT_EQ(dialogs.Prompts()[0].icon, MsgIcon::Error);
  EXPECT_EQ(dialogs.Prompts()[1].text, "second");
}

}  // namespace
}  // namespace duz::ui
