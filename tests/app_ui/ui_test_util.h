// Small helpers shared by the window tests.
#pragma once

#include <QApplication>
#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>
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

}  // namespace duz::ui::test
