// Internal to the platform layer: the names of the folders that
// case-insensitive resolution has listed, so that a name that does not exist
// yet costs no listing of its folder. A listing stays in use while the
// folder's identity, times and size are those it was taken with; changes
// this process makes through the platform layer update it in place (the
// folder's times move with them), anything else makes it listed again.
#pragma once

#include <string>
#include <string_view>

namespace duz::os::detail {

// The name of an entry of folder dir ("" = current folder) equal to name
// without regard to ASCII letter case, the smallest one in byte order when
// several are; false when there is none or dir cannot be listed. isFolder,
// when given, tells whether dir is a folder that could be listed.
bool FindNameIgnoringCase(const std::string& dir, std::string_view name, std::string& found,
                          bool* isFolder = nullptr);

// ResolvePath for an entry about to be created exclusively: when its folder
// exists as written and holds no name equal to it without regard to case,
// the path as written, found without a status call on the entry itself.
// listed, when given, tells whether it was found that way: the folder's
// listing was current a moment ago.
std::string ResolveNewPath(std::string_view path, bool* listed = nullptr);

// Wraps one change this process makes to a folder entry (create, remove):
// the folder's listing, when it was current right before, is updated after
// the change instead of being dropped. path is resolved.
class FolderChange {
 public:
  // listedJustNow: the caller found the folder's listing current right
  // before (ResolveNewPath), so it is not looked at a second time.
  explicit FolderChange(const std::string& resolvedPath, bool listedJustNow = false);
  FolderChange(const FolderChange&) = delete;
  FolderChange& operator=(const FolderChange&) = delete;
  void Added();    // the entry now exists
  void Removed();  // the entry no longer exists

 private:
  void Apply(bool added);

  std::string dir_;
  std::string name_;
  bool current_ = false;
};

// Drops every listing (tests).
void ForgetFolderNames();

}  // namespace duz::os::detail
