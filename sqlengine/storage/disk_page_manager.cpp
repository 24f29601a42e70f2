#include "sqlengine/storage/disk_page_manager.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "crypto/crc32.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/byte_order.h"
#include "sqlengine/orq_raise.h"
#include "sqlengine/storage/page_types.h"

namespace duz {

namespace {
constexpr int kFileLockAttempts = 4500;
constexpr unsigned kFileLockDelay = 20;
// Pages of direct internal files are never encrypted.
bool IsDirectFilePageType(uint16_t type) { return type == ptActiveSessionList || type == ptTableLocks; }
}  // namespace

TORQDiskPageManager::TORQDiskPageManager() : TORQPageManager(4096, kPageHeaderSize) {}

TORQDiskPageManager::~TORQDiskPageManager() { file_.Close(); }

void TORQDiskPageManager::ResetState() {
  base_ = 0;
  header_ = TORQMainHeader();
  crypto_ = TORQCryptoBlock();
  ciphers_.clear();
  fsm_.reset();
  map_.reset();
  readOnly_ = exclusive_ = needsRepair_ = undoOwed_ = stateOwed_ = false;
  fileLockCount_ = 0;
  fileLockPosition_ = kFileLockByte;
  ForgetMapPages();
  DiscardAllCachedPages();
  owedPages_.clear();
  settlementsOwed_.clear();
  overlay_.clear();
  deadWriterJournal_ = false;
}

uint64_t TORQDiskPageManager::PagePosition(int32_t pageNo) const {
  return base_ + kPagesOffset + static_cast<uint64_t>(pageNo) * header_.PageSize;
}

bool TORQDiskPageManager::IsMapPage(int32_t pageNo) const { return map_ && map_->IsMapPage(pageNo); }

void TORQDiskPageManager::CreateDatabase(const std::string& fileName, const TORQDatabaseCreateParams& params) {
  if (file_.IsOpen()) RaiseORQFmt(10461, "Error - database file %s is in use.", file_.FileName().c_str());
  if (params.PageSize <= kPageHeaderSize + 16 || params.PagesPerExtent == 0)
    RaiseORQ(20237, "Invalid database format");
  ResetState();
  file_.Create(fileName);
  try {
    // Journals left by dead writers of a file this one replaces would undo
    // work that never happened in it.
    DeleteDeadJournals();
    header_.PageSize = params.PageSize;
    header_.PagesPerExtent = params.PagesPerExtent;
    password_ = params.Password;
    if (!params.Password.IsEmpty()) {
      header_.Encrypted = 0xFF;
      crypto_.CipherId = params.Password.CipherId;
      for (auto& b : crypto_.CheckBlock) b = static_cast<uint8_t>(os::Random(256));
      crypto_.CheckSum = crypto::PageChecksum(crypto_.CheckBlock.data(), crypto_.CheckBlock.size());
      if (!CipherFor(crypto_.CipherId).Encrypt(crypto_.CheckBlock.data(), crypto_.CheckBlock.size()))
        RaiseORQ(30445, "Cannot open database - incorrect password");
    }
    auto mainHeader = header_.Encode();
    file_.Write(0, mainHeader.data(), mainHeader.size(), 10462);
    auto cryptoBlock = crypto_.Encode();
    file_.Write(kMainHeaderSize, cryptoBlock.data(), cryptoBlock.size(), 30438);
    auto lockBlock = EncodeLockBlock();
    file_.Write(kMainHeaderSize + kCryptoBlockSize, lockBlock.data(), lockBlock.size(), 30444);
    uint8_t zero[4] = {0, 0, 0, 0};
    file_.Write(kMainHeaderSize + kCryptoBlockSize + kLockBlockSize, zero, 4, 30404);
    SetPageGeometry(header_.PageSize, kPageHeaderSize);
    map_ = std::make_unique<TORQFreeSpaceMap>(header_.PageSize, header_.PagesPerExtent);
    fsm_ = std::make_unique<TORQDatabaseFreeSpaceManager>(static_cast<TORQMapPageStore&>(*this), header_);
  } catch (...) {
    file_.Close();
    throw;
  }
}

void TORQDiskPageManager::OpenDatabase(const std::string& fileName, const TORQPassword& password, bool readOnly,
                                       bool exclusive, bool multiUser) {
  if (file_.IsOpen()) RaiseORQFmt(10462, "Error - database file %s is in use.", file_.FileName().c_str());
  ResetState();
  if (!readOnly && !IsDatabaseFileWritable(fileName) && os::FileExists(os::ResolvePath(fileName))) readOnly = true;
  file_.Open(fileName, readOnly, exclusive && !readOnly);
  try {
    readOnly_ = readOnly;
    exclusive_ = exclusive && !readOnly;
    multiUser_ = exclusive_ ? false : multiUser;
    password_ = password;
    // The base offset is unknown until the header is found: lock at the
    // absolute position of the file-lock byte meanwhile.
    fileLockPosition_ = kFileLockByte;
    LockFile(20230);
    try {
      const uint64_t size = file_.Size();
      base_ = FindBaseOffset(size, [this](uint64_t pos, uint8_t* buf, size_t n) { return file_.ReadSome(pos, buf, n); });
      ReadFullHeader(base_);
    } catch (...) {
      UnlockFile();
      throw;
    }
    UnlockFile();
    fileLockPosition_ = base_ + kFileLockByte;
    needsRepair_ = header_.State != kStateConsistent || !(header_.FormatVersion >= kMinSoundFormatVersion);
    // A signature without the header size 76 is not a database image either.
    if (header_.Signature != std::string(kDatabaseSignature, kSignatureSize) || header_.HeaderSize != kMainHeaderSize)
      RaiseORQFmt(10470, "Invalid file format. Found signature: '%s', expected: '%s'", header_.Signature.c_str(),
                  kDatabaseSignature);
    if (header_.PageSize <= kPageHeaderSize + 16 || header_.PagesPerExtent == 0 || header_.TotalPageCount < 0 ||
        header_.HighestPageInUse < -1 || header_.HighestPageInUse >= header_.TotalPageCount)
      RaiseORQ(20237, "Invalid database format");
    cryptoOffset_ = header_.HeaderSize;
    uint8_t cryptoBytes[kCryptoBlockSize];
    file_.Read(base_ + cryptoOffset_, cryptoBytes, sizeof cryptoBytes, 30439);
    crypto_ = TORQCryptoBlock::Decode(cryptoBytes);
    if (crypto_.BlockSize != kCryptoBlockSize) RaiseORQ(20237, "Invalid database format");
    if (header_.IsEncrypted()) {
      auto check = crypto_.CheckBlock;
      if (crypto_.CipherId > kMaxCipherId || !CipherFor(crypto_.CipherId).Decrypt(check.data(), check.size()) ||
          crypto::PageChecksum(check.data(), check.size()) != crypto_.CheckSum)
        RaiseORQ(30445, "Cannot open database - incorrect password");
    }
    if (cryptoOffset_ + crypto_.BlockSize != lockBlockOffset_) RaiseORQ(20237, "Invalid database format");
    uint8_t lockSize[2];
    file_.Read(base_ + lockBlockOffset_ + lock_block_at::kBlockSize, lockSize, 2, 30442);
    nextObjectIdOffset_ = lockBlockOffset_ + le::GetU16(lockSize);
    // Every page position assumes the pages start right after these blocks.
    if (nextObjectIdOffset_ + kNextObjectIdSize != kPagesOffset) RaiseORQ(20237, "Invalid database format");
    SetPageGeometry(header_.PageSize, kPageHeaderSize);
    map_ = std::make_unique<TORQFreeSpaceMap>(header_.PageSize, header_.PagesPerExtent);
    fsm_ = std::make_unique<TORQDatabaseFreeSpaceManager>(static_cast<TORQMapPageStore&>(*this), header_);
    // Whatever a dead writer left half done is undone before anyone reads;
    // a read-only handle, which writes nothing, reads a commit it left
    // unfinished through its before-images instead (ReadHeader).
    LockFile(20230);
    try {
      if (!readOnly_) RecoverDeadJournals();
      ReadHeader();
    } catch (...) {
      UnlockFile();
      throw;
    }
    UnlockFile();
    needsRepair_ = (header_.State != kStateConsistent && !deadWriterJournal_) ||
                   !(header_.FormatVersion >= kMinSoundFormatVersion);
  } catch (...) {
    file_.Close();
    ResetState();
    throw;
  }
}

void TORQDiskPageManager::CloseDatabase() {
  CloseJournal();
  DiscardAllCachedPages();
  file_.Close();
  ResetState();
}

void TORQDiskPageManager::ReadFullHeader(uint64_t position) {
  uint8_t bytes[kMainHeaderSize];
  file_.Read(position, bytes, sizeof bytes, 10464);
  header_ = TORQMainHeader::Decode(bytes);
}

void TORQDiskPageManager::ReadHeader() {
  uint8_t bytes[kMainHeaderSize];
  file_.Read(base_, bytes, sizeof bytes, 10464);
  if (readOnly_ && RefreshOverlay(TORQMainHeader::Decode(bytes))) ReadFile(base_, bytes, sizeof bytes, 10464);
  TORQMainHeader h = TORQMainHeader::Decode(bytes);
  // A state byte left by a dead writer whose journal settles it is no
  // damage to a reader.
  if (readOnly_ && deadWriterJournal_) h.State = kStateConsistent;
  header_.TotalPageCount = h.TotalPageCount;
  header_.HighestPageInUse = h.HighestPageInUse;
  header_.CommitCounter = h.CommitCounter;
  header_.State = h.State;
}

void TORQDiskPageManager::WriteHeader() {
  auto bytes = header_.Encode();
  file_.Write(base_, bytes.data(), bytes.size(), 10462);
}

const TORQPageCipher& TORQDiskPageManager::CipherFor(uint8_t cipherId) {
  auto& c = ciphers_[cipherId];
  if (!c) c = std::make_unique<TORQPageCipher>(password_.Password, cipherId);
  return *c;
}

bool TORQDiskPageManager::LockArea(uint64_t offset, int attempts, unsigned delayMs) {
  for (int i = 0; i < attempts; ++i) {
    if (file_.LockByte(base_ + offset)) return true;
    if (i + 1 < attempts) os::Sleep(delayMs);
  }
  return false;
}

bool TORQDiskPageManager::UnlockArea(uint64_t offset) { return file_.UnlockByte(base_ + offset); }

bool TORQDiskPageManager::TestArea(uint64_t offset) {
  if (!file_.LockByte(base_ + offset)) return false;
  file_.UnlockByte(base_ + offset);
  return true;
}

void TORQDiskPageManager::LockFile(int errorNumber) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  if (fileLockCount_ > 0) {
    ++fileLockCount_;
    return;
  }
  for (int i = 0; i < kFileLockAttempts; ++i) {
    if (file_.LockByte(fileLockPosition_)) {
      fileLockCount_ = 1;
      return;
    }
    os::Sleep(kFileLockDelay);
  }
  RaiseORQ(errorNumber, "Database is locked");
}

void TORQDiskPageManager::UnlockFile() {
  std::lock_guard<std::recursive_mutex> g(Lock());
  if (fileLockCount_ <= 0) return;
  if (--fileLockCount_ > 0) return;
  if (!exclusive_) ForgetMapPages();
  file_.UnlockByte(fileLockPosition_);
}

void TORQDiskPageManager::ReadDirect(uint64_t offset, void* buffer, size_t count, int readError) {
  ReadFile(base_ + offset, buffer, count, readError);
}

void TORQDiskPageManager::WriteDirect(uint64_t offset, const void* buffer, size_t count, int writeError) {
  file_.Write(base_ + offset, buffer, count, writeError);
}

int32_t TORQDiskPageManager::GetTotalPageCount() {
  std::lock_guard<std::recursive_mutex> g(Lock());
  LockFile(20236);
  try {
    ReadHeader();
  } catch (...) {
    UnlockFile();
    throw;
  }
  UnlockFile();
  return header_.TotalPageCount;
}

void TORQDiskPageManager::AllocatePageNo(TORQPage& page) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  LockFile(20231);
  bool journaled = false;
  try {
    ReadHeader();
    RecoverIfInterrupted();
    const int32_t total = header_.TotalPageCount, highest = header_.HighestPageInUse;
    // The page is journaled before the maps mark it, under state byte 1, so
    // that it is given back if this process dies before settling it.
    journaled = EnsureJournal();
    if (journaled) SetState(kStateCommitting);
    allocatingSession_ = page.SessionId;
    page.PageNo = fsm_->AllocatePage();
    allocatingSession_ = kInvalidSessionId;
    if (journaled) SetState(kStateConsistent);
    else if (total != header_.TotalPageCount || highest != header_.HighestPageInUse) WriteHeader();
  } catch (...) {
    allocatingSession_ = kInvalidSessionId;
    // Others must not take a live process's failed allocation for a crash;
    // a page it may have marked is given back with its journal.
    if (journaled) {
      try {
        SetState(kStateConsistent);
      } catch (...) {
      }
    }
    UnlockFile();
    throw;
  }
  UnlockFile();
  page.AllocateBuffer();
  TORQPageHeader(page.Buffer()).Init(ptEmpty, RandomInitialChangeCounter());
}

void TORQDiskPageManager::FreePageNo(int32_t pageNo) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  LockFile(20232);
  try {
    ReadHeader();
    const int32_t total = header_.TotalPageCount, highest = header_.HighestPageInUse;
    fsm_->FreePage(pageNo);
    if (total != header_.TotalPageCount || highest != header_.HighestPageInUse) WriteHeader();
  } catch (...) {
    UnlockFile();
    throw;
  }
  UnlockFile();
}

void TORQDiskPageManager::Truncate() {
  std::lock_guard<std::recursive_mutex> g(Lock());
  LockFile(20232);
  try {
    ReadHeader();
    RecoverIfInterrupted();
    const int32_t total = header_.TotalPageCount;
    const bool journaled = EnsureJournal();
    if (journaled) SetState(kStateCommitting);
    fsm_->Truncate();
    if (journaled) SetState(kStateConsistent);
    else if (total != header_.TotalPageCount) WriteHeader();
  } catch (...) {
    UnlockFile();
    throw;
  }
  UnlockFile();
  DiscardAllCachedPages();
}

void TORQDiskPageManager::FlushFile() { file_.Flush(); }

bool TORQDiskPageManager::ReadPage(TORQPage& page) {
  if (page.PageNo < 0) {
    page.AllocateBuffer();
    page.Header().SetChangeCounter(kFreedChangeCounter);
    return false;
  }
  // The read fills the whole page, so a fresh buffer is not cleared first;
  // a failed or short read clears it so that no stale bytes are left.
  const bool fresh = !page.HasBuffer();
  if (page.PageSize() == header_.PageSize) page.AllocateBufferForOverwrite();
  else page.AllocateBuffer();
  try {
    ReadFile(PagePosition(page.PageNo), page.Buffer(), header_.PageSize, 20299);
  } catch (const std::exception&) {
    if (fresh) page.ZeroBuffer();
    page.Header().SetChangeCounter(kFreedChangeCounter);
    return false;
  }
  TORQPageHeader h = page.Header();
  if (header_.IsEncrypted() && !IsMapPage(page.PageNo) && !IsDirectFilePageType(h.PageType())) {
    bool ok = CipherFor(h.CipherId()).Decrypt(page.Data(), page.DataSize());
    if (!NoChecks() && (!ok || crypto::PageChecksum(page.Data(), page.DataSize()) != h.Checksum()))
      RaiseORQFmt(30446, "Decrypt page error. Check CRC failed. PageNo: %d", page.PageNo);
  }
  page.Loaded = true;
  return true;
}

void TORQDiskPageManager::WritePage(TORQPage& page) {
  if (commitActive_) {
    Protect(page.PageNo);
    if (++commitPagesWritten_ == commitPagesToWrite_ / 2 + 1) CommitPoint("pages-half-written");
  }
  TORQPageHeader h = page.Header();
  h.SetChangeCounter(NextChangeCounter(h.ChangeCounter()));
  if (header_.IsEncrypted() && !IsMapPage(page.PageNo) && page.EncryptOnWrite) {
    h.SetCipherId(SessionCipherId());
    h.SetChecksum(crypto::PageChecksum(page.Data(), page.DataSize()));
    // Encrypt a copy: the cached image stays plaintext.
    std::vector<uint8_t> out(page.Buffer(), page.Buffer() + header_.PageSize);
    if (!CipherFor(SessionCipherId()).Encrypt(out.data() + kPageHeaderSize, page.DataSize()))
      RaiseORQFmt(10469, "Encrypt page error. PageNo: %d", page.PageNo);
    file_.Write(PagePosition(page.PageNo), out.data(), out.size(), 10469);
  } else {
    file_.Write(PagePosition(page.PageNo), page.Buffer(), header_.PageSize, 10469);
  }
}

void TORQDiskPageManager::FreePage(int32_t sessionId, int32_t pageNo) {
  if (IsMapPage(pageNo)) RaiseORQFmt(30434, "Cannot delete PFS or EAM page. PageNo=%d", pageNo);
  TORQPageManager::FreePage(sessionId, pageNo);
}

TORQPage* TORQDiskPageManager::GetPage(int32_t sessionId, int32_t pageNo, bool validate, uint8_t pageType) {
  if (IsMapPage(pageNo)) RaiseORQFmt(30434, "Cannot delete PFS or EAM page. PageNo=%d", pageNo);
  return TORQPageManager::GetPage(sessionId, pageNo, validate, pageType);
}

// The commit protocol: state byte 1; the journal gets the before-images of
// everything the commit overwrites (synced); the pages are written (and
// synced); the journal records the commit's end; state byte 2. A process
// that dies anywhere in between leaves state byte 1 and a journal whose
// replay undoes the commit whole.
void TORQDiskPageManager::CommitSession(int32_t sessionId) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  if (!SessionHasChanges(sessionId)) return;
  LockFile(20213);
  try {
    ReadHeader();
    RecoverIfInterrupted();
    const bool journaled = EnsureJournal();
    SetState(kStateCommitting);
    SessionPages& pages = Session(sessionId);
    // Pages a failed rollback still owes hold nothing: the commit frees them.
    const std::vector<int32_t> owed = TakeOwedPages(sessionId);
    pages.Freed.insert(pages.Freed.end(), owed.begin(), owed.end());
    const std::vector<int32_t> allocated = pages.Allocated, freed = pages.Freed;
    try {
      if (journaled) BeginCommitJournal(sessionId);
      if (OnCommitStarted) OnCommitStarted();
      TORQPageManager::CommitSession(sessionId);
      if (journaled) {
        // Synced before the end is journaled: safe against power loss too.
        file_.Flush();
        CommitPoint("pages-written");
        // Until its end is journaled the commit can still be undone.
        journal_->EndCommit(sessionId);
        commitActive_ = false;
        CommitPoint("commit-journaled");
      }
    } catch (...) {
      if (journaled && commitActive_) {
        // Put the file back as it was; the caller's rollback then gives the
        // session's new pages back.
        pages.Allocated = allocated;
        pages.Freed = freed;
        try {
          UndoCommitInProcess();
        } catch (...) {
        }
      } else if (journaled) {
        // The journal failed before any page was written: only the state
        // byte changed.
        try {
          SetState(kStateConsistent);
        } catch (...) {
        }
      }
      // Still owed: the rollback that follows gives them back.
      if (!owed.empty()) {
        std::erase_if(pages.Freed, [&](int32_t p) { return std::find(owed.begin(), owed.end(), p) != owed.end(); });
        owedPages_[sessionId] = owed;
      }
      commitActive_ = false;
      throw;
    }
    // The commit is whole on disk: what fails from here on is owed to the
    // file, not reported as a failed commit.
    try {
      ReadHeader();
      header_.CommitCounter += 1;
      SetState(kStateConsistent);
    } catch (const std::exception&) {
      stateOwed_ = true;
    }
    if (journaled) {
      try {
        TidyJournal();
      } catch (const std::exception&) {
      }
    }
  } catch (...) {
    UnlockFile();
    throw;
  }
  UnlockFile();
}

// Giving back the pages of a session that allocated some is a change of
// several writes too: under state byte 1, the journal settled at its end.
std::vector<int32_t> TORQDiskPageManager::TakeOwedPages(int32_t sessionId) {
  auto it = owedPages_.find(sessionId);
  if (it == owedPages_.end()) return {};
  std::vector<int32_t> owed;
  LockFile(20232);
  try {
    // A page the failed give-back did free is not freed twice.
    for (int32_t p : it->second)
      if (fsm_->IsPageUsed(p)) owed.push_back(p);
  } catch (...) {
    UnlockFile();
    throw;
  }
  UnlockFile();
  owedPages_.erase(it);
  return owed;
}

void TORQDiskPageManager::RollbackSession(int32_t sessionId) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  {
    const std::vector<int32_t> owed = TakeOwedPages(sessionId);
    std::vector<int32_t>& allocated = Session(sessionId).Allocated;
    allocated.insert(allocated.end(), owed.begin(), owed.end());
  }
  const std::vector<int32_t> allocated = Session(sessionId).Allocated;
  if (!journal_ || !journal_->IsOpen() || Session(sessionId).Allocated.empty()) {
    TORQPageManager::RollbackSession(sessionId);
    if (journal_ && journal_->IsOpen()) journal_->Settled(sessionId);
    return;
  }
  LockFile(20232);
  try {
    ReadHeader();
    RecoverIfInterrupted();
    SetState(kStateCommitting);
    TORQPageManager::RollbackSession(sessionId);
    // The pages are back: what fails from here on (the journal or the state
    // byte cannot be written) is owed to the file, not a failed rollback.
    if (SettleOrOwe(sessionId)) {
      try {
        ReadHeader();
        SetState(kStateConsistent);
        TidyJournal();
      } catch (const std::exception&) {
        stateOwed_ = true;
      }
    }
  } catch (...) {
    // A file that cannot take the rollback now (a full disk): the session's
    // pages go all the same, its allocations stay in the journal, which
    // gives them back when it is replayed. A misuse (a page still handed
    // out) leaves the lists as they were.
    SessionPages& pages = Session(sessionId);
    bool discard = true;
    for (size_t i = 0; i < pages.Private.Count(); ++i)
      if (pages.Private.At(i)->UseCount > 0 || !pages.Private.At(i)->Dirty) discard = false;
    if (discard) {
      pages.Private.TakeAll();
      pages.Savepoints.clear();
      // Its allocations, given back or not, are owed until a later
      // rollback or commit settles them (or the journal's replay).
      owedPages_[sessionId] = allocated;
      pages.Allocated.clear();
      pages.Freed.clear();
    }
    UnlockFile();
    throw;
  }
  UnlockFile();
}

bool TORQDiskPageManager::IsPageValidated(int32_t sessionId, TORQPage& page) {
  if (!multiUser_) return true;
  std::optional<int32_t> v = tableCache_.CurrentVersion(sessionId);
  if (!v) return false;
  TORQPageValidation* e = page.Validation(sessionId);
  return e && e->Set && e->TableVersion == *v;
}

void TORQDiskPageManager::SetPageValidated(int32_t sessionId, TORQPage& page) {
  if (!multiUser_) return;
  if (std::optional<int32_t> v = tableCache_.CurrentVersion(sessionId)) page.SetValidation(sessionId, *v);
}

void TORQDiskPageManager::ValidateAgainstFile(TORQPage& page) {
  uint8_t counter[4];
  int32_t onDisk = kFreedChangeCounter;
  try {
    ReadFile(PagePosition(page.PageNo) + kPhChangeCounter, counter, 4, 20197);
    onDisk = le::GetI32(counter);
  } catch (const std::exception&) {
  }
  if (onDisk == kFreedChangeCounter || onDisk == page.Header().ChangeCounter()) return;
  if (!ReadPage(page))
    RaiseORQFmt(20299, "Error reading database file page. Page No: %d, type %d", page.PageNo, page.Header().PageType());
}

int32_t TORQDiskPageManager::NewObjectId() {
  std::lock_guard<std::recursive_mutex> g(Lock());
  if (!LockArea(nextObjectIdOffset_, kFileLockAttempts, kFileLockDelay))
    RaiseORQ(30401, "Cannot get NextObjectID. File area is Locked.");
  int32_t value = 0;
  try {
    uint8_t bytes[4];
    file_.Read(base_ + nextObjectIdOffset_, bytes, 4, 30400);
    value = le::GetI32(bytes) + 1;
    if (!readOnly_) {
      le::PutI32(bytes, value);
      file_.Write(base_ + nextObjectIdOffset_, bytes, 4, 30404);
    } else {
      value += static_cast<int32_t>(os::Random(10000));
    }
  } catch (...) {
    UnlockArea(nextObjectIdOffset_);
    throw;
  }
  UnlockArea(nextObjectIdOffset_);
  return value;
}

void TORQDiskPageManager::ReadMapPage(int32_t pageNo, uint8_t* buffer) {
  const bool keep = fileLockCount_ > 0 || exclusive_;
  if (keep) {
    auto it = mapPages_.find(pageNo);
    if (it != mapPages_.end() && it->second.size() == header_.PageSize) {
      std::copy(it->second.begin(), it->second.end(), buffer);
      return;
    }
  }
  ReadFile(PagePosition(pageNo), buffer, header_.PageSize, 20299);
  if (keep) mapPages_[pageNo].assign(buffer, buffer + header_.PageSize);
}

void TORQDiskPageManager::WriteMapPage(int32_t pageNo, const uint8_t* buffer) {
  Protect(pageNo);
  // A failed write leaves the page on disk unknown.
  mapPages_.erase(pageNo);
  file_.Write(PagePosition(pageNo), buffer, header_.PageSize, 10469);
  if (fileLockCount_ > 0 || exclusive_) mapPages_[pageNo].assign(buffer, buffer + header_.PageSize);
}

void TORQDiskPageManager::SetPageCount(int32_t totalPages) {
  if (commitActive_) {
    // Free pages cut off need nothing back, the map pages among them do.
    const int64_t now = (static_cast<int64_t>(file_.Size()) - static_cast<int64_t>(base_ + kPagesOffset)) /
                        header_.PageSize;
    for (int64_t p = totalPages; p < now; ++p)
      if (IsMapPage(static_cast<int32_t>(p))) Protect(static_cast<int32_t>(p));
  }
  mapPages_.erase(mapPages_.lower_bound(totalPages), mapPages_.end());
  file_.SetSize(base_ + kPagesOffset + static_cast<uint64_t>(totalPages) * header_.PageSize);
}

void TORQDiskPageManager::MarkPageFreed(int32_t pageNo) {
  Protect(pageNo);
  uint8_t bytes[4];
  le::PutI32(bytes, kFreedChangeCounter);
  file_.Write(PagePosition(pageNo) + kPhChangeCounter, bytes, 4, 20198);
}

void TORQDiskPageManager::PageAboutToBeUsed(int32_t pageNo) {
  if (!journal_ || !journal_->IsOpen() || allocatingSession_ == kInvalidSessionId) return;
  journal_->Allocated(allocatingSession_, pageNo);
  CommitPoint("allocation-journaled");
}

void TORQDiskPageManager::SetState(uint8_t state) {
  header_.State = state;
  WriteHeader();
}

}  // namespace duz
