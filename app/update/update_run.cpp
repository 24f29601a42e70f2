#include "app/update/update_run.h"

#include <algorithm>
#include <optional>

#include "app/update/installation_check.h"
#include "app/update/install_files.h"
#include "app/update/messages.h"
#include "app/update/restore_point.h"
#include "app/update/running_app.h"
#include "app/update/totals_recompute.h"
#include "app/update/version_tests.h"
#include "platform/file.h"
#include "platform/path.h"

namespace duz::app {

const StampedValue kWorkDatabaseStamp[4] = {
    {"App_Type", "Pro"}, {"App_Ver", "5.7"}, {"App_Build", "1"}, {"DB_Ver", "3.8"}};
const StampedValue kStoreStamp[5] = {{"Product_Type", "Pro"},
                                     {"Version", "5.7"},
                                     {"Build", "(Build 1)"},
                                     {"Release", "05/01/2020"},
                                     {"Copyright", "2010-2020"}};

UpdateEnvironment DefaultEnvironment() {
  UpdateEnvironment env;
  env.PackagePath = [] { return os::CurrentDir() + "\\" + kPackageFile; };
  env.IsProcessRunning = [](const std::string& exe) { return IsProcessRunning(exe); };
  return env;
}

namespace {

constexpr uint64_t kMiB = 1u << 20;
// Room kept free beyond the copies themselves (the manifest, the folder).
constexpr uint64_t kCopiesMargin = kMiB;

// Closes a file search on every way out of the loop, errors included.
class SearchGuard {
 public:
  explicit SearchGuard(os::SearchRec& rec) : rec_(rec) {}
  ~SearchGuard() { os::FindClose(rec_); }
  SearchGuard(const SearchGuard&) = delete;
  SearchGuard& operator=(const SearchGuard&) = delete;

 private:
  os::SearchRec& rec_;
};

class Run {
 public:
  Run(IMainView& view, MainComponents& c, const UpdateEnvironment& env) : view_(view), c_(c), env_(env) {}

  RunOutcome Execute() {
    if (!os::FileExists(env_.PackagePath())) {
      ShowMessage(kMsgPackageMissing, kSupportAddress);
      view_.CloseMainWindow();
      return RunOutcome::PackageMissing;
    }
    if (env_.IsProcessRunning(kExecutable)) {
      ShowMessage(kMsgApplicationRunning);
      return RunOutcome::ApplicationRunning;
    }
    if (ShowMessage(kMsgConfirmUpdate) != MsgResult::OK) return RunOutcome::NotConfirmed;
    // Copies a killed run left in this folder go back first (the start of
    // the program found those its pointers named): the checks below must
    // see the installation as it was.
    RestoreInterruptedRuns(view_.InstallFolder());
    for (const char* name : {kStoreFile, kExecutable, kSettingsDatabase, kWorkDatabase, kMarkerFile}) {
      if (!os::FileExists(In(name))) {
        ShowMessage(kMsgApplicationNotFound);
        return RunOutcome::InstallationMissing;
      }
    }
    if (RunOutcome r = CheckProduct(); r != RunOutcome::Completed) return r;

    RestorePoint point(view_.InstallFolder());
    const RestorePlan plan = PlanChanges(point);
    if (RunOutcome r = KeepCopies(point, plan); r != RunOutcome::Completed) return r;
    try {
      view_.SetProgressBar(10);
      view_.SetCircularPosition(0);
      view_.SetCircularVisible(true);
      view_.SetYearCaptionVisible(true);
      CheckDatabasesFree(plan);
      UpdateYearDatabases();
      view_.SetProgressBar(27);
      view_.SetCircularPosition(100);
      view_.SetCircularVisible(false);
      view_.SetYearCaptionVisible(false);

      UpdateWorkDatabase();
      UpdateSettingsDatabase();
      BackUpExecutable();
      ExtractPackage();
      StampStore();
    } catch (...) {
      // The files go back before the error reaches the error display; the
      // components let go of them first.
      ReleaseComponents();
      SayRestored(point.Restore(), kMsgRestored, "");
      throw;
    }
    point.Discard();

    CheckInstallation(view_, *c_.DB);
    view_.DisableApplyAndVerify();
    ShowMessage(kMsgUpdateDone);
    return RunOutcome::Completed;
  }

 private:
  // The installation folder is read afresh at each use.
  std::string In(const std::string& relative) const { return view_.InstallFolder() + "\\" + relative; }

  RunOutcome CheckProduct() {
    if (!os::FileExists(In(kStoreFile))) {
      ShowMessage(kMsgPathWithoutInstallation);
      view_.SetProgressBar(0);
      return RunOutcome::StoreMissing;
    }
    ICoveTable& db = *c_.DB;
    db.SetDatabaseName(In(kStoreFile));
    db.SetPassword(kStorePassword);
    db.SetTableName(kStoreTable);
    db.Open();
    version_ = db.FieldAsText("Version");
    bool compatible = db.FieldAsText("Product_Name") == "Quorvel" && db.FieldAsText("Product_Type") == "Pro" &&
                      FixedVersionAtMost56(version_);
    if (!compatible) {
      ShowMessage(kMsgIncompatible, kSupportAddress);
      db.Close();
      view_.SetProgressBar(0);
      return RunOutcome::Incompatible;
    }
    return RunOutcome::Completed;  // the store stays open for the final stamping
  }

  // Every file the run may change or create. The package is opened once to
  // read its entry names; an error there comes before any change.
  RestorePlan PlanChanges(const RestorePoint& point) {
    RestorePlan plan;
    auto database = [&](const std::string& rel) {
      plan.Changed.push_back(rel);
      plan.Databases.push_back(rel);
      for (const std::string& f : point.FilesBeside(rel)) plan.Changed.push_back(f);
    };
    auto file = [&](const std::string& rel) { (os::FileExists(In(rel)) ? plan.Changed : plan.Created).push_back(rel); };
    auto folder = [&](const std::string& rel) {
      for (size_t at = 0; at != std::string::npos && at < rel.size();) {
        at = rel.find('\\', at + 1);
        const std::string prefix = rel.substr(0, at);
        if (!prefix.empty() && !os::DirectoryExists(In(prefix)) &&
            std::find(plan.CreatedFolders.begin(), plan.CreatedFolders.end(), prefix) == plan.CreatedFolders.end())
          plan.CreatedFolders.push_back(prefix);
      }
    };
    plan.Changed.push_back(kStoreFile);
    {
      os::SearchRec rec;
      int found = os::FindFirst(In(kYearDatabaseMask), os::faAnyFile, rec);
      SearchGuard guard(rec);
      for (; found == 0; found = os::FindNext(rec))
        if ((rec.Attr & os::faDirectory) == 0) database(std::string(kYearFolder) + "\\" + rec.Name);
    }
    database(kWorkDatabase);
    database(kSettingsDatabase);
    file(kExecutableBefore);
    file(kExecutableBackup);

    IZipKiln& zip = *c_.Archiver;
    zip.SetFileName(env_.PackagePath());
    zip.SetPassword(kPackagePassword);
    zip.Open();
    const std::vector<std::string> entries = zip.EntryNames();
    zip.Close();
    for (std::string name : entries) {
      std::replace(name.begin(), name.end(), '/', '\\');
      // Names the extraction refuses (outside the folder) change nothing.
      if (name.empty() || name[0] == '\\' || name.find(':') != std::string::npos ||
          ("\\" + name + "\\").find("\\..\\") != std::string::npos)
        continue;
      if (name.back() == '\\') {
        folder(name.substr(0, name.size() - 1));
        continue;
      }
      if (name.find('\\') != std::string::npos) folder(os::ExtractFileDir(name));
      file(name);
    }
    return plan;
  }

  // Room for the copies, then the copies; nothing has changed when either
  // fails, and the run stops as after the product check.
  RunOutcome KeepCopies(RestorePoint& point, const RestorePlan& plan) {
    const uint64_t needed = point.BytesNeeded(plan) + kCopiesMargin;
    const std::optional<uint64_t> free = os::DiskFree(view_.InstallFolder());
    RunOutcome outcome = RunOutcome::Completed;
    if (free && *free < needed) {
      // Rounded against the user: needed up, available down.
      ShowMessage(kMsgNoRoomForCopies, "Espace nécessaire : " + std::to_string((needed + kMiB - 1) / kMiB) +
                                           " Mo, espace disponible : " + std::to_string(*free / kMiB) + " Mo.");
      outcome = RunOutcome::NoRoomForCopies;
    } else {
      try {
        point.Keep(plan);
      } catch (const std::exception& e) {
        ShowMessage(kMsgCopiesFailed, std::string(e.what()) + ".");
        outcome = RunOutcome::CopiesFailed;
      }
    }
    if (outcome != RunOutcome::Completed) {
      c_.DB->Close();
      view_.SetProgressBar(0);
    }
    return outcome;
  }

  // A database another process has open could change under the copies and
  // could not be put back: the engine refuses to open it for this run alone,
  // and its message ends the run before the first change.
  void CheckDatabasesFree(const RestorePlan& plan) {
    for (const std::string& rel : plan.Databases) {
      IORQDatabase& db = rel == kSettingsDatabase ? *c_.SSN_Name : *c_.EXDB_Name;
      db.SetDatabaseFileName(In(rel));
      db.SetExclusive(true);
      db.SetConnected(true);
      db.SetConnected(false);
      db.SetExclusive(false);
    }
  }

  // Closes every file a component may hold, whatever state the error left.
  void ReleaseComponents() noexcept {
    auto quietly = [](auto&& step) {
      try {
        step();
      } catch (...) {
      }
    };
    quietly([&] { c_.DB->Close(); });
    quietly([&] { c_.Archiver->Close(); });
    for (IORQDatabase* db : {c_.EXDB_Name.get(), c_.SSN_Name.get()}) {
      quietly([&] { db->SetConnected(false); });
      quietly([&] { db->SetExclusive(false); });
    }
  }

  void UpdateYearDatabases() {
    os::SearchRec rec;
    int found = os::FindFirst(In(kYearDatabaseMask), os::faAnyFile, rec);
    SearchGuard guard(rec);
    for (; found == 0; found = os::FindNext(rec)) {
      IORQDatabase& exdb = *c_.EXDB_Name;
      exdb.SetDatabaseFileName(In(std::string(kYearFolder) + "\\" + rec.Name));
      exdb.SetConnected(true);
      view_.SetYearCaption(YearOf(rec.Name) + " / " + std::to_string(rec.Size));
      if (FloatVersionAtMost56(version_)) {
        c_.Query_Action_38->ExecSQL();
        RecomputeTotals(view_, c_);
        RebuildWorkDatabase();
      }
      StampWorkDatabase();
      exdb.SetConnected(false);
    }
  }

  // The four characters from the sixth: the year of "DBEX_2019.FDB".
  static std::string YearOf(const std::string& name) { return name.size() > 5 ? name.substr(5, 4) : std::string(); }

  // Rebuild with the new page settings, keeping cipher and password; the
  // outcome and the log are not looked at (an aborted rebuild leaves the
  // file as it was).
  void RebuildWorkDatabase() {
    IORQDatabase& exdb = *c_.EXDB_Name;
    int cipher = exdb.CipherId();
    exdb.SetConnected(false);
    DatabaseRebuildSettings s;
    s.RepairTables = false;
    s.Password = kWorkDatabasePassword;
    s.CipherId = cipher;
    s.PageSize = kNewPageSize;
    s.PagesPerExtent = kNewPagesPerExtent;
    s.MaxConnections = kNewMaxConnections;
    std::string log;
    exdb.ChangeDatabaseSettings(log, s);
    exdb.SetConnected(true);
  }

  void StampWorkDatabase() {
    IORQTable& t = *c_.DBCTable;
    t.Open();
    t.Edit();
    for (const StampedValue& v : kWorkDatabaseStamp) t.SetFieldText(v.Field, v.Value);
    t.Post();
    t.Close();
  }

  void UpdateWorkDatabase() {
    IORQDatabase& exdb = *c_.EXDB_Name;
    exdb.SetDatabaseFileName(In(kWorkDatabase));
    exdb.SetConnected(true);
    view_.SetProgressBar(35);
    if (FloatVersionAtMost56(version_)) {
      c_.Query_Action_38->ExecSQL();
      RebuildWorkDatabase();
    }
    view_.SetProgressBar(40);
    StampWorkDatabase();
    exdb.SetConnected(false);
    view_.SetProgressBar(44);
  }

  // Compared as text, unlike the work databases: "5.60" migrates those but
  // not this one.
  void UpdateSettingsDatabase() {
    IORQDatabase& ssn = *c_.SSN_Name;
    ssn.SetDatabaseFileName(In(kSettingsDatabase));
    ssn.SetConnected(true);
    view_.SetProgressBar(59);
    if (TextVersionAtMost56(version_)) c_.Query_SSN_37->ExecSQL();
    ssn.SetConnected(false);
    view_.SetProgressBar(61);
  }

  // Neither result is tested: extraction then writes over or beside the
  // old executable.
  void BackUpExecutable() {
    os::DeleteFile(In(kExecutableBackup));
    os::RenameFile(In(kExecutableBefore), In(kExecutableBackup));
    view_.SetProgressBar(67);
  }

  void ExtractPackage() {
    IZipKiln& zip = *c_.Archiver;
    zip.SetFileName(env_.PackagePath());
    view_.SetProgressBar(73);
    zip.SetPassword(kPackagePassword);
    view_.SetProgressBar(79);
    zip.Open();
    view_.SetProgressBar(78);
    zip.SetBaseDir(view_.InstallFolder() + "\\");
    view_.SetProgressBar(84);
    zip.ExtractByMask(kExtractMask, kExtractAttributes, "");
    // The extraction may have been complete; the package was still damaged.
    for (const std::string& warning : zip.Warnings()) view_.Log("Archiver: archive damaged: " + warning);
    view_.SetProgressBar(91);
    zip.Close();
    view_.SetProgressBar(97);
  }

  // The store is still open from the product check; "Product_Name" is kept.
  void StampStore() {
    ICoveTable& db = *c_.DB;
    db.Open();
    db.Edit();
    for (const StampedValue& v : kStoreStamp) db.SetFieldText(v.Field, v.Value);
    db.Post();
    db.Close();
    view_.SetProgressBar(100);
  }

  IMainView& view_;
  MainComponents& c_;
  const UpdateEnvironment& env_;
  std::string version_;
};

}  // namespace

RunOutcome RunUpdate(IMainView& view, MainComponents& c, const UpdateEnvironment& env) {
  return Run(view, c, env).Execute();
}

}  // namespace duz::app
