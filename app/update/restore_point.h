// Copies of the files an update run is about to change, so that a run that
// fails or is killed leaves the installation as it was before the run.
//
// The copies live in the installation folder itself, in DuZired.restore:
// on the same volume, so that putting a copy back is one rename (atomic, no
// room needed at restore time) and the free-space test measures the right
// disk. The folder holds the numbered copies and the manifest; the manifest
// is written last, once every copy is on disk, and removed first on success
// and last on restore: a manifest means "the installation may be half
// updated, put the copies back". A live run holds a lock on the manifest's
// the first byte of DuZired.restore\owner from before the first copy to the
// end, so another process never restores or removes copies under a run that
// is working.
//
// The program does not know the installation folder when it starts (the
// user picks it later), so each run also leaves a pointer to its folder in
// the user's state folder (DuZired\pending, one file per folder); the start
// of the program and of duzired-batch follow those pointers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"

namespace duz::app {

inline constexpr const char* kRestoreFolder = "DuZired.restore";

// What a run will change, relative to the installation folder, with "\"
// between folders.
struct RestorePlan {
  std::vector<std::string> Changed;         // existing files the run rewrites, renames or deletes
  std::vector<std::string> Created;         // files the run may create
  std::vector<std::string> CreatedFolders;  // folders the run may create
  // Database files: their journals and rebuild files left by the run are
  // deleted on restore (those that existed before are in Changed).
  std::vector<std::string> Databases;
};

enum class LeftoverState {
  None,        // no copies: nothing to do
  Incomplete,  // copies without manifest: nothing had changed yet
  Pending,     // a manifest: the copies must go back
  Busy,        // the manifest of a run that is still working
};

class RestorePoint {
 public:
  explicit RestorePoint(std::string installFolder);
  ~RestorePoint();
  RestorePoint(const RestorePoint&) = delete;
  RestorePoint& operator=(const RestorePoint&) = delete;

  // Existing files of a database's folder that the engine treats as its own
  // (journals, rebuild file): name-journal-*, name.tmp*.
  std::vector<std::string> FilesBeside(const std::string& database) const;
  // Bytes the copies of plan take.
  uint64_t BytesNeeded(const RestorePlan& plan) const;

  // Copies every changed file and writes the manifest. Throws duz::Exception
  // (UTF-8 text) when a copy cannot be made; what it had copied is removed.
  void Keep(const RestorePlan& plan);
  // After a failed run: puts every copy back, deletes what the run created.
  // Returns the files that could not be put back (held open by another
  // process); the manifest then stays for the next start.
  std::vector<std::string> Restore();
  // After a successful run: the manifest goes first, then the copies.
  void Discard();

  // Takes ownership of the copies found (unless Busy).
  LeftoverState Leftover();

 private:
  std::string In(const std::string& relative) const { return folder_ + "\\" + relative; }
  std::string Copies() const { return In(kRestoreFolder); }
  std::string Manifest() const { return Copies() + "\\manifest"; }
  std::string Owner() const { return Copies() + "\\owner"; }
  std::string PointerPath() const;
  // Locks the owner file for this process; false when another run holds it.
  bool TakeOwnership();
  void ReleaseOwnership();
  void WritePointer() const;
  void RemovePointer() const;
  void RemoveCopiesFolder();

  std::string folder_;
  std::unique_ptr<os::File> owner_;  // open and locked while this process owns the copies
};

// The message after a restore: restored + suffix, or the files that could
// not be put back.
struct MessageText;
void SayRestored(const std::vector<std::string>& blocked, const MessageText& restored, const std::string& suffix);

// The start of the program and of duzired-batch: puts back the copies of
// runs that were killed, for the folders of the pointers and extraFolder
// (when not empty), and says so in a message for each.
void RestoreInterruptedRuns(const std::string& extraFolder);

}  // namespace duz::app
