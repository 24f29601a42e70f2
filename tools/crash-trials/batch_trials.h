// The update run as a crash-trial writer: duzired-batch killed with SIGKILL
// at random moments over a demo installation, then started again with
// --restore-only. The installation must then be byte for byte what it was
// before the run, or, when the kill came after the run's end, the installation
// a whole run gives (databases compared through orqtool dump, as their
// bytes differ from run to run).
#pragma once

#include <filesystem>

namespace crash {

struct BatchTrialOptions {
  int kills = 0;
  unsigned seed = 0;
  std::filesystem::path dir;  // work folder of the trials
  std::filesystem::path bin;  // folder of duzired-batch, make-demo-install, orqtool
  int docs = 5;               // documents per year of the demo installation
};

// Prints the trials' figures; false when any trial found a fault or the
// trials could not be prepared.
bool RunBatchTrials(const BatchTrialOptions& options);

}  // namespace crash
