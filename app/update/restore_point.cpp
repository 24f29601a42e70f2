/*
 * Makes an update run undoable. Keep copies each file the plan will change into a copies folder,
 * syncs each copy, and last writes a manifest listing copies (C), created files (N), created
 * folders (F) and databases (J); a pointer file in the user's state folder, named by a hash of the
 * resolved folder, lets RestoreInterruptedRuns find it at start. Restore puts copies back and
 * removes created files, database side files and created folders; only when nothing is blocked
 * does it delete manifest, copies and pointer. A lock on the first byte of an owner file marks the
 * holder: Leftover reports None, Busy, Pending (manifest present) or Incomplete (copies without
 * manifest).
 */
#include "app/update/restore_point.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>

#include "app/update/messages.h"
#include "platform/error.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"

namespace duz::app {
namespace {

// ParseManifest skips the first line without checking it against this header.
constexpr const char* kManifestHeader = "DuZired restore point\n";

// Files (not folders) of a folder, names as on disk.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  os::SearchRec rec;
  // FindFirst and FindNext return 0 while a match is found; FindClose runs even when nothing was
  // found. Subfolders are skipped, so the listing is not recursive.
  for (int found = os::FindFirst(folder + "\\*", os::faAnyFile, rec); found == 0; found = os::FindNext(rec))
    if ((rec.Attr & os::faDirectory) == 0) names.push_back(rec.Name);
  os::FindClose(rec);
  return names;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  // The fold is ASCII only: "-JOURNAL-" matches "-journal-", but letters outside ASCII must match
  // exactly.
  return text.size() >= prefix.size() && AsciiUpperCase(text.substr(0, prefix.size())) == AsciiUpperCase(prefix);
}

// Deletes a file, read-only or not; true when it is gone.
bool RemoveFile(const std::string& path) {
  // A missing file counts as removed, so repeated restores and retries succeed.
  if (!os::FileExists(path)) return true;
  const uint32_t attr = os::GetFileAttributes(path);
  // The read-only bit is cleared first so the delete is not refused for it.
  if (attr != os::kInvalidFileAttributes && (attr & os::faReadOnly)) os::SetFileAttributes(path, attr & ~os::faReadOnly);
  return os::DeleteFile(path);
}

// Another process may be probing the manifest for a moment (and holding it
// open, which refuses the delete): a few attempts.
bool RemoveFileSoon(const std::string& path) {
  // 50 attempts 20 ms apart: about one second before giving up.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (RemoveFile(path)) return true;
    os::Sleep(20);
  }
  return false;
}

void WriteWhole(const std::string& path, const std::string& bytes) {
  // CreateAlways truncates an existing file; a short write throws EOSError, which Keep turns into
  // an Exception.
  os::File f = os::File::Open(path, os::FileAccess::Write, os::FileShare::DenyWrite, os::FileCreate::CreateAlways);
  if (f.WriteAt(0, bytes.data(), bytes.size()) != bytes.size()) throw EOSError(EIO, "short write '" + path + "'");
  f.Flush();
}

std::string ReadWhole(const os::File& f) {
  std::string bytes(static_cast<size_t>(f.Size()), '\0');
  f.ReadExactAt(0, bytes.data(), bytes.size());
  return bytes;
}

// Same bytes and same read-only bit.
bool SameContent(const std::string& a, const std::string& b) {
  const uint32_t attrA = os::GetFileAttributes(a), attrB = os::GetFileAttributes(b);
  // b must exist, not be a folder, and have the same read-only bit as a; a size difference ends
  // the comparison before any read.
  if (attrB == os::kInvalidFileAttributes || (attrB & os::faDirectory) || (attrA ^ attrB) & os::faReadOnly) return false;
  if (os::GetFileSize(a) != os::GetFileSize(b)) return false;
  try {
    os::File fa = os::File::Open(a, os::FileAccess::Read, os::FileShare::DenyNone, os::FileCreate::OpenExisting);
    os::File fb = os::File::Open(b, os::FileAccess::Read, os::FileShare::DenyNone, os::FileCreate::OpenExisting);
    std::vector<char> ba(1 << 16), bb(1 << 16);
    // Compares 64 KiB blocks at the same offset; both reads returning 0 together means both ended
    // equal. Any open or read exception counts as different, so Restore then replaces the file.
    for (uint64_t at = 0;;) {
      const size_t na = fa.ReadAt(at, ba.data(), ba.size());
      const size_t nb = fb.ReadAt(at, bb.data(), bb.size());
      if (na != nb || std::memcmp(ba.data(), bb.data(), na) != 0) return false;
      if (na == 0) return true;
      at += na;
    }
  } catch (const std::exception&) {
    return false;
  }
}

// A copy must survive a power cut once the manifest names it.
void SyncFile(const std::string& path) {
  // Flushes through a fresh read handle after the copy is made.
  os::File::Open(path, os::FileAccess::Read, os::FileShare::DenyNone, os::FileCreate::OpenExisting).Flush();
}

std::string Absolute(const std::string& folder) {
  std::string f = os::ExcludeTrailingPathDelimiter(folder);
  // A path starting with a slash or backslash is kept as it is; any other is joined to the current
  // directory.
  if (!f.empty() && (f[0] == '/' || f[0] == '\\')) return f;
  return os::CurrentDir() + "/" + f;
}

// 64-bit FNV-1a: a file name for a folder's pointer.
std::string FolderKey(const std::string& resolved) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : resolved) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  char text[17];
  // Always 16 hex digits, which is why RestoreInterruptedRuns accepts only 16-character names.
  std::snprintf(text, sizeof text, "%016" PRIx64, h);
  return text;
}

std::string PointerFolder() {
  const std::string state = os::UserStateFolder();
  // Empty when there is no user state folder; PointerPath is then empty and pointers are neither
  // written nor removed.
  return state.empty() ? std::string() : state + "/DuZired/pending";
}

struct ManifestEntry {
  // Copy is set only for C entries; the other kinds carry just a path relative to the installation
  // folder.
  char Kind;  // C copy, N created file, F created folder, J database
  std::string Copy;
  std::string Relative;
};

// "C 0_WrkData.FDB Common\\WrkData.FDB" gives Copy "0_WrkData.FDB" and Relative
// "Common\\WrkData.FDB": the copy name ends at the first space, and the rest, spaces included, is
// the path. Lines shorter than 3, without a space after the kind, or C lines with no second space
// are dropped.
std::vector<ManifestEntry> ParseManifest(const std::string& text) {
  std::vector<ManifestEntry> entries;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    if (line.size() < 3 || line[1] != ' ') continue;
    ManifestEntry e{line[0], {}, line.substr(2)};
    if (e.Kind == 'C') {
      const size_t space = e.Relative.find(' ');
      if (space == std::string::npos) continue;
      e.Copy = e.Relative.substr(0, space);
      e.Relative = e.Relative.substr(space + 1);
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

}  // namespace

// The trailing delimiter is removed so the folder joins with one separator and hashes the same
// however it was typed.
RestorePoint::RestorePoint(std::string installFolder) : folder_(os::ExcludeTrailingPathDelimiter(installFolder)) {}

// Releases the lock so another run can take ownership; the copies and manifest stay on disk.
RestorePoint::~RestorePoint() { ReleaseOwnership(); }

// Returns, relative to the installation, the files beside a database whose names start with its
// name plus "-journal-" or ".tmp", ignoring ASCII case: for "Common\\WrkData.FDB" it yields e.g.
// "Common\\WrkData.FDB-journal-1". A database without a folder part is looked for in the
// installation folder itself, and bare names come back.
std::vector<std::string> RestorePoint::FilesBeside(const std::string& database) const {
  const std::string dir = os::ExtractFileDir(database);
  const std::string name = os::ExtractFileName(database);
  std::vector<std::string> out;
  for (const std::string& f : FilesIn(dir.empty() ? folder_ : In(dir)))
    if (StartsWithNoCase(f, name + "-journal-") || StartsWithNoCase(f, name + ".tmp"))
      out.push_back(dir.empty() ? f : dir + "\\" + f);
  return out;
}

uint64_t RestorePoint::BytesNeeded(const RestorePlan& plan) const {
  uint64_t bytes = 0;
  // Missing files count 0, and a file listed twice is counted twice, though Keep copies it once.
  for (const std::string& f : plan.Changed) bytes += os::GetFileSize(In(f)).value_or(0);
  return bytes;
}

std::string RestorePoint::PointerPath() const {
  const std::string dir = PointerFolder();
  // Hashing the resolved absolute path gives two spellings of one folder the same pointer.
  return dir.empty() ? dir : dir + "/" + FolderKey(os::ResolvePath(Absolute(folder_)));
}

// Writing to ".new" and then replacing leaves the pointer either whole or absent; a failed folder
// creation or write just leaves no pointer.
void RestorePoint::WritePointer() const {
  const std::string path = PointerPath();
  if (path.empty() || !os::ForceDirectories(PointerFolder())) return;
  // Best effort: the copies and the manifest in the installation folder are
  // what counts; the pointer only lets the program find them at start.
  try {
    WriteWhole(path + ".new", Absolute(folder_));
    os::ReplaceFile(path + ".new", path);
  } catch (const std::exception&) {
    RemoveFile(path + ".new");
  }
}

void RestorePoint::RemovePointer() const {
  const std::string path = PointerPath();
  if (!path.empty()) RemoveFile(path);
}

void RestorePoint::RemoveCopiesFolder() {
  // The lock is released first, then only the folder's files are deleted before the folder itself.
  ReleaseOwnership();
  if (!os::DirectoryExists(Copies())) return;
  for (const std::string& f : FilesIn(Copies())) RemoveFile(Copies() + "\\" + f);
  os::RemoveDir(Copies());
}

bool RestorePoint::TakeOwnership() {
  // Already owning returns true at once, so repeated Leftover calls keep the lock they hold.
  if (owner_) return true;
  try {
    auto f = std::make_unique<os::File>(
        os::File::Open(Owner(), os::FileAccess::ReadWrite, os::FileShare::DenyNone, os::FileCreate::OpenAlways));
    // A lock another holder already has makes this false; any open error does too. owner_ keeps
    // the lock until ReleaseOwnership.
    if (!f->Lock(0, 1)) return false;
    owner_ = std::move(f);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void RestorePoint::ReleaseOwnership() {
  if (owner_) owner_->Close();
  owner_.reset();
}

LeftoverState RestorePoint::Leftover() {
  // No copies folder gives None without locking anything; on Pending or Incomplete the lock stays
  // held.
  if (!os::DirectoryExists(Copies())) return LeftoverState::None;
  if (!TakeOwnership()) return LeftoverState::Busy;
  return os::FileExists(Manifest()) ? LeftoverState::Pending : LeftoverState::Incomplete;
}

void RestorePoint::Keep(const RestorePlan& plan) {
  // Pending refuses: an earlier run's copies must be put back first. Incomplete goes on, and its
  // folder is wiped below.
  switch (Leftover()) {
    case LeftoverState::None:
    case LeftoverState::Incomplete: break;
    case LeftoverState::Pending:
      ReleaseOwnership();
      throw Exception("les copies d'une mise à jour précédente attendent d'être remises en place");
    case LeftoverState::Busy: throw Exception("une autre mise à jour de cette installation est en cours");
  }
  // Names as on disk, each once: the case of a restored name must be the
  // one it had.
  const std::string base = os::ResolvePath(folder_) + "/";
  // Maps a plan path to its spelling on disk; if the resolved path lies outside the resolved
  // installation folder, the given text is kept. If "common\\wrkdata.fdb" resolves to base +
  // "Common/WrkData.FDB", the entry is "Common\\WrkData.FDB".
  auto onDisk = [&](const std::string& rel) {
    std::string full = os::ResolvePath(In(rel));
    if (full.compare(0, base.size(), base) != 0) return rel;
    std::string out = full.substr(base.size());
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
  };
  // The pointer is written before any copy, so a run killed during copying can still be found at
  // start.
  WritePointer();
  try {
    // What a killed run had copied without writing its manifest is of no use.
    RemoveCopiesFolder();
    // RemoveCopiesFolder released the lock, so it is taken again on the fresh folder.
    if (!os::ForceDirectories(Copies()) || !TakeOwnership())
      throw Exception("le dossier " + std::string(kRestoreFolder) + " ne peut être créé");
    std::string text = kManifestHeader;
    std::set<std::string> seen;
    int n = 0;
    for (const std::string& f : plan.Changed) {
      const std::string rel = onDisk(f);
      // Files differing only in ASCII case are copied once.
      if (!seen.insert(AsciiUpperCase(rel)).second) continue;
      // The running number keeps copies of same-named files in different folders apart:
      // "0_WrkData.FDB", "1_WrkData.FDB".
      const std::string copy = std::to_string(n++) + "_" + os::ExtractFileName(rel);
      if (!os::CopyFile(In(rel), Copies() + "\\" + copy, true))
        throw Exception("la copie de " + Cp1252ToUtf8(rel) + " a échoué");
      SyncFile(Copies() + "\\" + copy);
      text += "C " + copy + " " + rel + "\n";
    }
    // Created files and folders are written as given; only copied files and databases are resolved
    // to their disk spelling.
    for (const std::string& f : plan.Created) text += "N " + f + "\n";
    for (const std::string& f : plan.CreatedFolders) text += "F " + f + "\n";
    for (const std::string& f : plan.Databases) text += "J " + onDisk(f) + "\n";
    // The manifest appears last and whole, so a crash before this leaves an Incomplete folder,
    // which is discarded rather than restored.
    const std::string temp = Copies() + "\\manifest.new";
    WriteWhole(temp, text);
    if (!os::ReplaceFile(temp, Manifest())) throw Exception("la liste des copies ne peut être écrite");
  } catch (const std::exception& e) {
    RemoveCopiesFolder();
    RemovePointer();
    if (dynamic_cast<const EOSError*>(&e)) throw Exception(e.what());
    throw;
  }
}

std::vector<std::string> RestorePoint::Restore() {
  // Without the lock or a readable manifest, the manifest path is returned as the one blocked
  // name, so the caller shows the incomplete message.
  if (!TakeOwnership()) return {Cp1252ToUtf8(Manifest())};
  std::vector<ManifestEntry> entries;
  try {
    entries = ParseManifest(ReadWhole(
        os::File::Open(Manifest(), os::FileAccess::Read, os::FileShare::DenyNone, os::FileCreate::OpenExisting)));
  } catch (const std::exception&) {
    return {Cp1252ToUtf8(Manifest())};
  }
  std::vector<std::string> blocked;
  // Holds the upper-cased paths of copied files, so the deletions below never remove a file that
  // has just been put back.
  std::set<std::string> kept;
  // Every step can be done again: a copy that is gone was put back already.
  for (const ManifestEntry& e : entries) {
    if (e.Kind != 'C') continue;
    kept.insert(AsciiUpperCase(e.Relative));
    const std::string copy = Copies() + "\\" + e.Copy;
    if (!os::FileExists(copy)) continue;
    const std::string target = In(e.Relative);
    // A file the run did not change stays where it is (another process may
    // have it open); only its time is put back.
    if (SameContent(copy, target)) {
      if (auto time = os::GetFileLastWriteTime(copy)) os::SetFileLastWriteTime(target, *time);
      RemoveFile(copy);
      continue;
    }
    // The parent folder is recreated, and a read-only target is made writable so the copy can
    // replace it.
    os::ForceDirectories(os::ExtractFileDir(target));
    const uint32_t attr = os::GetFileAttributes(target);
    if (attr != os::kInvalidFileAttributes && (attr & os::faReadOnly) && !(attr & os::faDirectory))
      os::SetFileAttributes(target, attr & ~os::faReadOnly);
    // A refused replace keeps the copy, so the next restore tries again.
    if (!os::ReplaceFile(copy, target)) blocked.push_back(Cp1252ToUtf8(e.Relative));
  }
  // Where a file of the same name in another letter case was replaced, the
  // name takes back its own case (done again at each restore, as the copy
  // that showed it is gone).
  for (const ManifestEntry& e : entries) {
    if (e.Kind != 'C') continue;
    const std::string actual = os::ResolvePath(In(e.Relative));
    if (os::FileExists(actual) && os::ExtractFileName(actual) != os::ExtractFileName(e.Relative))
      os::RenameFile(actual, In(e.Relative));
  }
  for (const ManifestEntry& e : entries) {
    if (e.Kind != 'J') continue;
    for (const std::string& f : FilesBeside(e.Relative))
      if (!kept.count(AsciiUpperCase(f))) RemoveFile(In(f));
  }
  for (const ManifestEntry& e : entries)
    if (e.Kind == 'N' && !kept.count(AsciiUpperCase(e.Relative)) && !RemoveFile(In(e.Relative)))
      blocked.push_back(Cp1252ToUtf8(e.Relative));
  std::vector<std::string> folders;
  for (const ManifestEntry& e : entries)
    if (e.Kind == 'F') folders.push_back(e.Relative);
  // Longest paths first, so "A\\B" is removed before "A".
  std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& f : folders)
    if (os::DirectoryExists(In(f))) os::RemoveDir(In(f));
  // With anything blocked, the manifest and copies stay so a later start retries.
  if (!blocked.empty()) return blocked;
  // The manifest goes before the copies: a stop in between leaves Incomplete, which is discarded,
  // not restored again.
  if (!RemoveFileSoon(Manifest())) return {Cp1252ToUtf8(Manifest())};
  RemoveCopiesFolder();
  RemovePointer();
  return {};
}

void RestorePoint::Discard() {
  // Same order as the end of Restore, without putting anything back.
  RemoveFileSoon(Manifest());
  RemoveCopiesFolder();
  RemovePointer();
}

// Blocked names are joined with ", ": {"a", "b"} gives "a, b" after the incomplete text, and the
// restored message is not shown then.
void SayRestored(const std::vector<std::string>& blocked, const MessageText& restored, const std::string& suffix) {
  if (blocked.empty()) {
    ShowMessage(restored, suffix);
    return;
  }
  std::string names;
  for (const std::string& b : blocked) names += (names.empty() ? "" : ", ") + b;
  ShowMessage(kMsgRestoreIncomplete, names);
}

// Candidates are the given folder first, then the folder text stored in each pointer file.
void RestoreInterruptedRuns(const std::string& extraFolder) {
  std::vector<std::string> folders;
  if (!extraFolder.empty()) folders.push_back(extraFolder);
  const std::string pointers = PointerFolder();
  if (!pointers.empty() && os::DirectoryExists(pointers)) {
    for (const std::string& name : FilesIn(pointers)) {
      // Also drops any other name that is not 16 characters long.
      if (name.size() != 16) continue;  // a pointer being written ends in ".new"
      try {
        os::File f = os::File::Open(pointers + "/" + name, os::FileAccess::Read, os::FileShare::DenyNone,
                                    os::FileCreate::OpenExisting);
        // A pointer holds the absolute folder path written by WritePointer; an unreadable one is
        // skipped.
        folders.push_back(ReadWhole(f));
      } catch (const std::exception&) {
      }
    }
  }
  std::set<std::string> done;
  for (const std::string& folder : folders) {
    // Deduplicated by resolved absolute path, so the given folder and its own pointer are handled
    // once.
    if (!done.insert(os::ResolvePath(Absolute(folder))).second) continue;
    RestorePoint point(folder);
    switch (point.Leftover()) {
      case LeftoverState::None:
      // Discard clears leftover copies and a stale pointer; a Busy folder is left to the run
      // holding its lock.
      case LeftoverState::Incomplete: point.Discard(); break;
      case LeftoverState::Busy: break;
      case LeftoverState::Pending:
        // The suffix is the folder as given, without trailing separator, converted to UTF-8.
        SayRestored(point.Restore(), kMsgRestoredAtStart, Cp1252ToUtf8(os::ExcludeTrailingPathDelimiter(folder)));
        break;
    }
  }
}

}  // namespace duz::app
