/*
 * Writes and reads the framed journal described in the header. A live journal appends checksummed
 * records at end_ and tracks, per session, pages allocated and not yet settled or committed. Parse
 * replays the bytes in order, keeping pending pages and the before-images of a commit left open,
 * and stops at the first torn record. ClaimDeadJournal and ReadDeadJournal use the first-byte lock
 * to tell a dead owner's journal from a live one.
 */
#include "sqlengine/storage/rollback_journal.h"

#include <algorithm>
#include <cstdio>

#include "crypto/crc32.h"
#include "platform/byte_order.h"
#include "platform/error.h"
#include "platform/path.h"
#include "platform/system.h"

namespace duz {

namespace {

constexpr size_t kFrameHead = 5;  // kind + payload size
constexpr size_t kFrameTail = 4;  // checksum
constexpr char kJournalInfix[] = "-journal-";

std::string I32(int32_t v) {
  std::string s(4, '\0');
  le::PutI32(reinterpret_cast<uint8_t*>(s.data()), v);
  return s;
}
std::string U64(uint64_t v) {
  std::string s(8, '\0');
  le::PutU64(reinterpret_cast<uint8_t*>(s.data()), v);
  return s;
}
const uint8_t* Bytes(const std::string& s, size_t at = 0) { return reinterpret_cast<const uint8_t*>(s.data()) + at; }

}  // namespace

// Closing drops the lock but keeps the file, so a later opener treats the journal as a dead
// process's.
TORQRollbackJournal::~TORQRollbackJournal() { file_.Close(); }

void TORQRollbackJournal::Create(const std::string& databaseFile, uint16_t pageSize, uint64_t baseOffset,
                                 int32_t commitCounter) {
  const std::string db = os::ResolvePath(databaseFile);
  // Random 64-bit hex suffixes are tried until CreateNew finds an unused name; any error other
  // than the name already existing propagates.
  for (;;) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "%08x%08x", os::Random(0xFFFFFFFFu), os::Random(0xFFFFFFFFu));
    path_ = db + kJournalInfix + suffix;
    try {
      file_ = os::File::Open(path_, os::FileAccess::ReadWrite, os::FileShare::DenyNone, os::FileCreate::CreateNew);
      break;
    } catch (const EOSError& e) {
      if (e.Code() != EEXIST) throw;
    }
  }
  // Without the lock a replaying opener would take this journal for a dead process's, so the new
  // file is removed and EBUSY raised.
  if (!file_.Lock(0, 1)) {
    file_.Close();
    os::DeleteFile(path_);
    throw EOSError(EBUSY, "lock journal '" + path_ + "'");
  }
  end_ = 0;
  pending_.clear();
  // Ten bytes of page size and base offset plus the commit counter make the 14-byte payload Parse
  // expects of 'H'.
  std::string head(10, '\0');
  le::PutU16(reinterpret_cast<uint8_t*>(head.data()), pageSize);
  le::PutU64(reinterpret_cast<uint8_t*>(head.data()) + 2, baseOffset);
  Append('H', head + I32(commitCounter));
  headerEnd_ = end_;
}

void TORQRollbackJournal::CloseAndDelete() {
  if (!file_.IsOpen()) return;
  file_.Close();
  os::DeleteFile(path_);
  pending_.clear();
}

void TORQRollbackJournal::Append(char kind, const std::string& payload) {
  std::string frame(kFrameHead, '\0');
  frame[0] = kind;
  le::PutU32(reinterpret_cast<uint8_t*>(frame.data()) + 1, static_cast<uint32_t>(payload.size()));
  frame += payload;
  // The checksum covers kind, size and payload, so a torn write anywhere in the frame fails it on
  // Parse.
  uint32_t crc = crypto::Crc32(frame.data(), frame.size());
  std::string tail(kFrameTail, '\0');
  le::PutU32(reinterpret_cast<uint8_t*>(tail.data()), crc);
  frame += tail;
  file_.WriteAt(end_, frame.data(), frame.size());
  end_ += frame.size();
  unsynced_ = true;
}

void TORQRollbackJournal::Allocated(int32_t sessionId, int32_t pageNo) {
  Append('A', I32(sessionId) + I32(pageNo));
  // Also kept in memory, so MoveTo and HasPending need not reread the file.
  pending_[sessionId].push_back(pageNo);
}

void TORQRollbackJournal::Settled(int32_t sessionId) {
  // A session with no pending allocations writes nothing and forces no flush.
  if (pending_.count(sessionId) == 0) return;
  // Durable before the pages are forgotten: once given back they may be
  // handed to others, whose commits another replay of this journal must
  // not free.
  Append('S', I32(sessionId));
  Sync();
  pending_.erase(sessionId);
}

void TORQRollbackJournal::BeginCommit(int32_t sessionId, uint64_t fileSize, int32_t commitCounter) {
  Append('B', I32(sessionId) + U64(fileSize) + I32(commitCounter));
}

void TORQRollbackJournal::BeforeImage(uint64_t position, const void* bytes, size_t count) {
  Append('P', U64(position) + std::string(static_cast<const char*>(bytes), count));
}

void TORQRollbackJournal::EndCommit(int32_t sessionId) {
  Append('E', I32(sessionId));
  pending_.erase(sessionId);
}

void TORQRollbackJournal::CommitUndone() { Append('X', std::string()); }

void TORQRollbackJournal::Sync() {
  if (!unsynced_) return;
  file_.Flush();
  unsynced_ = false;
}

void TORQRollbackJournal::MoveTo(TORQRollbackJournal& fresh) {
  for (const auto& [session, pages] : pending_)
    for (int32_t pageNo : pages) fresh.Allocated(session, pageNo);
  CloseAndDelete();
}

std::string TORQRollbackJournal::ReadAll() const {
  std::string bytes(end_, '\0');
  bytes.resize(file_.ReadAt(0, bytes.data(), bytes.size()));
  return bytes;
}

void TORQRollbackJournal::TrimWhenIdle() {
  // Only with no session pending and records past the header; the header record itself stays.
  if (!pending_.empty() || end_ == headerEnd_) return;
  file_.SetSize(headerEnd_);
  end_ = headerEnd_;
}

std::vector<std::string> TORQRollbackJournal::JournalsOf(const std::string& databaseFile) {
  const std::string db = os::ResolvePath(databaseFile);
  const std::string folder = os::ExtractFilePath(db);
  std::vector<std::string> out;
  os::SearchRec rec;
  if (os::FindFirst(db + kJournalInfix + "*", os::faAnyFile, rec) == 0) {
    do {
      if (!(rec.Attr & os::faDirectory)) out.push_back(folder + rec.Name);
    } while (os::FindNext(rec) == 0);
    os::FindClose(rec);
  }
  return out;
}

TORQJournalContent TORQRollbackJournal::Parse(const std::string& bytes) {
  TORQJournalContent c;
  std::map<int32_t, std::set<int32_t>> pending;
  int32_t committing = 0;
  size_t at = 0;
  // Each pass consumes one whole frame; a remainder too short for head and tail ends parsing.
  while (at + kFrameHead + kFrameTail <= bytes.size()) {
    const char kind = bytes[at];
    const uint32_t size = le::GetU32(Bytes(bytes, at + 1));
    // A size larger than what remains, or a checksum mismatch, marks a record cut short by a
    // crash: everything after it is ignored.
    if (size > bytes.size() - at - kFrameHead - kFrameTail) break;
    const size_t frame = kFrameHead + size;
    if (crypto::Crc32(bytes.data() + at, frame) != le::GetU32(Bytes(bytes, at + frame))) break;
    const uint8_t* p = Bytes(bytes, at + kFrameHead);
    at += frame + kFrameTail;
    if (kind == 'H' && size >= 14) {
      c.PageSize = le::GetU16(p);
      c.BaseOffset = le::GetU64(p + 2);
      c.CommitCounter = le::GetI32(p + 10);
    } else if (kind == 'A' && size >= 8) {
      pending[le::GetI32(p)].insert(le::GetI32(p + 4));
    } else if (kind == 'S' && size >= 4) {
      pending.erase(le::GetI32(p));
    } else if (kind == 'B' && size >= 16) {
      // A new commit drops any images kept from an earlier open commit; the commit counter keeps
      // the highest value seen.
      committing = le::GetI32(p);
      c.OpenCommit = true;
      c.SizeBeforeCommit = le::GetU64(p + 4);
      c.CommitCounter = std::max(c.CommitCounter, le::GetI32(p + 12));
      c.BeforeImages.clear();
    } else if (kind == 'P' && size >= 8 && c.OpenCommit) {
      c.BeforeImages.emplace_back(le::GetU64(p), std::string(reinterpret_cast<const char*>(p + 8), size - 8));
    } else if (kind == 'E' && size >= 4) {
      pending.erase(le::GetI32(p));
      // An 'E' of another session settles that session's pages but leaves the open commit as it
      // is.
      if (le::GetI32(p) == committing) {
        c.OpenCommit = false;
        c.BeforeImages.clear();
      }
    } else if (kind == 'X') {
      c.OpenCommit = false;
      c.BeforeImages.clear();
    }
  }
  // Allocations of all still-pending sessions merge into one set, so a page listed twice appears
  // once.
  for (auto& [session, pages] : pending) c.PendingPages.insert(pages.begin(), pages.end());
  return c;
}

std::optional<os::File> ClaimDeadJournal(const std::string& path) {
  try {
    os::File f = os::File::Open(path, os::FileAccess::ReadWrite, os::FileShare::DenyNone, os::FileCreate::OpenExisting);
    // The lock fails while the owner lives; on success the returned handle keeps holding it.
    if (!f.Lock(0, 1)) return std::nullopt;
    return f;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> ReadDeadJournal(const std::string& path) {
  try {
    os::File f = os::File::Open(path, os::FileAccess::Read, os::FileShare::DenyNone, os::FileCreate::OpenExisting);
    if (!f.Lock(0, 1)) return std::nullopt;
    // Read in full while the lock is held, so no other replay claims the journal during the read.
    std::string bytes(f.Size(), '\0');
    bytes.resize(f.ReadAt(0, bytes.data(), bytes.size()));
    return bytes;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace duz
