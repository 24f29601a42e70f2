/*
 * Converts UTF-8 test literals into the Windows-1252 bytes the engines use.
 */
#include "ui_test_util.h"

#include "platform/text.h"

namespace duz::ui::test {

std::string Cp(const char* utf8) { return Utf8ToCp1252(utf8); }

}  // namespace duz::ui::test
