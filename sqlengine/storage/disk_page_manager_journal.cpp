// The rollback journal side of the disk page manager: keeping this process's
// journal, protecting what a commit overwrites, and replaying the journals
// of processes that died.
#include <vector>

#include "platform/file.h"
#include "platform/path.h"
#include "sqlengine/storage/disk_page_manager.h"

namespace duz {

namespace {
// The file as it was when the journal's open commit began.
void WriteBack(TORQDatabaseFile& file, const TORQJournalContent& content) {
  if (file.Size() != content.SizeBeforeCommit) file.SetSize(content.SizeBeforeCommit);
  for (const auto& [position, image] : content.BeforeImages) file.Write(position, image.data(), image.size(), 10469);
}
}  // namespace

bool TORQDiskPageManager::EnsureJournal() {
  if (journal_ && journal_->IsOpen()) return true;
  if (readOnly_ || !file_.IsOpen()) return false;
  try {
    auto journal = std::make_unique<TORQRollbackJournal>();
    journal->Create(file_.FileName(), header_.PageSize, base_, header_.CommitCounter);
    journal_ = std::move(journal);
    return true;
  } catch (const std::exception&) {
    // A folder that takes no new file: the commit goes on as the file
    // format alone allows, without a way back after a crash.
    return false;
  }
}

void TORQDiskPageManager::CloseJournal() {
  if ((stateOwed_ || !settlementsOwed_.empty()) && !readOnly_) {
    try {
      LockFile(20232);
      try {
        SettleOwedUndo();
      } catch (...) {
      }
      UnlockFile();
    } catch (const std::exception&) {
    }
  }
  if (!journal_ || !journal_->IsOpen()) return;
  try {
    // A journal with work owed to the file (pages to give back, a commit to
    // undo, a state byte to write) is replayed, or stays for the next opener.
    if (!journal_->HasPending() && !undoOwed_ && !stateOwed_) {
      journal_->CloseAndDelete();
    } else if (!readOnly_) {
      // Sessions that never settled their pages: give them back now.
      LockFile(20232);
      try {
        journal_.reset();
        RecoverDeadJournals();
      } catch (...) {
        UnlockFile();
        throw;
      }
      UnlockFile();
    }
  } catch (const std::exception&) {
    // The journal stays for the next opener.
  }
  journal_.reset();
}

void TORQDiskPageManager::TidyJournal() {
  journal_->TrimWhenIdle();
  if (!journal_->Overgrown()) return;
  auto fresh = std::make_unique<TORQRollbackJournal>();
  fresh->Create(file_.FileName(), header_.PageSize, base_, header_.CommitCounter);
  journal_->MoveTo(*fresh);
  journal_ = std::move(fresh);
}

void TORQDiskPageManager::DeleteDeadJournals() {
  for (const std::string& path : TORQRollbackJournal::JournalsOf(file_.FileName())) {
    if (auto dead = ClaimDeadJournal(path)) {
      dead->Close();
      os::DeleteFile(path);
    }
  }
}

void TORQDiskPageManager::RecoverIfInterrupted() {
  SettleOwedUndo();
  if (fileLockCount_ == 1 && header_.State == kStateCommitting && !readOnly_) {
    RecoverDeadJournals();
    ReadHeader();
  }
}

void TORQDiskPageManager::RecoverDeadJournals() {
  const std::string own = journal_ && journal_->IsOpen() ? journal_->Path() : std::string();
  for (const std::string& path : TORQRollbackJournal::JournalsOf(file_.FileName())) {
    if (path == own) continue;
    std::optional<os::File> dead = ClaimDeadJournal(path);
    if (!dead) continue;  // its process lives
    std::string bytes(dead->Size(), '\0');
    bytes.resize(dead->ReadAt(0, bytes.data(), bytes.size()));
    const TORQJournalContent content = TORQRollbackJournal::Parse(bytes);
    // A journal of another file that once had this name, or of a later
    // state of this one (an older copy was put back), is dropped.
    ReadHeader();
    if (content.PageSize == header_.PageSize && content.BaseOffset == base_ &&
        header_.CommitCounter >= content.CommitCounter)
      ReplayJournal(content);
    dead->Close();
    os::DeleteFile(path);
  }
}

void TORQDiskPageManager::ReplayJournal(const TORQJournalContent& content) {
  ReadHeader();
  SetState(kStateCommitting);
  if (content.OpenCommit) {
    WriteBack(file_, content);
    ForgetMapPages();  // written back behind the kept copies
    ReadHeader();
    SetState(kStateCommitting);
  }
  MatchFileToHeader();
  for (int32_t pageNo : content.PendingPages)
    if (!IsMapPage(pageNo) && fsm_->IsPageUsed(pageNo)) fsm_->FreePage(pageNo);
  header_.CommitCounter += 1;  // cached pages of other processes must not be trusted
  SetState(kStateConsistent);
  DiscardAllCachedPages();
}

void TORQDiskPageManager::MatchFileToHeader() {
  const uint64_t start = base_ + kPagesOffset;
  const uint64_t size = file_.Size();
  if (size < start) return;
  const int64_t filePages = static_cast<int64_t>((size - start) / header_.PageSize);
  if (filePages > header_.TotalPageCount) {
    // Grown by an allocation that never reached the header.
    file_.SetSize(start + static_cast<uint64_t>(header_.TotalPageCount) * header_.PageSize);
  } else if (filePages < header_.TotalPageCount && filePages > header_.HighestPageInUse) {
    // Cut by a truncation that never reached the header.
    header_.TotalPageCount = static_cast<int32_t>(filePages);
    WriteHeader();
  }
}

void TORQDiskPageManager::Protect(int32_t pageNo) {
  if (!commitActive_ || pageNo < 0 || !protected_.insert(pageNo).second) return;
  const uint64_t position = PagePosition(pageNo);
  if (position + header_.PageSize > commitFileSize_) return;  // beyond the file the commit started with
  std::vector<uint8_t> bytes(header_.PageSize);
  file_.Read(position, bytes.data(), bytes.size(), 20299);
  journal_->BeforeImage(position, bytes.data(), bytes.size());
  // Taken while the pages are being written: durable before the write.
  if (commitJournalSynced_) journal_->Sync();
}

void TORQDiskPageManager::BeginCommitJournal(int32_t sessionId) {
  commitFileSize_ = file_.Size();
  journal_->BeginCommit(sessionId, commitFileSize_, header_.CommitCounter);
  TORQMainHeader before = header_;
  before.State = kStateConsistent;
  const auto headerBytes = before.Encode();
  journal_->BeforeImage(base_, headerBytes.data(), headerBytes.size());
  protected_.clear();
  commitActive_ = true;
  commitJournalSynced_ = false;
  commitPagesWritten_ = 0;
  SessionPages& pages = Session(sessionId);
  // Pages the session allocated held nothing: nothing to put back.
  protected_.insert(pages.Allocated.begin(), pages.Allocated.end());
  commitPagesToWrite_ = static_cast<int32_t>(pages.Private.Count());
  for (size_t i = 0; i < pages.Private.Count(); ++i) Protect(pages.Private.At(i)->PageNo);
  for (int32_t pageNo : pages.Freed) {
    Protect(pageNo);
    Protect(static_cast<int32_t>(map_->PfsPageOf(pageNo)));
    Protect(static_cast<int32_t>(map_->EamPageOfExtent(map_->ExtentOf(pageNo))));
  }
  CommitPoint("journal-written");
  journal_->Sync();
  commitJournalSynced_ = true;
}

void TORQDiskPageManager::UndoCommitInProcess() {
  commitActive_ = false;
  // The cache may hold pages of the commit: they go even when the file
  // cannot be put back yet.
  ForgetMapPages();
  DiscardAllCachedPages();
  if (!undoOwed_) {
    // Until the file is put back no other process may build on it: the
    // file lock stays taken (the count the caller releases aside).
    undoOwed_ = true;
    ++fileLockCount_;
  }
  const TORQJournalContent content = TORQRollbackJournal::Parse(journal_->ReadAll());
  if (content.OpenCommit) WriteBack(file_, content);
  ForgetMapPages();  // written back behind the kept copies
  DiscardAllCachedPages();
  try {
    journal_->CommitUndone();
  } catch (const std::exception&) {
    // A journal that cannot say so would have the file put back again
    // over later commits: it goes (pages it kept pending may stay marked).
    journal_->CloseAndDelete();
  }
  undoOwed_ = false;
  --fileLockCount_;
  try {
    ReadHeader();
    if (header_.State != kStateConsistent) SetState(kStateConsistent);
  } catch (const std::exception&) {
    stateOwed_ = true;
  }
}

bool TORQDiskPageManager::SettleOrOwe(int32_t sessionId) {
  try {
    journal_->Settled(sessionId);
    return true;
  } catch (const std::exception&) {
  }
  // The journal still lists the pages, free again: whoever took one before
  // the settlement is journaled would have it freed under him by a replay.
  // Until then no process may allocate, and one that finds this process
  // gone sees state byte 1 and replays first.
  if (settlementsOwed_.empty()) ++fileLockCount_;
  settlementsOwed_.insert(sessionId);
  return false;
}

void TORQDiskPageManager::SettleOwedUndo() {
  if (undoOwed_ && journal_ && journal_->IsOpen()) UndoCommitInProcess();
  if (!settlementsOwed_.empty()) {
    // A journal that went meanwhile lists nothing any more.
    if (journal_ && journal_->IsOpen()) {
      while (!settlementsOwed_.empty()) {
        journal_->Settled(*settlementsOwed_.begin());
        settlementsOwed_.erase(settlementsOwed_.begin());
      }
    }
    settlementsOwed_.clear();
    --fileLockCount_;
    stateOwed_ = true;
  }
  if (stateOwed_) {
    ReadHeader();
    SetState(kStateConsistent);
    stateOwed_ = false;
  }
}

}  // namespace duz
