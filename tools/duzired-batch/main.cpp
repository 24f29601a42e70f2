// duzired-batch INSTALL_DIR [--package FILE] [--restore-only]: the update
// run without windows, the package taken from the working folder as the
// program does unless --package names it. Like the program, it first puts
// back the copies left by a run that was killed; --restore-only does only
// that. Exit 0 when the update (or the restore) completed, 1 when a check
// stopped it, an engine failed or files could not be put back, 2 on bad
// usage.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "app/engine/engine_factory.h"
#include "app/update/main_handlers.h"
#include "app/update/restore_point.h"
#include "app/update/update_run.h"
#include "batch_dialogs.h"
#include "console_view.h"
#include "platform/path.h"
#include "platform/text.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: duzired-batch INSTALL_DIR [--package FILE] [--restore-only]\n");
  return 2;
}

const char* OutcomeText(duz::app::RunOutcome o) {
  using duz::app::RunOutcome;
  switch (o) {
    case RunOutcome::Completed: return "update completed";
    case RunOutcome::PackageMissing: return "stopped: update package not found";
    case RunOutcome::ApplicationRunning: return "stopped: the application is running";
    case RunOutcome::NotConfirmed: return "stopped: not confirmed";
    case RunOutcome::InstallationMissing: return "stopped: no installation in the folder";
    case RunOutcome::StoreMissing: return "stopped: configuration store missing";
    case RunOutcome::Incompatible: return "stopped: installed product or version not supported";
    case RunOutcome::NoRoomForCopies: return "stopped: no room for the copies of the files to change";
    case RunOutcome::CopiesFailed: return "stopped: the files to change could not be copied";
  }
  return "stopped";
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder, package;
  bool restoreOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--restore-only") == 0) {
      restoreOnly = true;
    } else if (std::strcmp(argv[i], "--package") == 0) {
      if (++i == argc || !package.empty()) return Usage();
      package = argv[i];
    } else if (argv[i][0] == '-' || !folder.empty()) {
      return Usage();
    } else {
      folder = argv[i];
    }
  }
  if (folder.empty()) return Usage();
  folder = duz::os::ExcludeTrailingPathDelimiter(folder);

  const auto start = std::chrono::steady_clock::now();
  duz::batch::ProgressLine line(stdout);
  duz::batch::BatchDialogs dialogs(stdout, stderr, line);
  duz::SetDialogs(&dialogs);
  duz::batch::ConsoleView view(folder, stdout, line);
  int code = 1;
  try {
    duz::app::RestoreInterruptedRuns(folder);
    if (restoreOnly) {
      code = duz::app::RestorePoint(folder).Leftover() == duz::app::LeftoverState::None ? 0 : 1;
      duz::SetDialogs(nullptr);
      return code;
    }
    duz::app::EngineFactory factory;
    duz::app::MainComponents components(factory);
    duz::app::UpdateEnvironment env = duz::app::DefaultEnvironment();
    if (!package.empty()) env.PackagePath = [package] { return package; };
    duz::app::RunOutcome outcome = duz::app::MainHandlers(view, components, env).Btn_OKClick();
    line.Clear();
    std::fflush(stdout);
    code = outcome == duz::app::RunOutcome::Completed ? 0 : 1;
    if (code == 0) {
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::printf("duzired-batch: %s (%ld documents recomputed in %.2f s; %.2f s in all)\n", OutcomeText(outcome),
                  view.DocumentsRecomputed(), view.TotalsSeconds(), seconds);
    } else {
      std::fprintf(stderr, "duzired-batch: %s\n", OutcomeText(outcome));
    }
    if (code == 0 && dialogs.IgnoredFailures() > 0) {
      std::fprintf(stderr, "duzired-batch: %d package entries could not be extracted\n", dialogs.IgnoredFailures());
      code = 1;
    }
  } catch (const std::exception& e) {
    // The program's default error display: the error's own message.
    line.Clear();
    std::fflush(stdout);
    std::fprintf(stderr, "duzired-batch: error: %s\n", duz::Cp1252ToUtf8(e.what()).c_str());
    code = 1;
  }
  duz::SetDialogs(nullptr);
  return code;
}
