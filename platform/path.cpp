#include "platform/path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/dir_names.h"
#include "platform/error.h"

namespace duz::os {
namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

bool Exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// The path as ResolvePath spells it when every component exists as
// written: "/" separators, each run of separators made one.
std::string Normalized(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    if (!IsSep(path[i])) {
      out += path[i];
    } else if (out.empty() || out.back() != '/') {
      out += '/';
    }
  }
  return out;
}

std::string ResolveEachComponent(std::string_view path);

}  // namespace

// Most paths name something that exists as written, or a new entry of a
// folder that does: one status call answers those, and only the last
// component is then looked up without regard to case.
std::string ResolvePath(std::string_view path) {
  std::string whole = Normalized(path);
  if (whole.empty() || Exists(whole)) return whole;
  const size_t slash = whole.rfind('/', whole.size() - 2);
  if (slash == std::string::npos || slash == 0) return ResolveEachComponent(path);
  const std::string dir = whole.substr(0, slash);
  std::string_view last(whole);
  last = last.substr(slash + 1);
  const bool trailing = !last.empty() && last.back() == '/';
  if (trailing) last.remove_suffix(1);
  if (last == "." || last == "..") return ResolveEachComponent(path);
  std::string found;
  bool isFolder = false;
  if (detail::FindNameIgnoringCase(dir, last, found, &isFolder)) return dir + "/" + found + (trailing ? "/" : "");
  // A folder that cannot be listed as written may be spelt in another case.
  return isFolder ? whole : ResolveEachComponent(path);
}

namespace detail {

std::string ResolveNewPath(std::string_view path, bool* listed) {
  if (listed) *listed = false;
  std::string whole = Normalized(path);
  const size_t slash = whole.empty() ? std::string::npos : whole.rfind('/', whole.size() - 2);
  if (slash == std::string::npos || slash == 0 || whole.back() == '/') return ResolvePath(path);
  const std::string_view last = std::string_view(whole).substr(slash + 1);
  if (last == "." || last == "..") return ResolvePath(path);
  std::string found;
  bool isFolder = false;
  if (FindNameIgnoringCase(whole.substr(0, slash), last, found, &isFolder) || !isFolder) return ResolvePath(path);
  if (listed) *listed = true;
  return whole;
}

}  // namespace detail

namespace {

std::string ResolveEachComponent(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  size_t i = 0;
  if (!path.empty() && IsSep(path[0])) {
    out.push_back('/');  // out is empty here
    while (i < path.size() && IsSep(path[i])) ++i;
  }
  bool missing = false;  // once a component is missing, the rest cannot exist
  while (i < path.size()) {
    size_t j = i;
    while (j < path.size() && !IsSep(path[j])) ++j;
    std::string_view comp = path.substr(i, j - i);
    std::string dir = out;  // folder the component lives in ("" = current)
    if (!out.empty() && out.back() != '/') out += '/';
    std::string candidate = out + std::string(comp);
    if (!missing && comp != "." && comp != ".." && !Exists(candidate)) {
      std::string found;
      if (detail::FindNameIgnoringCase(dir, comp, found))
        candidate = out + found;
      else
        missing = true;
    }
    out = std::move(candidate);
    i = j;
    if (i < path.size()) {  // a separator run: keep one
      while (i < path.size() && IsSep(path[i])) ++i;
      if (i == path.size()) out += '/';
    }
  }
  return out;
}

}  // namespace

static size_t LastDelimiter(std::string_view path, bool withDot) {
  for (size_t i = path.size(); i-- > 0;) {
    char c = path[i];
    if (IsSep(c) || c == ':' || (withDot && c == '.')) return i;
  }
  return std::string_view::npos;
}

std::string ExtractFileName(std::string_view path) {
  size_t p = LastDelimiter(path, false);
  return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

size_t FilePathLength(std::string_view path) {
  size_t p = LastDelimiter(path, false);
  return p == std::string_view::npos ? 0 : p + 1;
}

std::string ExtractFilePath(std::string_view path) { return std::string(path.substr(0, FilePathLength(path))); }

std::string ExtractFileDir(std::string_view path) {
  size_t p = LastDelimiter(path, false);
  if (p == std::string_view::npos) return std::string();
  // Drop the separator unless it is the root's or follows a drive colon.
  if (p > 0 && IsSep(path[p]) && !IsSep(path[p - 1]) && path[p - 1] != ':') return std::string(path.substr(0, p));
  return std::string(path.substr(0, p + 1));
}

std::string ExtractFileExt(std::string_view path) {
  size_t p = LastDelimiter(path, true);
  if (p == std::string_view::npos || path[p] != '.') return std::string();
  return std::string(path.substr(p));
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  size_t p = LastDelimiter(path, true);
  std::string out(path);
  if (p != std::string_view::npos && path[p] == '.') out.resize(p);
  out += ext;
  return out;
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
  std::string out(path);
  if (out.empty() || !IsSep(out.back())) out += '\\';
  return out;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path) {
  std::string out(path);
  if (!out.empty() && IsSep(out.back())) out.pop_back();
  return out;
}

std::string CurrentDir() {
  std::vector<char> buf(4096);
  for (;;) {
    if (::getcwd(buf.data(), buf.size())) return std::string(buf.data());
    if (errno != ERANGE) throw EOSError(errno, "getcwd");
    buf.resize(buf.size() * 2);
  }
}

std::string UserStateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return state;
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/state";
  return {};
}

}  // namespace duz::os
