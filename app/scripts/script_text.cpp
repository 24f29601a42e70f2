/*
 * Puts a CR before each LF, then converts UTF-8 to Windows-1252; the reserve allows for about one
 * line per 16 bytes.
 */
#include "app/scripts/script_text.h"

#include "platform/text.h"

namespace duz::app::scripts {

std::string StoredScriptText(std::string_view utf8Lines) {
  std::string crlf;
  crlf.reserve(utf8Lines.size() + utf8Lines.size() / 16);
  for (char c : utf8Lines) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return Utf8ToCp1252(crlf);
}

}  // namespace duz::app::scripts
