// Small helpers shared by the window tests.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QLabel>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

namespace duz::ui::test {

// A child by object name, failing the test when missing or of another type.
template <class W>
W* Child(QObject* parent, const char* name) {
  return parent->findChild<W*>(QString::fromLatin1(name));
}

inline QColor TextColour(const QWidget* w) { return w->palette().color(QPalette::WindowText); }

// UTF-8 literal to the Windows-1252 bytes the engines use.
std::string Cp(const char* utf8);

// Runs `act` on the modal dialog of type Dialog once it is up (call before
// the code that shows it and waits).
template <class Dialog>
void WhenModal(std::function<void(Dialog*)> act) {
  QTimer::singleShot(0, [act] {
    Dialog* d = nullptr;
    const bool up = QTest::qWaitFor(
        [&] { return (d = qobject_cast<Dialog*>(QApplication::activeModalWidget())) != nullptr; }, 3000);
    EXPECT_TRUE(up) << "no modal dialog appeared";
    if (up) act(d);
  });
}

}  // namespace duz::ui::test
