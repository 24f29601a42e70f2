// The "Appliquer" update run: checks, migration and stamping of every
// database, backup of the executable, extraction of the package, stamping of
// the configuration store. Before the first file changes, a copy of every
// file the run will change is kept; an error after that point puts the copies
// back before it propagates to the caller's error display.
#pragma once

#include <functional>
#include <string>

#include "app/engine/main_components.h"
#include "app/update/main_view.h"

namespace duz::app {

struct UpdateEnvironment {
  // Full path of the update package; by default the working folder (read at
  // each call) + "\swfnbfp.fip".
  std::function<std::string()> PackagePath;
  // The running-application test.
  std::function<bool(const std::string& exeName)> IsProcessRunning;
};

UpdateEnvironment DefaultEnvironment();

enum class RunOutcome {
  Completed,
  PackageMissing,       // the main window was asked to close
  ApplicationRunning,
  NotConfirmed,
  InstallationMissing,  // one of the five files is missing
  StoreMissing,
  Incompatible,         // product, edition or version not for this update
  NoRoomForCopies,      // the disk cannot hold the copies kept for an undo
  CopiesFailed,         // a copy could not be made
};

// Values stamped into every work database's "Config" table and into the
// configuration store, in the order they are written.
struct StampedValue {
  const char* Field;
  const char* Value;
};
extern const StampedValue kWorkDatabaseStamp[4];
extern const StampedValue kStoreStamp[5];

RunOutcome RunUpdate(IMainView& view, MainComponents& c, const UpdateEnvironment& env);

}  // namespace duz::app
