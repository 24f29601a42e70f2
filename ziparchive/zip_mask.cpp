/*
 * Decides which entry names a selection mask picks and which names are refused for extraction.
 * Mask and name are first rewritten into a normal form, then the whole name and its last path step
 * are each tried against the platform's wildcard match. Refusal walks the steps between "/" or "\"
 * and returns the first reason found, or nullptr.
 */
#include "ziparchive/zip_mask.h"

#include "platform/file.h"

namespace duz {
namespace {

std::string_view FileNamePart(std::string_view name) {
  const auto pos = name.find_last_of("/\\");
  return pos == std::string_view::npos ? name : name.substr(pos + 1);
}

bool HasExtension(std::string_view name) { return FileNamePart(name).find('.') != std::string_view::npos; }

}  // namespace

bool ZKWildcardMatch(std::string_view text, std::string_view mask) { return os::WildcardMatch(text, mask); }

bool ZKMatchesMask(std::string_view entryName, std::string_view rawMask) {
  std::string mask(rawMask);
  if (mask == "*.*") return true;
  // A trailing "." asks for names without an extension: "*." becomes "*", and candidates with a
  // "." in their last step are turned down, so "dir/readme" matches and "a.txt" does not.
  const bool noExtension = !mask.empty() && mask.back() == '.';
  if (auto pos = mask.find("*.*"); pos != std::string::npos) mask.erase(pos + 1, 2);  // "*.*" -> "*"
  if (!mask.empty() && mask.back() == '.') mask.pop_back();

  std::string name(entryName);
  // A folder's trailing separator is dropped so its last step can match as a file name would.
  if (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.pop_back();
  if (!name.empty() && name.back() == '.') name.pop_back();
  for (char& c : mask)
    if (c == '\\') c = '/';

  auto matches = [&](std::string_view candidate) {
    if (!ZKWildcardMatch(candidate, mask)) return false;
    return !noExtension || !HasExtension(candidate);
  };
  return matches(name) || matches(FileNamePart(name));
}

const char* ZKRefusedNameReason(std::string_view name) {
  if (name.empty()) return "the name is empty";
  // Windows reads a ":" as a drive letter or a stream name.
  if (name.find(':') != std::string_view::npos)
    return "it holds \":\", which a Windows file name cannot hold (drive letter or stream name)";
  if (name.find('\0') != std::string_view::npos) return "the name holds a NUL byte";
  if (name.front() == '/' || name.front() == '\\') return "an absolute path would place it outside the destination folder";
  size_t start = 0;
  // Running to start == size checks the last step too; a trailing separator leaves an empty last
  // step, which is allowed.
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view step = name.substr(start, end - start);
    if (step == "..") return "a \"..\" step would place it outside the destination folder";
    // An empty step inside the name ("a//b") would read as "\\" (a full path).
    if (step.empty() && end < name.size()) return "an empty folder step (\"//\") would make it a network path";
    start = end + 1;
  }
  return nullptr;
}

}  // namespace duz
