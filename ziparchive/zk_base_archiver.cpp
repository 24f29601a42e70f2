#include "ziparchive/zk_base_archiver.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>

#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/path.h"
#include "platform/text.h"
#include "ziparchive/dos_time.h"
#include "ziparchive/zip_mask.h"
#include "ziparchive/zk_messages.h"

namespace duz {
namespace {

// One lock for every archive component of the process: two components never
// extract at the same time. Recursive, so an event handler may extract too.
std::recursive_mutex& ExtractionLock() {
  static std::recursive_mutex lock;
  return lock;
}

std::string ToBackslashes(std::string name) {
  for (char& c : name)
    if (c == '/') c = '\\';
  return name;
}

std::string FolderPartLower(const std::string& name) {
  return AnsiLowerCase(ToBackslashes(os::ExtractFilePath(name)));
}

}  // namespace

bool ZKIsRemovableDrive(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':' && (path[0] == 'A' || path[0] == 'a' || path[0] == 'B' || path[0] == 'b'))
    return true;
  return os::GetDriveType(path) == os::DriveType::Removable;
}

TZKBaseArchiver::~TZKBaseArchiver() = default;

void TZKBaseArchiver::RaiseError(int code, const std::string& arg, const std::string& cause) const {
  throw MakeZKException(Name, code, arg, cause);
}

void TZKBaseArchiver::Open() {
  if (os::ExtractFileName(FileName).empty()) RaiseError(zk::kBlankFileName);
  const bool exists = os::FileExists(FileName);
  Close();
  SpanningMode = TZKSpanningMode::smNone;
  if (!exists) {
    // A name that does not exist opens a new, empty archive.
    file_ = os::File::Open(FileName, os::FileAccess::ReadWrite, os::FileShare::DenyWrite,
                           os::FileCreate::CreateNew);
    newArchive_ = true;
  } else {
    // Read-write denying writes when the file allows it, else read-only with
    // full sharing (read-only file or medium, file in use). Tried in one step:
    // a separate probe could let another opener in between.
    try {
      file_ = os::File::Open(FileName, os::FileAccess::ReadWrite, os::FileShare::DenyWrite,
                             os::FileCreate::OpenExisting);
    } catch (const EOSError&) {
      file_ = os::File::Open(FileName, os::FileAccess::Read, os::FileShare::DenyNone, os::FileCreate::OpenExisting);
    }
    try {
      LoadDirectory();
    } catch (...) {
      Close();
      throw;
    }
  }
  active_ = true;
  if (AfterOpen) AfterOpen();
}

void TZKBaseArchiver::Close() noexcept {
  if (file_.IsOpen() && newArchive_) {
    try {
      if (file_.Size() == 0) WriteEmptyArchive();
    } catch (...) {
      // Nothing to report from a close.
    }
  }
  file_.Close();
  items_.clear();
  comment_.clear();
  warnings_.clear();
  newArchive_ = false;
  active_ = false;
}

void TZKBaseArchiver::SelectEntries(const std::string& fileMask, uint32_t searchAttr,
                                    const std::string& exclusionMask) {
  for (auto& item : items_) item.Selected = false;
  const std::string maskFolder = FolderPartLower(fileMask);
  for (auto& item : items_) {
    if (!Options.Recurse && FolderPartLower(item.Name) != maskFolder) continue;
    if (!ZKMatchesMask(item.Name, fileMask)) continue;
    // Hidden, system, volume and directory entries need their bit in the
    // filter; read-only and archive bits never exclude.
    if ((item.ExternalAttr & 0x1E & ~searchAttr) != 0) continue;
    if (!exclusionMask.empty() && ZKMatchesMask(item.Name, exclusionMask)) continue;
    item.Selected = true;
  }
}

void TZKBaseArchiver::ExtractByMask(const std::string& fileMask, uint32_t searchAttr,
                                    const std::string& exclusionMask) {
  if (!active_) RaiseError(zk::kArchiveNotOpen);
  SelectEntries(fileMask, searchAttr, exclusionMask);

  std::lock_guard<std::recursive_mutex> guard(ExtractionLock());
  removableFolders_.clear();
  lastFolderKnown_ = false;
  readyFolders_.clear();
  entryTimes_.clear();
  processed_ = 0;
  doneBytes_ = 0;
  cancel_ = false;
  selectedCount_ = 0;
  selectedBytes_ = 0;
  for (const auto& item : items_)
    if (item.Selected) {
      ++selectedCount_;
      selectedBytes_ += item.CompressedSize64;
    }
  OverallProgress(0, TZKProgressPhase::ppStart);

  // The base folder with its delimiter, made again only when an event
  // handler changes BaseDir.
  std::string base, baseOf;
  for (size_t i = 0; i < items_.size() && !cancel_; ++i) {
    if (!items_[i].Selected) continue;
    bool stop = false;
    for (;;) {
      const std::string displayName = ToBackslashes(items_[i].Name);
      try {
        skip_ = false;
        bool confirm = true;
        if (OnConfirmProcessFile) OnConfirmProcessFile(displayName, confirm);
        if (!confirm) break;
        if (BaseDir.empty()) {
          base = os::IncludeTrailingPathDelimiter(os::CurrentDir());
          baseOf.clear();
        } else if (base.empty() || BaseDir != baseOf) {
          base = os::IncludeTrailingPathDelimiter(BaseDir);
          baseOf = BaseDir;
        }
        FileProgress(displayName, 0, TZKProgressPhase::ppStart);
        if (cancel_) {
          stop = true;
          break;
        }
        ExtractEntry(i, displayName, base);
        FileProgress(displayName, 100, TZKProgressPhase::ppEnd);
        ++processed_;
        break;
      } catch (const EZKException& e) {
        const TZKAction action = HandleFailure(displayName, e);
        if (action == TZKAction::fxaRetry) continue;
        if (action == TZKAction::fxaAbort) stop = true;
        break;
      }
    }
    if (stop) break;
  }
  OverallProgress(100, TZKProgressPhase::ppEnd);
}

TZKAction TZKBaseArchiver::HandleFailure(const std::string& displayName, const EZKException& error) {
  if (OnProcessFileFailure) {
    TZKAction action = TZKAction::fxaAbort;
    OnProcessFileFailure(displayName, error, action);
    return action;
  }
  // The cause, when known, replaces the guess about the disk.
  const std::string text = error.Cause().empty()
                               ? Format("%s. File processing error, possibly disk is full", error.what())
                               : Format("%s. File processing error: %s", error.what(), error.Cause().c_str());
  switch (Dialogs().MessageBox(text, "Confirm", MsgButtons::AbortRetryIgnore, MsgIcon::Question)) {
    case MsgResult::Retry: return TZKAction::fxaRetry;
    case MsgResult::Ignore: return TZKAction::fxaIgnore;
    default: return TZKAction::fxaAbort;
  }
}

bool TZKBaseArchiver::ConfirmOverwrite(const TZKDirItem& item, const std::string& target) {
  const uint32_t entryTime = static_cast<uint32_t>(item.ModDate) << 16 | item.ModTime;
  auto targetTime = [&]() -> uint32_t {
    auto t = os::GetFileLastWriteTime(target);
    return t ? UnixToDosDateTime(*t) : 0;
  };
  switch (Options.OverwriteMode) {
    case TZKOverwriteMode::omAlways: return true;
    case TZKOverwriteMode::omNever: return false;
    case TZKOverwriteMode::omIfNewer: return entryTime > targetTime();
    case TZKOverwriteMode::omIfOlder: return entryTime < targetTime();
    case TZKOverwriteMode::omPrompt: {
      bool confirm = false;
      std::string dest = target;
      if (OnConfirmOverwrite) {
        OnConfirmOverwrite(ToBackslashes(item.Name), dest, confirm);
      } else {
        confirm = Dialogs().MessageBox(Format("File \"%s\" already exists. Overwrite it?", target.c_str()),
                                       "Confirm", MsgButtons::YesNo, MsgIcon::Question) == MsgResult::Yes;
      }
      return confirm;
    }
  }
  return true;
}

void TZKBaseArchiver::ExtractEntry(size_t index, const std::string& displayName, const std::string& base) {
  const TZKDirItem& item = items_[index];
  // Names that would leave the base folder are refused before anything is
  // created; a name set by OnExtractFile is the program's own and is trusted.
  if (const char* reason = ZKRefusedNameReason(item.Name)) RaiseError(zk::kUnsafeEntryName, displayName, reason);
  std::string name = displayName;
  uint32_t attributes = item.ExternalAttr;
  if (OnExtractFile) OnExtractFile(name, attributes, item);

  const bool fullPath = name.find(':') != std::string::npos || name.find("\\\\") != std::string::npos;
  const std::string prefix = fullPath ? std::string() : base;
  if (Options.CreateDirs) {
    // Built in a buffer kept between entries: most folders are known ones.
    std::string& folder = folderBuffer_;
    folder.assign(prefix).append(name, 0, os::FilePathLength(name));
    errno = 0;
    if (!folder.empty() && !readyFolders_.contains(folder)) {
      if (!os::DirectoryExists(folder) && !os::ForceDirectories(folder))
        RaiseError(zk::kCannotCreateDir, os::ExcludeTrailingPathDelimiter(folder),
                   errno ? std::strerror(errno) : "");
      readyFolders_.insert(folder);
    }
  } else {
    name = os::ExtractFileName(name);
  }
  if (item.IsDirectory()) return;

  const std::string target = prefix + name;
  // Most targets are new: the exclusive create itself says whether one exists.
  os::File out = CreateTarget(target);
  // A file that is replaced keeps its place until the new one is whole: the
  // data goes to a temporary file beside it, which then takes its name, so
  // that a failing entry (a full disk) does not cost the installation the
  // file it had.
  std::string written = target;
  if (!out.IsOpen()) {
    if (os::FileExists(target)) {
      const uint32_t attr = os::GetFileAttributes(target);
      if (!Options.ReplaceReadOnly && attr != os::kInvalidFileAttributes && (attr & os::faReadOnly)) return;
      if (!ConfirmOverwrite(item, target)) return;
      try {
        written = os::UniqueTempFileName(os::ExtractFilePath(target), "~zk");
        out = os::File::Open(written, os::FileAccess::Write, os::FileShare::Exclusive, os::FileCreate::OpenExisting);
      } catch (const EOSError& e) {
        if (written != target) os::DeleteFile(written);
        RaiseError(zk::kCannotCreateFile, target, std::strerror(e.Code()));
      }
    } else {
      out = CreateTarget(target);
      if (!out.IsOpen()) RaiseError(zk::kCannotCreateFile, target, std::strerror(EEXIST));
    }
  }

  std::exception_ptr failure;
  try {
    WriteEntryData(index, displayName, out);
  } catch (...) {
    failure = std::current_exception();
  }
  out.SetLastWriteTime(EntryTime(item));
  if (Options.FlushBuffers && TargetIsRemovable(target)) {
    try {
      out.Flush();
    } catch (const EOSError&) {
      if (!failure) failure = std::current_exception();
    }
  }
  out.Close();
  if (skip_ || cancel_ || failure) {
    os::DeleteFile(written);
    if (failure) std::rethrow_exception(failure);
    return;
  }
  if (written != target) {
    os::SetFileAttributes(target, 0);
    errno = 0;
    if (!os::ReplaceFile(written, target)) {
      const int error = errno ? errno : EACCES;
      os::DeleteFile(written);
      RaiseError(zk::kCannotCreateFile, target, std::strerror(error));
    }
  }
  // Of the attributes only read-only has an effect on this system, and the
  // file was just created writable: nothing to change without it.
  if (Options.SetAttributes && (attributes & os::faReadOnly)) os::SetFileAttributes(target, attributes);
}

std::time_t TZKBaseArchiver::EntryTime(const TZKDirItem& item) {
  const uint32_t key = static_cast<uint32_t>(item.ModDate) << 16 | item.ModTime;
  const auto [it, added] = entryTimes_.try_emplace(key, 0);
  if (added) it->second = DosDateTimeToUnix(item.ModDate, item.ModTime);
  return it->second;
}

os::File TZKBaseArchiver::CreateTarget(const std::string& target) {
  try {
    return os::File::Open(target, os::FileAccess::Write, os::FileShare::Exclusive, os::FileCreate::CreateNew);
  } catch (const EOSError& e) {
    if (e.Code() != EEXIST) RaiseError(zk::kCannotCreateFile, target, std::strerror(e.Code()));
  }
  return {};
}

bool TZKBaseArchiver::TargetIsRemovable(const std::string& target) {
  // Asking the system walks its device tree; a folder's drive does not
  // change during one extraction.
  // Consecutive targets mostly share their folder: compared in place first.
  const std::string_view folderView(target.data(), os::FilePathLength(target));
  if (lastFolderKnown_ && folderView == lastFolder_) return lastFolderRemovable_;
  std::string folder(folderView);
  const auto known = removableFolders_.find(folder);
  const bool removable = known != removableFolders_.end() ? known->second : ZKIsRemovableDrive(target);
  removableFolders_.emplace(folder, removable);
  lastFolder_ = std::move(folder);
  lastFolderKnown_ = true;
  lastFolderRemovable_ = removable;
  return removable;
}

void TZKBaseArchiver::ReportChunk(const std::string& displayName, uint64_t compressedDone, uint64_t compressedSize,
                                  uint64_t chunkBytes) {
  doneBytes_ += chunkBytes;
  FileProgress(displayName, compressedSize ? 100.0 * static_cast<double>(compressedDone) / compressedSize : 100.0,
               TZKProgressPhase::ppProcess);
  OverallProgress(selectedBytes_ ? 100.0 * static_cast<double>(doneBytes_) / selectedBytes_ : 100.0,
                  TZKProgressPhase::ppProcess);
}

void TZKBaseArchiver::FileProgress(const std::string& name, double percent, TZKProgressPhase phase) {
  if (!OnFileProgress) return;
  bool cancel = false;
  OnFileProgress(name, percent, phase, cancel);
  if (cancel) cancel_ = true;
}

void TZKBaseArchiver::OverallProgress(double percent, TZKProgressPhase phase) {
  if (!OnOverallProgress) return;
  bool cancel = false;
  OnOverallProgress(percent, phase, cancel);
  if (cancel) cancel_ = true;
}

}  // namespace duz
