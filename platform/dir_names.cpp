#include "platform/dir_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/folded_names.h"

namespace duz::os::detail {
namespace {

// What tells that a folder's entries may have changed since it was listed.
// Time stamps alone are too coarse for changes made within one clock tick;
// the changes of this process are applied to the listing as they are made.
struct Stamp {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{};
  timespec ctime{};
  off_t size = 0;
  bool operator==(const Stamp& o) const {
    return dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
           ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec && size == o.size;
  }
};

bool StampOf(const std::string& dir, Stamp& s) {
  struct stat st;
  if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  s = {st.st_dev, st.st_ino, st.st_mtim, st.st_ctim, st.st_size};
  return true;
}

struct Listing {
  Stamp stamp;
  FoldedNameSet names;
};

// Enough for the folders one operation works in; beyond it, start afresh.
constexpr size_t kMaxFolders = 64;

std::mutex& Lock() {
  static std::mutex m;
  return m;
}
std::unordered_map<std::string, Listing>& Folders() {
  static std::unordered_map<std::string, Listing> folders;
  return folders;
}

bool List(const std::string& dir, Listing& listing) {
  // The stamp is taken first: a change made while listing shows as a
  // different stamp at the next use.
  if (!StampOf(dir, listing.stamp)) return false;
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.empty() ? "." : dir.c_str()), ::closedir);
  if (!d) return false;
  listing.names.Clear();
  // Names on disk are distinct: no need to look for each before adding it.
  while (dirent* e = ::readdir(d.get())) {
    std::string_view n(e->d_name);
    if (n == "." || n == "..") continue;
    listing.names.AddNew(n);
  }
  return true;
}

// dir and name of a resolved path, dir spelled as ResolvePath spells the
// folders it looks in.
void Split(std::string_view path, std::string& dir, std::string& name) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    dir.clear();
    name = path;
  } else {
    dir = slash == 0 ? std::string_view("/") : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

}  // namespace

bool FindNameIgnoringCase(const std::string& dir, std::string_view name, std::string& found, bool* isFolder) {
  std::lock_guard<std::mutex> guard(Lock());
  auto& folders = Folders();
  if (isFolder) *isFolder = false;
  Stamp now;
  if (!StampOf(dir, now)) {
    folders.erase(dir);
    return false;
  }
  auto it = folders.find(dir);
  if (it == folders.end() || !(it->second.stamp == now)) {
    if (it == folders.end() && folders.size() >= kMaxFolders) folders.clear();
    Listing& listing = folders[dir];
    if (!List(dir, listing)) {
      folders.erase(dir);
      return false;
    }
    it = folders.find(dir);
  }
  if (isFolder) *isFolder = true;
  return it->second.names.Find(name, found);
}

FolderChange::FolderChange(const std::string& resolvedPath, bool listedJustNow) {
  Split(resolvedPath, dir_, name_);
  std::lock_guard<std::mutex> guard(Lock());
  auto it = Folders().find(dir_);
  Stamp now;
  current_ = it != Folders().end() && (listedJustNow || (StampOf(dir_, now) && it->second.stamp == now));
}

void FolderChange::Added() { Apply(true); }
void FolderChange::Removed() { Apply(false); }

void FolderChange::Apply(bool added) {
  if (!current_ || name_.empty()) return;
  std::lock_guard<std::mutex> guard(Lock());
  auto it = Folders().find(dir_);
  if (it == Folders().end()) return;
  if (added)
    it->second.names.Add(name_);
  else
    it->second.names.Remove(name_);
  if (!StampOf(dir_, it->second.stamp)) Folders().erase(it);
}

void ForgetFolderNames() {
  std::lock_guard<std::mutex> guard(Lock());
  Folders().clear();
}

}  // namespace duz::os::detail
