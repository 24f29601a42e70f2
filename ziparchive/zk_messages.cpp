/*
 * Turns the archive component's numeric error codes into message texts and exceptions, and names
 * ZIP compression method numbers. MakeZKException looks up the code's template with ZKMessageText,
 * puts arg in place of its "%s", prefixes the component name, and passes the text to
 * FormatNativeError.
 */
#include "ziparchive/zk_messages.h"

#include <cstring>

#include "platform/error.h"

namespace duz {

// Codes 9 and 10, and codes 44 and 45, share one text each; any unlisted code gives nullptr.
const char* ZKMessageText(int code) {
  switch (code) {
    case 8: return "Invalid size or check sum of file or unsupported compression format";
    case 9:
    case 10: return "File name is blank. Specify appropriate file name";
    case 12: return "File \"%s\" not found";
    case 13: return "Archive is not open";
    case 16: return "Index out of bounds";
    case 19: return "Cannot create file \"%s\"";
    case 20: return "Cannot create directory \"%s\"";
    case 26: return "Cannot proceed when update is not ended. Preceding EndUpdate call is required.";
    case 28: return "In-memory archive can be created only";
    case 35: return "Invalid archive file.";
    case 40: return "Cannot find Zip64 directory end record";
    case 44:
    case 45: return "Cannot open archive file. Opening aborted or invalid file";
    case 48: return "Archive is damaged. Open failed";
    case 55: return "Deflate64 compression method is not supported";
    case 57: return "Entry \"%s\" is refused";
    default: return nullptr;
  }
}

EZKException MakeZKException(const std::string& componentName, int code, const std::string& arg,
                             const std::string& cause) {
  const char* tmpl = ZKMessageText(code);
  // An unlisted code gets this generic text, which has no "%s": arg is dropped and hasArguments
  // stays false.
  std::string text = tmpl ? tmpl : "Archive error";
  bool hasArguments = false;
  // Only the first "%s" is replaced, and the inserted text is not scanned again. For example, code
  // 19 with arg "C:\a.txt" gives: Cannot create file "C:\a.txt".
  if (auto pos = text.find("%s"); pos != std::string::npos) {
    text.replace(pos, 2, arg);
    hasArguments = true;
  }
  // The name is added after the substitution, so a "%s" in it stays as written.
  if (!componentName.empty()) text = componentName + ": " + text;
  return EZKException(code, FormatNativeError(text, code, hasArguments), cause);
}

// Numbers 2 to 5 all give "reduced"; any unlisted number, such as 11, gives "unknown".
const char* ZKMethodName(unsigned method) {
  switch (method) {
    case 0: return "stored";
    case 1: return "shrunk";
    case 2:
    case 3:
    case 4:
    case 5: return "reduced";
    case 6: return "imploded";
    case 7: return "tokenized";
    case 8: return "deflate";
    case 9: return "Deflate64";
    case 10: return "PKWARE DCL imploded";
    case 12: return "bzip2";
    case 14: return "LZMA";
    case 16: return "IBM z/OS CMPSC";
    case 18: return "IBM TERSE";
    case 19: return "IBM LZ77";
    case 20: return "Zstandard (old number)";
    case 93: return "Zstandard";
    case 94: return "MP3";
    case 95: return "xz";
    case 96: return "JPEG";
    case 97: return "WavPack";
    case 98: return "PPMd";
    case 99: return "AES encrypted";
    default: return "unknown";
  }
}

}  // namespace duz
