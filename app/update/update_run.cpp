#include "app/update/update_run.h"

#include "app/update/installation_check.h"
#include "app/update/install_files.h"
#include "app/update/messages.h"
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
    for (const char* name : {kStoreFile, kExecutable, kSettingsDatabase, kWorkDatabase, kMarkerFile}) {
      if (!os::FileExists(In(name))) {
        ShowMessage(kMsgApplicationNotFound);
        return RunOutcome::InstallationMissing;
      }
    }
    if (RunOutcome r = CheckProduct(); r != RunOutcome::Completed) return r;

    view_.SetProgressBar(10);
    view_.SetCircularPosition(0);
    view_.SetCircularVisible(true);
    view_.SetYearCaptionVisible(true);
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
