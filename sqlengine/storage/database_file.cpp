/*
 * Wraps one platform file handle for the database, adding error reporting and a one-time recovery.
 * Create and Open set the handle and remember the name and the read-only and exclusive flags, and
 * Recover uses these to reopen the same file in the same mode when the handle goes bad. Read,
 * Write, Size, SetSize and Flush each retry once after a successful Recover, and otherwise raise
 * an engine error with the OS code and text. ReadSome, LockByte and UnlockByte turn failures into
 * 0 or false instead of raising. The I/O and lock methods first require an open handle.
 */
#include "sqlengine/storage/database_file.h"

#include <cerrno>
#include <cstring>

#include "platform/error.h"
#include "platform/path.h"
#include "platform/system.h"
#include "sqlengine/orq_raise.h"

namespace duz {

namespace {
// OS errors keep their own error number; any other exception is reported as EIO.
int CodeOf(const std::exception& e) {
  if (auto* os = dynamic_cast<const EOSError*>(&e)) return os->Code();
  return EIO;
}
// OS errors are described by the C library text for their number; others use their own what()
// message.
std::string TextOf(const std::exception& e) {
  if (auto* os = dynamic_cast<const EOSError*>(&e)) return std::strerror(os->Code());
  return e.what();
}
}  // namespace

TORQDatabaseFile::~TORQDatabaseFile() { file_.Close(); }

// Raises error 30376 naming the operation; each I/O and lock method calls this before touching the
// handle.
void TORQDatabaseFile::RequireOpen(const char* operation) const {
  if (!file_.IsOpen()) RaiseORQFmt(30376, "Cannot perform this operation (%s) on a closed file", operation);
}

void TORQDatabaseFile::Create(const std::string& fileName) {
  // An already open handle is refused rather than replaced, so the caller must Close first.
  if (file_.IsOpen()) RaiseORQFmt(30377, "Cannot perform this operation (%s) on a opened file", "Create");
  if (fileName.empty()) RaiseORQ(30374, "Cannot create file with blank FileName");
  const std::string path = os::ResolvePath(fileName);
  // An existing file at the path is deleted first, with its attributes reset to normal before the
  // delete.
  if (os::FileExists(path)) {
    os::SetFileAttributes(path, os::faNormal);
    os::DeleteFile(path);
  }
  try {
    file_ = os::File::Open(path, os::FileAccess::ReadWrite, os::FileShare::DenyNone, os::FileCreate::CreateAlways);
  } catch (const std::exception& e) {
    RaiseORQFmt(30361, "Cannot create file: '%s' Error code: %d. ErrorMessage: %s", fileName.c_str(), CodeOf(e),
                TextOf(e).c_str());
  }
  // The unresolved name is stored and Recover resolves it again on each reopen; these fields
  // change only after the open succeeded.
  fileName_ = fileName;
  readOnly_ = false;
  exclusive_ = false;
}

void TORQDatabaseFile::Open(const std::string& fileName, bool readOnly, bool exclusive) {
  if (file_.IsOpen()) RaiseORQFmt(30377, "Cannot perform this operation (%s) on a opened file", "Open");
  const std::string path = os::ResolvePath(fileName);
  // A read-only open always shares freely, so the exclusive flag matters only for read-write
  // opens, though it is stored as given.
  try {
    if (readOnly)
      file_ = os::File::Open(path, os::FileAccess::Read, os::FileShare::DenyNone, os::FileCreate::OpenExisting);
    else
      file_ = os::File::Open(path, os::FileAccess::ReadWrite,
                             exclusive ? os::FileShare::Exclusive : os::FileShare::DenyNone,
                             os::FileCreate::OpenExisting);
  } catch (const std::exception& e) {
    RaiseORQFmt(30364, "Cannot open file:'%s' Error code: %d. ErrorMessage: %s", fileName.c_str(), CodeOf(e),
                TextOf(e).c_str());
  }
  fileName_ = fileName;
  readOnly_ = readOnly;
  exclusive_ = exclusive;
}

void TORQDatabaseFile::Close() {
  if (!file_.IsOpen()) return;
  file_.Close();
}

bool TORQDatabaseFile::Recover() {
  // Returns true without reopening when a size query on the current handle still works, so the
  // caller just runs the failed operation once more.
  try {
    (void)file_.Size();
    return true;
  } catch (const std::exception&) {
  }
  // The handle itself went bad: reopen it, up to three times a second apart.
  for (int attempt = 0; attempt < 3; ++attempt) {
    try {
      file_.Close();
      const std::string path = os::ResolvePath(fileName_);
      file_ = readOnly_ ? os::File::Open(path, os::FileAccess::Read, os::FileShare::DenyNone, os::FileCreate::OpenExisting)
                        : os::File::Open(path, os::FileAccess::ReadWrite,
                                         exclusive_ ? os::FileShare::Exclusive : os::FileShare::DenyNone,
                                         os::FileCreate::OpenExisting);
      return true;
    } catch (const std::exception&) {
      // The pause also follows the third failed attempt, so a recovery that fails takes about
      // three seconds before returning false.
      os::Sleep(1000);
    }
  }
  return false;
}

// Runs op, and on its first failure tries Recover and runs op once more. A second failure, or a
// failed recovery, raises `error` with the position, the count, the current file size and the OS
// code of the last exception.
void TORQDatabaseFile::WithRecovery(const char* verb, uint64_t position, size_t count, int error,
                                    const std::function<void()>& op) {
  for (int attempt = 0;; ++attempt) {
    try {
      op();
      return;
    } catch (const std::exception& e) {
      if (attempt == 0 && Recover() && file_.IsOpen()) continue;
      uint64_t size = 0;
      // The size is only for the message, so a failure to read it leaves 0 and the original error
      // is still reported.
      try {
        size = file_.IsOpen() ? file_.Size() : 0;
      } catch (const std::exception&) {
      }
      RaiseORQFmt(error,
                  "Cannot %s file: '%s' Position = %lld, Count = %d, FilePosition = %lld, FileSize = %lld, "
                  "ErrorCode:%d. ErrorMessage: %s",
                  verb, fileName_.c_str(), static_cast<long long>(position), static_cast<int>(count),
                  static_cast<long long>(position), static_cast<long long>(size), CodeOf(e), TextOf(e).c_str());
    }
  }
}

void TORQDatabaseFile::Read(uint64_t position, void* buffer, size_t count, int readError) {
  RequireOpen("Read");
  // Unlike ReadSome, a failure here is retried after recovery and then raises readError.
  WithRecovery("Read from", position, count, readError, [&] { file_.ReadExactAt(position, buffer, count); });
}

size_t TORQDatabaseFile::ReadSome(uint64_t position, void* buffer, size_t count) {
  RequireOpen("Read");
  try {
    // Any failure yields 0 with no recovery, the same value as an empty read, so a 0 result does
    // not tell the two apart.
    return file_.ReadAt(position, buffer, count);
  } catch (const std::exception&) {
    return 0;
  }
}

void TORQDatabaseFile::Write(uint64_t position, const void* buffer, size_t count, int writeError) {
  RequireOpen("Write");
  WithRecovery("Write to", position, count, writeError, [&] {
    // A short write becomes an ENOSPC OS error, so it goes through the same recovery and is
    // reported with that code.
    if (file_.WriteAt(position, buffer, count) != count) throw EOSError(ENOSPC, "short write");
  });
}

uint64_t TORQDatabaseFile::Size() {
  RequireOpen("GetFileSize");
  // Follows the same one-retry pattern as WithRecovery, but returns the size and raises 30371 on
  // failure.
  for (int attempt = 0;; ++attempt) {
    try {
      return file_.Size();
    } catch (const std::exception& e) {
      if (attempt == 0 && Recover() && file_.IsOpen()) continue;
      RaiseORQFmt(30371, "Cannot Get File Size for file: '%s'. ErrorCode:%d. ErrorMessage: %s", fileName_.c_str(),
                  CodeOf(e), TextOf(e).c_str());
    }
  }
}

// Sets the file length to size bytes, with one retry after recovery and error 30370 otherwise.
void TORQDatabaseFile::SetSize(uint64_t size) {
  RequireOpen("SetFileSize");
  for (int attempt = 0;; ++attempt) {
    try {
      file_.SetSize(size);
      return;
    } catch (const std::exception& e) {
      if (attempt == 0 && Recover() && file_.IsOpen()) continue;
      RaiseORQFmt(30370, "Cannot Truncate File '%s' to %lld bytes. ErrorCode:%d. ErrorMessage: %s", fileName_.c_str(),
                  static_cast<long long>(size), CodeOf(e), TextOf(e).c_str());
    }
  }
}

void TORQDatabaseFile::Flush() {
  RequireOpen("Flush");
  for (int attempt = 0;; ++attempt) {
    try {
      file_.Flush();
      return;
    } catch (const std::exception& e) {
      if (attempt == 0 && Recover() && file_.IsOpen()) continue;
      RaiseORQFmt(30379, "Cannot flush file buffers for file: '%s'. ErrorCode:%d. ErrorMessage: %s",
                  fileName_.c_str(), CodeOf(e), TextOf(e).c_str());
    }
  }
}

// Locks the single byte at position; a refused lock and any exception both give false, so the
// caller decides whether to try again.
bool TORQDatabaseFile::LockByte(uint64_t position) {
  RequireOpen("Lock");
  try {
    return file_.Lock(position, 1);
  } catch (const std::exception&) {
    return false;
  }
}

bool TORQDatabaseFile::UnlockByte(uint64_t position) {
  RequireOpen("Unlock");
  try {
    return file_.Unlock(position, 1);
  } catch (const std::exception&) {
    return false;
  }
}

// Checks writability without changing the content. A missing file or the read-only attribute gives
// false. Otherwise the first byte, when there is one, is read and written back unchanged. An empty
// file counts as writable once the read-write open succeeds, and any exception gives false.
bool IsDatabaseFileWritable(const std::string& fileName) {
  const std::string path = os::ResolvePath(fileName);
  uint32_t attr = os::GetFileAttributes(path);
  if (attr == os::kInvalidFileAttributes || (attr & os::faReadOnly)) return false;
  try {
    os::File f = os::File::Open(path, os::FileAccess::ReadWrite, os::FileShare::DenyNone, os::FileCreate::OpenExisting);
    uint8_t b = 0;
    if (f.ReadAt(0, &b, 1) == 1 && f.WriteAt(0, &b, 1) != 1) return false;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace duz
