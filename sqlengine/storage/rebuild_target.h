// The new file a rebuild writes beside a database ("<database file>.tmp")
// until it takes the database's place, and what a rebuild that was killed
// leaves there: the new file and the journals of its writer.
//
// A running rebuild holds a journal of the new file (listing nothing) from
// the moment it has the database file to itself until the new file has
// taken its place or is gone. Its lock, like any journal's, tells whether
// its owner lives: while it is held nothing beside the database is touched;
// once every journal of the new file can be locked and nobody has the new
// file open, the rebuild is provably dead and its files can go.
#pragma once

#include <string>

#include "sqlengine/storage/rollback_journal.h"

namespace duz {

std::string RebuildTargetOf(const std::string& databaseFile);

// Removes the new file and the journals of a rebuild of the database that
// no longer runs; false (nothing removed) while one runs or the new file is
// open. Called with the database file open, which keeps a rebuild from
// starting meanwhile (a rebuild opens the database file exclusively).
bool RemoveAbandonedRebuild(const std::string& databaseFile);

class TORQRebuildTarget {
 public:
  explicit TORQRebuildTarget(const std::string& databaseFile);
  ~TORQRebuildTarget();  // gives the claim up
  TORQRebuildTarget(const TORQRebuildTarget&) = delete;
  TORQRebuildTarget& operator=(const TORQRebuildTarget&) = delete;

  const std::string& Path() const { return path_; }
  // With the database file held exclusively: removes what a dead rebuild
  // left and claims the new file's name. Raises 10461 while another
  // rebuild runs.
  void Claim();
  bool Claimed() const { return claim_.IsOpen(); }
  // Removes the new file and the journals its writer left; nothing before
  // the name was claimed (the files may be another rebuild's).
  void Discard();

 private:
  std::string database_, path_;
  TORQRollbackJournal claim_;
};

}  // namespace duz
