/*
 * Runs crash trials against the update writer. Prepare builds a pristine demo installation, times
 * one uninterrupted update on a copy, and records the file trees before and after along with
 * orqtool dumps of the databases the update changed. RunAll then repeats One: copy the pristine
 * installation, kill the update at a random moment, sometimes kill a restore as well, run a full
 * restore and classify the resulting tree. The tally accumulates over all trials, and Report
 * prints it and decides the result. Prepare must succeed first, since the kill delays and the
 * comparisons come from its figures.
 */
#include "batch_trials.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "child_run.h"

namespace crash {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Tree = std::map<std::string, std::string>;

constexpr const char* kRestoredText = "Installation restaur";

// Every file and folder below root ("name/" for a folder) with its bytes.
Tree ReadTree(const fs::path& root) {
  // Keys are paths relative to root, and folders end in "/" and map to "". The ordered map lets
  // two trees be compared with == in a single step.
  Tree out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    out[fs::relative(e.path(), root).string() + (e.is_directory() ? "/" : "")] =
        e.is_directory() ? "" : ReadFile(e.path());
  return out;
}

// Gives the password orqtool needs for a file, chosen by its name, or null for any other file.
// Only files with a password are dumped and compared by content.
const char* PasswordOf(const std::string& rel) {
  if (rel == "ssn.prm") return "dunoq";
  const std::string ext = rel.size() > 4 ? rel.substr(rel.size() - 4) : "";
  return ext == ".FDB" || ext == ".fdb" ? "wexplorin" : nullptr;
}

struct Tally {
  int trials = 0, killed = 0, asBefore = 0, restoresSaid = 0, updated = 0;
  int torn = 0, leftovers = 0, restoreFailed = 0, restoresKilled = 0;
};

class BatchTrials {
 public:
  explicit BatchTrials(const BatchTrialOptions& o) : o_(o), rng_(o.seed), dir_(o.dir / "batch") {}

  bool Prepare() {
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "state");
    // The runs' pointers to their copies stay inside the trials' folder.
    setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
    // The demo seed is fixed, so every preparation builds the same installation.
    Run made = Collect(Start(o_.bin / "make-demo-install",
                             {(dir_ / "pristine").string(), "--docs", std::to_string(o_.docs), "--seed", "7"}, dir_),
                       dir_);
    if (made.exit != 0) return Fail("make-demo-install fails: " + made.err);
    before_ = ReadTree(dir_ / "pristine" / "install");
    Fresh();
    const auto t0 = Clock::now();
    Run whole = Collect(StartBatch({}), dir_);
    // The length of the whole run bounds the random kill delays in One.
    duration_ = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (whole.exit != 0) return Fail("the update fails on its own: " + whole.err);
    after_ = ReadTree(Install());
    for (const auto& [rel, bytes] : after_) {
      // Only databases that existed before and were changed by the run are dumped. New and
      // unchanged files are compared by bytes alone.
      if (!PasswordOf(rel) || before_.count(rel) == 0 || before_.at(rel) == bytes) continue;
      dumps_[rel] = Dump(rel);
      // Dump returns "" when orqtool fails, so an empty dump counts as a failed dump.
      if (dumps_[rel].empty()) return Fail("orqtool cannot dump " + rel + " after the update");
    }
    std::cout << "writer batch: " << static_cast<long>(duration_) << " ms to its end, " << dumps_.size()
              << " databases changed\n";
    return true;
  }

  bool RunAll() {
    for (int i = 0; i < o_.kills; ++i) One(i);
    return Report();
  }

 private:
  bool Fail(const std::string& why) {
    std::cerr << "crash-trials: batch: " << why << "\n";
    return false;
  }

  fs::path Trial() const { return dir_ / "trial"; }
  fs::path Install() const { return Trial() / "install"; }

  void Fresh() {
    fs::remove_all(Trial());
    fs::create_directories(Trial());
    fs::copy(dir_ / "pristine" / "install", Install(), fs::copy_options::recursive);
    fs::copy_file(dir_ / "pristine" / "swfnbfp.fip", Trial() / "swfnbfp.fip");
  }

  pid_t StartBatch(std::vector<std::string> extra) {
    extra.insert(extra.begin(), Install().string());
    // The batch runs with the trial folder as its working folder, and its output is captured in
    // dir_.
    return Start(o_.bin / "duzired-batch", extra, dir_, Trial());
  }

  std::string Dump(const std::string& rel) {
    Run r = Collect(Start(o_.bin / "orqtool", {"dump", (Install() / rel).string(), "--password", PasswordOf(rel)}, dir_),
                    dir_);
    return r.exit == 0 ? r.out : "";
  }

  bool Clean(const std::string& rel) {
    return Collect(Start(o_.bin / "orqtool", {"check", (Install() / rel).string(), "--password", PasswordOf(rel)}, dir_),
                   dir_)
               .exit == 0;
  }

  // The installation a whole run gives: the same names, the same bytes but
  // for the changed databases, whose content and structure must match.
  bool Updated(const Tree& now, std::vector<std::string>& notes) {
    if (now.size() != after_.size()) return false;
    for (const auto& [rel, bytes] : now) {
      auto it = after_.find(rel);
      if (it == after_.end()) return false;
      if (it->second == bytes) continue;
      // A changed database must also have been changed by the whole run and must dump to the same
      // text; any other byte difference rules out the updated state.
      if (!dumps_.count(rel) || Dump(rel) != dumps_[rel]) return false;
      if (!Clean(rel)) {
        notes.push_back("orqtool check finds faults in " + rel);
        return false;
      }
    }
    return true;
  }

  void One(int i) {
    Fresh();
    Tally& t = tally_;
    t.trials++;
    // The delay is uniform in [0, duration_). A run that ends before the delay is not counted as
    // killed.
    std::uniform_real_distribution<double> delay(0.0, duration_);
    t.killed += KillAfter(StartBatch({}), delay(rng_));
    // Every other time the restore is killed too, at a moment drawn from the
    // time whole restores took so far.
    const bool pending = fs::exists(Install() / "DuZired.restore" / "manifest");
    if (i % 2 == 1 && pending) {
      std::uniform_real_distribution<double> during(0.0, restoreMs_);
      t.restoresKilled += KillAfter(StartBatch({"--restore-only"}), during(rng_));
    }
    const auto t0 = Clock::now();
    Run restore = Collect(StartBatch({"--restore-only"}), dir_);
    // Only uninterrupted restores on even trials feed restoreMs_, which starts at 100, so the kill
    // window of the odd trials grows to the longest restore seen.
    if (pending && i % 2 == 0)
      restoreMs_ = std::max(restoreMs_, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    std::vector<std::string> notes;
    if (restore.exit != 0) {
      t.restoreFailed++;
      notes.push_back("the restore step fails: " + restore.err.substr(0, restore.err.find('\n')));
    }
    const Tree now = ReadTree(Install());
    const bool leftover = now.count("DuZired.restore/") > 0 || !fs::is_empty(dir_ / "state" / "DuZired" / "pending");
    if (leftover) {
      t.leftovers++;
      notes.push_back("copies or a pointer left behind");
    }
    // A tree matching neither state counts as torn only when nothing was left behind, so one trial
    // is not counted both as torn and as leftover.
    if (now == before_) {
      t.asBefore++;
      t.restoresSaid += restore.out.find(kRestoredText) != std::string::npos;
    } else if (Updated(now, notes)) {
      t.updated++;
    } else if (!leftover) {
      t.torn++;
      std::string differ;
      for (const auto& [rel, bytes] : now)
        if (before_.count(rel) == 0 || before_.at(rel) != bytes) differ += " " + rel;
      for (const auto& [rel, bytes] : before_)
        if (now.count(rel) == 0) differ += " -" + rel;
      // Changed or new paths are listed plainly and removed ones with a leading "-", cut to 300
      // characters.
      notes.push_back("neither as before nor updated:" + differ.substr(0, 300));
    }
    if (!notes.empty()) {
      std::cout << "trial " << i + 1 << " (batch):";
      for (auto& n : notes) std::cout << " " << n << ";";
      std::cout << "\n";
    }
  }

  bool Report() {
    const Tally& t = tally_;
    std::printf("\nwriter   trials killed  as-before (restored)  updated  torn  leftovers  restore-failed  "
                "restores-killed\n");
    std::printf("%-8s %6d %6d %10d %10d %8d %5d %10d %15d %16d\n", "batch", t.trials, t.killed, t.asBefore,
                t.restoresSaid, t.updated, t.torn, t.leftovers, t.restoreFailed, t.restoresKilled);
    // Only torn trees, leftovers and failed restores fail the trials; the number of kills that
    // landed is reported only.
    return t.torn == 0 && t.leftovers == 0 && t.restoreFailed == 0;
  }

  BatchTrialOptions o_;
  std::mt19937 rng_;
  fs::path dir_;
  double duration_ = 0;
  double restoreMs_ = 100;  // the longest whole restore seen
  Tree before_, after_;
  std::map<std::string, std::string> dumps_;
  Tally tally_;
};

}  // namespace

bool RunBatchTrials(const BatchTrialOptions& options) {
  BatchTrials trials(options);
  return trials.Prepare() && trials.RunAll();
}

}  // namespace crash
