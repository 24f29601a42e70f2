/*
 * Copies one table into a table of another database file, in two modes. In the strict mode any
 * error raises; in repair mode read and write failures are logged and the copy goes on or ends
 * with false. TORQTableCopier checks the source, opens a temporary target database and creates the
 * target table from the source cursor's definitions. It then moves records in bulk-update batches,
 * reporting progress that can stop the copy. TORQSourceState restores the source dataset's open
 * state and position when the copy returns or raises.
 */
#include "sqlengine/api/orq_table_copy.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/error.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"
#include "sqlengine/api/orq_database.h"
#include "sqlengine/api/orq_session.h"
#include "sqlengine/api/orq_table.h"
#include "sqlengine/session/local_cursor.h"
#include "sqlengine/session/local_session.h"
#include "sqlengine/sql/value/base_types.h"
#include "sqlengine/storage/blob/blob_header.h"
#include "sqlengine/orq_raise.h"
#include "sqlengine/storage/records/record_manager.h"

namespace duz {
namespace {

// Records, and BLOB bytes, written between two commits of the target: they
// bound the pages a copy keeps dirty in memory.
constexpr int kRecordsPerCommit = 2000;
// size_t(4) << 20 is 4 MiB of BLOB content per batch.
constexpr size_t kBlobBytesPerCommit = size_t(4) << 20;
// Progress is reported every this many records.
constexpr int kRecordsPerProgress = 256;

TORQLocalSession& LocalSessionOf(TORQDatabase& db) {
  auto* s = dynamic_cast<TORQLocalSession*>(&db.Handle());
  if (!s) RaiseORQ(10641, "Error creating table handle");
  return *s;
}

bool SameFile(const std::string& a, const std::string& b) {
  // Paths are resolved before the case-insensitive comparison, so different spellings of one file
  // compare equal.
  return SameText(os::ResolvePath(a), os::ResolvePath(b));
}

// Restores the source table's open state and position however the copy ends.
class TORQSourceState {
 public:
  explicit TORQSourceState(TORQTable& t) : table_(t), wasActive_(t.Active()) {
    // A bookmark is kept only for a table that was open with one available.
    if (wasActive_ && t.BookmarkAvailable()) bookmark_ = t.Bookmark();
  }
  ~TORQSourceState() {
    try {
      // The source is always closed, and reopened only if it was open before the copy; a bookmark
      // that is no longer valid is ignored.
      table_.Close();
      if (!wasActive_) return;
      table_.Open();
      if (!bookmark_.empty() && table_.BookmarkValid(bookmark_)) table_.GotoBookmark(bookmark_);
    } catch (...) {
      // The copy's own outcome is what the caller hears about.
    }
  }

 private:
  TORQTable& table_;
  bool wasActive_;
  TBookmark bookmark_;
};

class TORQTableCopier {
 public:
  TORQTableCopier(TORQTable& source, const TORQTableCopyOptions& o, std::string& log)
      : source_(source), o_(o), log_(log) {}

  bool Run();

 private:
  // Raises the copy error, or in repair mode logs it and answers false.
  bool Refuse(int number, const std::string& message);
  bool CopyRecords(TORQLocalCursor& from, TORQLocalCursor& to);
  static void CarryAutoincCounters(TORQLocalCursor& from, TORQLocalCursor& to);
  bool Report(int64_t done, int64_t total);

  TORQTable& source_;
  const TORQTableCopyOptions& o_;
  std::string& log_;
  std::string targetName_;
};

bool TORQTableCopier::Refuse(int number, const std::string& message) {
  // Outside repair mode the message is raised; in repair mode it only goes to the log.
  if (!o_.Repair) RaiseORQ(number, message);
  AppendMaintenanceLog(log_, message);
  return false;
}

bool TORQTableCopier::Report(int64_t done, int64_t total) {
  if (!o_.Progress) return true;
  const int span = o_.ProgressTo - o_.ProgressFrom;
  // Example: with a range of 40 to 60 and 512 of 1024 records done, the percent is 40 + 20 * 512 /
  // 1024 = 50. A total of 0 reports the end of the range, 60.
  const int percent = o_.ProgressFrom + (total > 0 ? static_cast<int>(span * done / total) : span);
  return o_.Progress(percent);
}

bool TORQTableCopier::Run() {
  TORQDatabase* sourceDb = source_.Database();
  const std::string& name = source_.TableName();
  targetName_ = o_.TargetTableName.empty() ? name : o_.TargetTableName;
  // The restorer is built before the source is closed, so it captures the state the caller left.
  TORQSourceState restore(source_);

  // A table that opens normally must also have its field objects; one read
  // in repair mode is opened through the repair cursor only.
  source_.Close();
  if (!o_.Repair) {
    source_.Open();
    // Every visible field of the opened cursor must have a field object on the dataset; otherwise
    // error 20297 is raised.
    for (int i = 0; i < source_.Cursor()->FieldCount(); ++i) {
      const std::string& field = source_.Cursor()->VisibleFieldDefs()[i].Name;
      if (!source_.FindField(field))
        RaiseORQFmt(20297, "Cannot copy table \"%s\". Field object for field \"%s\" is not created.", name.c_str(),
                    field.c_str());
    }
    // The database is read again after Open, in case opening gave the dataset one.
    sourceDb = source_.Database();
  } else if (!sourceDb) {
    // In repair mode with no database on the dataset, the named session is activated and its
    // database of that name is found or made as a temporary.
    sourceDb = &TORQSessionList::Instance().OpenSession(source_.SessionName()).OpenDatabase(source_.DatabaseName());
  }
  sourceDb->Open();

  TORQDatabase target;
  target.SetSessionName(sourceDb->SessionName());
  // A fresh GUID in the name keeps the target from matching any other database of the session.
  target.SetDatabaseName("TempDb" + os::GuidToString(os::CreateGuid()));
  target.SetDatabaseFileName(o_.TargetFileName);
  target.SetPassword(o_.TargetPassword);
  target.SetSilentMode(true);
  // The copy is refused when the target is the same file after path resolution and the table names
  // match, ignoring case; a different target name in the same file is allowed.
  if (SameFile(o_.TargetFileName, sourceDb->DatabaseFileName()) && SameText(targetName_, name))
    return Refuse(30447, Format("Cannot copy table '%s.%s' into it self", sourceDb->DatabaseName().c_str(),
                                    name.c_str()));
  target.Open();

  TORQCursorSettings readSettings;
  readSettings.TableName = name;
  // The source is read through its own read-only cursor, separate from the dataset's, with the
  // repair setting passed on.
  readSettings.ReadOnly = true;
  readSettings.Repair = o_.Repair;
  TORQLocalCursor from(LocalSessionOf(*sourceDb), readSettings);
  try {
    from.OpenTable();
  } catch (const std::exception& e) {
    // In repair mode a table that cannot be opened is logged and left out, and the copy answers
    // false.
    if (!o_.Repair) throw;
    AppendMaintenanceLog(log_, Format("Table '%s' could not be read and was left out: %s", name.c_str(), e.what()));
    return false;
  }

  if (target.TableExists(targetName_)) {
    if (!o_.Overwrite)
      return Refuse(30448, Format("Table '%s.%s' already exists", o_.TargetFileName.c_str(), targetName_.c_str()));
    TORQCursorSettings drop;
    drop.TableName = targetName_;
    // With Overwrite an existing target table is deleted before it is recreated.
    TORQLocalCursor(LocalSessionOf(target), drop).DeleteTable();
  }

  TORQCursorSettings writeSettings;
  writeSettings.TableName = targetName_;
  writeSettings.NoDefaults = true;
  TORQLocalCursor to(LocalSessionOf(target), writeSettings);
  to.FieldDefs().Assign(from.FieldDefs());
  if (o_.WithIndexes) {
    to.IndexDefs().Assign(from.IndexDefs());
    to.ConstraintDefs().Assign(from.ConstraintDefs());
  } else {
    // Without the indexes, only the constraints that do not need one.
    for (int i = 0; i < from.ConstraintDefs().Count(); ++i) {
      const TORQConstraintDef& c = from.ConstraintDefs()[i];
      // Without indexes, primary and unique constraints are left out and the other constraints are
      // cloned.
      if (c.Type != ctPrimary && c.Type != ctUnique) to.ConstraintDefs().Add(c.Clone());
    }
  }
  // The target numbers its own objects.
  for (int i = 0; i < to.ConstraintDefs().Count(); ++i) to.ConstraintDefs()[i].ObjectId = -1;
  for (int i = 0; i < to.IndexDefs().Count(); ++i) to.IndexDefs()[i].RootPageNo = -1;
  try {
    to.CreateTable();
  } catch (const std::exception& e) {
    return Refuse(30450, Format("Create table '%s.%s' error: '%s'", o_.TargetFileName.c_str(),
                                    targetName_.c_str(), e.what()));
  }
  to.OpenTable();
  return CopyRecords(from, to);
}

bool TORQTableCopier::CopyRecords(TORQLocalCursor& from, TORQLocalCursor& to) {
  const TORQRecordLayout& layout = from.Layout();
  // Layouts of equal memory size are copied as one block; otherwise non-BLOB values are copied
  // field by field.
  const bool sameLayout = layout.MemorySize() == to.Layout().MemorySize();
  std::vector<int> blobFields;
  for (int i = 0; i < layout.FieldCount(); ++i)
    if (IsBlobType(layout.BaseType(i))) blobFields.push_back(i);

  const int64_t total = from.GetRecordCount();
  std::vector<uint8_t> in = from.NewRecordBuffer();
  std::vector<uint8_t> out = to.NewRecordBuffer();
  int64_t done = 0;
  size_t blobBytes = 0;
  bool stopped = false;
  from.SetToBegin();
  to.BeginBulkUpdate();
  try {
    for (;;) {
      int result;
      try {
        result = from.GetRecord(in.data(), nmNext);
      } catch (const std::exception& e) {
        if (!o_.Repair) throw;
        AppendMaintenanceLog(log_, Format("Table '%s': reading stopped after %lld records: %s", from.TableName().c_str(),
                                   static_cast<long long>(done), e.what()));
        // In repair mode a read error ends the loop, keeping the records already posted.
        break;
      }
      if (result != nrOk) break;
      to.InitRecordBuffer(out.data());
      if (sameLayout) {
        std::memcpy(out.data(), in.data(), static_cast<size_t>(layout.MemorySize()));
        // The BLOB slots hold the source's references; the values go below.
        for (int f : blobFields) {
          // Zeroing the reference and cache handle and marking the field null leaves an empty BLOB
          // unless content is set in the next loop.
          std::memset(out.data() + layout.MemoryOffset(f), 0, kBlobReferenceSize + sizeof(uint32_t));  // reference + cache handle
          layout.SetNull(out.data(), f, true);
        }
      } else {
        for (int f = 0; f < from.FieldCount(); ++f)
          if (!IsBlobType(layout.BaseType(from.TableFieldOf(f)))) to.CopyFieldValue(out.data(), f, from, in.data(), f);
      }
      for (int f : blobFields) {
        // A NULL BLOB stays NULL in the target.
        if (layout.IsNull(in.data(), f)) continue;
        try {
          const std::string content = from.BlobContent(in.data(), f);
          blobBytes += content.size();
          to.SetBlobContent(out.data(), f, content);
        } catch (const std::exception& e) {
          if (!o_.Repair) throw;
          AppendMaintenanceLog(log_, Format("Table '%s', record %lld: the value of BLOB field '%s' was lost: %s",
                                     from.TableName().c_str(), static_cast<long long>(done + 1),
                                     from.FieldDefs()[f].Name.c_str(), e.what()));
        }
      }
      try {
        // In repair mode a record the target refuses is logged and skipped, but it is still
        // counted in done.
        to.Post(out.data(), nullptr, true);
      } catch (const std::exception& e) {
        if (!o_.Repair) throw;
        AppendMaintenanceLog(log_, Format("Table '%s', record %lld was left out: %s", from.TableName().c_str(),
                                   static_cast<long long>(done + 1), e.what()));
      }
      // The buffer is freed after each post and initialized again for the next record.
      to.FreeRecordBuffer(out.data());
      ++done;
      // Example: after 2000 records, or once 4 MiB of BLOB content has piled up, the batch is
      // committed and a new one begun, so a later error rolls back only the open batch.
      if (done % kRecordsPerCommit == 0 || blobBytes >= kBlobBytesPerCommit) {
        blobBytes = 0;
        to.CommitBulkUpdate();
        to.BeginBulkUpdate();
      }
      // Progress is reported every 256 records. A false answer stops the copy: the records posted
      // so far are still committed, but the autoinc counters are not carried over.
      if (done % kRecordsPerProgress == 0 && !Report(done, total)) {
        stopped = true;
        break;
      }
    }
    if (!stopped) CarryAutoincCounters(from, to);
    to.CommitBulkUpdate();
  } catch (...) {
    to.FreeRecordBuffer(out.data());
    // Any error rolls back the open batch; batches committed earlier stay in the target.
    to.RollbackBulkUpdate();
    throw;
  }
  if (stopped) return false;
  if (o_.Repair) {
    const int64_t claimed = from.ClaimedRecordCount();
    // Repair mode logs the gap between the record count the table claims and the records read.
    if (claimed > done)
      AppendMaintenanceLog(log_, Format("Table '%s': %lld of %lld records could not be read", from.TableName().c_str(),
                                 static_cast<long long>(claimed - done), static_cast<long long>(claimed)));
  }
  // The final report shows the end of the range, and its answer becomes the result of the copy.
  return Report(total, total);
}

// The copy's counters go on from the source's, so that a row inserted after
// the copy does not get a number the source already gave out (rows deleted
// at the end of the table took theirs with them); never below a value the
// copy holds.
void TORQTableCopier::CarryAutoincCounters(TORQLocalCursor& from, TORQLocalCursor& to) {
  std::vector<int64_t> counters = from.AutoincCounters();
  const std::vector<int64_t> copied = to.AutoincCounters();
  // Counter lists of different lengths are left alone.
  if (counters.size() != copied.size()) return;
  // Example: a source counter of 120 and a copy counter of 95 give 120. The target is written only
  // when some counter changed.
  for (size_t i = 0; i < counters.size(); ++i) counters[i] = std::max(counters[i], copied[i]);
  if (counters != copied) to.SetAutoincCounters(counters);
}

}  // namespace

void AppendMaintenanceLog(std::string& log, const std::string& line) {
  // A newline goes only between lines, never before the first.
  if (!log.empty()) log += "\n";
  log += line;
}

bool CopyTableToDatabase(TORQTable& source, const TORQTableCopyOptions& options, std::string& log) {
  return TORQTableCopier(source, options, log).Run();
}

}  // namespace duz
