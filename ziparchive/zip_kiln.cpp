#include "ziparchive/zip_kiln.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "crypto/crc32.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/system.h"
#include "ziparchive/zip_crypt.h"
#include "ziparchive/zip_format.h"
#include "ziparchive/zk_messages.h"

namespace duz {

using namespace zipfmt;

namespace {

constexpr size_t kMaxChunk = 1u << 20;
constexpr size_t kMinChunk = 512;
constexpr size_t kOutputBuffer = 256u << 10;
// Part of the archive kept in memory while extracting: the local headers and
// data of consecutive small entries come from one read.
constexpr size_t kArchiveWindow = 64u << 10;
// Deflate cannot expand beyond about 1032:1; a larger declared ratio says
// nothing about the output of one chunk.
constexpr double kMaxDeflateRatio = 1032.0;

// Calls found(pos) for every occurrence of the 4-byte signature in
// [from, to) of the file, in order; found returns where the search goes on
// (moved past pos when it is not), or nullopt to stop.
void ScanForSignature(const os::File& file, uint64_t from, uint64_t to, uint32_t signature,
                      const std::function<std::optional<uint64_t>(uint64_t)>& found) {
  constexpr size_t kBlock = 1u << 16;
  std::vector<uint8_t> buffer(kBlock + 3);
  uint64_t pos = from;
  while (pos + 4 <= to) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kBlock + 3, to - pos));
    const size_t got = file.ReadAt(pos, buffer.data(), want);
    if (got < 4) return;
    const uint64_t blockEnd = pos + got - 3;  // the next block starts here
    uint64_t next = blockEnd;
    for (size_t i = 0; i + 4 <= got; ++i) {
      if (buffer[i] != 'P' || le::GetU32(buffer.data() + i) != signature) continue;
      const auto resume = found(pos + i);
      if (!resume) return;
      const uint64_t at = std::max(*resume, pos + i + 1);
      if (at >= blockEnd) {
        next = at;
        break;
      }
      i = static_cast<size_t>(at - pos) - 1;
    }
    if (got < want && next == blockEnd) return;
    pos = next;
  }
}

// True when a ZIP record (or the end of the file) starts at pos: what follows
// an entry's data in a sound archive.
// Extra block id of the WinZip AES encryption scheme.
constexpr uint16_t kAesExtraId = 0x9901;

bool HasExtraBlock(const std::string& extra, uint16_t id) {
  const auto* p = reinterpret_cast<const uint8_t*>(extra.data());
  for (size_t pos = 0; pos + 4 <= extra.size(); pos += 4 + le::GetU16(p + pos + 2))
    if (le::GetU16(p + pos) == id) return true;
  return false;
}

bool IsDiskFull(int error) { return error == ENOSPC || error == EDQUOT; }

std::string SystemErrorText(int error) { return std::strerror(error); }

bool RecordStartsAt(const os::File& file, uint64_t pos, uint64_t fileSize) {
  if (pos == fileSize) return true;
  uint8_t sig[4];
  if (pos > fileSize || file.ReadAt(pos, sig, sizeof sig) != sizeof sig) return false;
  const uint32_t s = le::GetU32(sig);
  return s == kLocalHeaderSig || s == kCentralHeaderSig || s == kEndRecordSig || s == kZip64EndSig ||
         s == kDescriptorSig;
}

}  // namespace

size_t ZKChunkSize(uint64_t remaining, double expansionRatio, uint64_t availableMemory) {
  size_t chunk = static_cast<size_t>(std::min<uint64_t>(kMaxChunk, remaining));
  if (availableMemory == 0) return chunk;
  const double ratio = std::clamp(expansionRatio, 1.0, kMaxDeflateRatio);
  while (chunk >= kMinChunk && ratio * static_cast<double>(chunk) * 20.0 >= static_cast<double>(availableMemory))
    chunk /= 2;
  return std::max<size_t>(chunk, 1);
}

TZipKiln::~TZipKiln() { Close(); }

uint8_t* TZipKiln::ByteBuffer::Get(size_t count) {
  // Not zero-filled: every byte handed out is written before it is read.
  if (count > capacity_) {
    bytes_.reset(new uint8_t[count]);
    capacity_ = count;
  }
  return bytes_.get();
}

void TZipKiln::WriteEmptyArchive() {
  uint8_t end[kEndRecordSize] = {'P', 'K', 5, 6};
  file_.WriteAt(0, end, sizeof end);
}

void TZipKiln::LoadDirectory() {
  windowLength_ = 0;
  displacement_ = 0;
  recovered_ = false;
  fileSize_ = file_.Size();
  const size_t tailSize = static_cast<size_t>(std::min<uint64_t>(fileSize_, kEndSearchWindow));
  const uint64_t tailStart = fileSize_ - tailSize;
  std::vector<uint8_t> tail(tailSize);
  if (tailSize) file_.ReadExactAt(tailStart, tail.data(), tailSize);
  if (const auto endPos = FindEndRecord(tail.data(), tailSize, fileSize_)) {
    const uint8_t* end = tail.data() + (*endPos - tailStart);
    comment_.assign(reinterpret_cast<const char*>(end + kEndRecordSize), le::GetU16(end + 20));
    if (!ReadCentralDirectory(*endPos, end, true)) RaiseError(zk::kInvalidArchive);
    FindStubDisplacement();
    return;
  }
  // Bytes appended behind the archive: the last end record whose directory
  // is whole entry headers is the archive's own. One followed by more ZIP
  // records belongs to an archive stored inside this one.
  for (const uint64_t pos : EndRecordCandidates(tail.data(), tailSize, fileSize_)) {
    const uint8_t* end = tail.data() + (pos - tailStart);
    const uint64_t after = pos + kEndRecordSize + le::GetU16(end + 20);
    if (after < fileSize_ && RecordStartsAt(file_, after, fileSize_)) continue;
    bool whole = false;
    try {
      whole = ReadCentralDirectory(pos, end, false);
    } catch (const EZKException&) {
    } catch (const EOSError&) {
    }
    if (!whole) continue;
    const uint16_t commentLength = le::GetU16(end + 20);
    comment_.assign(reinterpret_cast<const char*>(end + kEndRecordSize), commentLength);
    warnings_.push_back(Format("%llu bytes follow the end of the archive",
                               static_cast<unsigned long long>(fileSize_ - pos - kEndRecordSize - commentLength)));
    FindStubDisplacement();
    return;
  }
  if (!OpenCorruptedArchives()) RaiseError(zk::kArchiveDamaged);
  Recover();
}

bool TZipKiln::ReadCentralDirectory(uint64_t endPos, const uint8_t* endRecord, bool exact) {
  items_.clear();
  const EndRecord er = ParseEndRecord(endRecord);
  uint64_t directoryEnd = endPos;
  uint64_t count = er.TotalEntries;
  uint64_t directorySize = er.DirectorySize;
  bool zip64 = false;

  if (endPos > kZip64LocatorSize) {
    uint8_t locator[kZip64LocatorSize];
    file_.ReadExactAt(endPos - kZip64LocatorSize, locator, sizeof locator);
    if (le::GetU32(locator) == kZip64LocatorSig) {
      uint8_t z64[kZip64EndSize];
      auto readZip64At = [&](uint64_t pos) {
        return pos + kZip64EndSize <= fileSize_ && file_.ReadAt(pos, z64, sizeof z64) == sizeof z64 &&
               le::GetU32(z64) == kZip64EndSig;
      };
      uint64_t z64Pos = le::GetU64(locator + 8);
      // With data in front of the archive the locator's offset is off by
      // its length; the record normally sits right before the locator.
      if (!readZip64At(z64Pos)) {
        const uint64_t before = endPos - kZip64LocatorSize;
        if (before < kZip64EndSize || !readZip64At(before - kZip64EndSize)) RaiseError(zk::kNoZip64EndRecord);
        z64Pos = before - kZip64EndSize;
      }
      const Zip64EndRecord z = ParseZip64EndRecord(z64);
      directoryEnd = z64Pos;
      count = z.TotalEntries;
      directorySize = z.DirectorySize;
      zip64 = true;
    }
  }

  // The directory ends where the end record starts: computing its start
  // from there tolerates data prepended to the archive.
  if (directorySize > directoryEnd) return false;
  dataLimit_ = directoryEnd - directorySize;
  std::vector<uint8_t> directory(static_cast<size_t>(directorySize));
  if (directorySize) file_.ReadExactAt(dataLimit_, directory.data(), directory.size());

  // Headers are read until the directory's size is used up: the end
  // record's 16-bit count wraps past 65,535 entries when there is no Zip64
  // record, and a damaged count must not drop or invent entries.
  items_.reserve(directory.size() / kCentralHeaderSize);
  size_t pos = 0;
  while (pos < directory.size()) {
    TZKDirItem item;
    const size_t used = ParseCentralEntry(directory.data() + pos, directory.size() - pos, Options.OEMFileNames, item);
    if (used == 0) break;
    pos += used;
    items_.push_back(std::move(item));
  }
  const uint64_t held = items_.size();
  if (pos != directory.size()) {
    // An archive whose own record names a directory that holds at least the
    // counted entries is read as before; anything less is no directory.
    if (!exact || held < count) {
      items_.clear();
      return false;
    }
    warnings_.push_back(Format("the central directory holds %llu bytes after its last entry header",
                               static_cast<unsigned long long>(directory.size() - pos)));
  }
  if (!exact && held == 0) return false;  // a stray signature in appended bytes
  const bool wrapped = !zip64 && held > 0xFFFF && (held & 0xFFFF) == count;
  if (held != count && !wrapped)
    warnings_.push_back(Format("the end record counts %llu entries, the central directory holds %llu",
                               static_cast<unsigned long long>(count), static_cast<unsigned long long>(held)));
  return true;
}

void TZipKiln::FindStubDisplacement() {
  if (items_.empty()) return;
  const TZKDirItem& first = items_.front();
  const uint64_t declared = first.LocalHeaderOffset64;
  uint64_t found = declared;
  bool accepted = false;
  ScanForSignature(file_, declared, dataLimit_, kLocalHeaderSig, [&](uint64_t hit) -> std::optional<uint64_t> {
    uint8_t raw[kLocalHeaderSize];
    if (file_.ReadAt(hit, raw, sizeof raw) != sizeof raw) return std::nullopt;
    const LocalHeader h = ParseLocalHeader(raw);
    // A header with a data descriptor holds no CRC and sizes of its own.
    const bool sizesKnown = !(h.Flags & 0x0008);
    if (h.VersionNeeded == first.VersionNeeded && h.Method == first.Method && h.ModTime == first.ModTime &&
        h.ModDate == first.ModDate &&
        (!sizesKnown || (h.Crc32 == first.Crc32 && h.CompressedSize == first.CompressedSize &&
                         h.UncompressedSize == first.UncompressedSize))) {
      found = hit;
      accepted = true;
      return std::nullopt;
    }
    return hit + 1;
  });
  if (!accepted || found == declared) return;
  // The first entry's header was found that far behind its declared place:
  // every entry is shifted by the same amount.
  displacement_ = found - declared;
  for (auto& item : items_)
    if (!(item.ExternalAttr & 0x10)) item.LocalHeaderOffset64 += displacement_;
}

void TZipKiln::Recover() {
  recovered_ = true;
  dataLimit_ = fileSize_;
  bool any = false;
  ScanForSignature(file_, 0, fileSize_, kLocalHeaderSig, [&](uint64_t hit) -> std::optional<uint64_t> {
    any = true;
    const uint64_t after = hit + 4;
    uint8_t raw[kLocalHeaderSize];
    if (file_.ReadAt(hit, raw, sizeof raw) != sizeof raw) return after;
    const LocalHeader h = ParseLocalHeader(raw);
    if (h.NameLength > 260) return after;
    TZKDirItem item;
    item.Signature = h.Signature;
    item.VersionMadeBy = h.VersionNeeded;
    item.VersionNeeded = h.VersionNeeded;
    item.Flags = h.Flags;
    item.Method = h.Method;
    item.ModTime = h.ModTime;
    item.ModDate = h.ModDate;
    item.Crc32 = h.Crc32;
    item.CompressedSize = h.CompressedSize;
    item.UncompressedSize = h.UncompressedSize;
    item.NameLength = h.NameLength;
    item.LocalHeaderOffset = static_cast<uint32_t>(std::min<uint64_t>(hit, 0xFFFFFFFFu));
    const size_t nameLen = std::min<size_t>(h.NameLength, 999);
    const uint64_t namePos = hit + kLocalHeaderSize;
    if (namePos + nameLen <= fileSize_) {
      std::string stored(nameLen, '\0');
      file_.ReadExactAt(namePos, stored.data(), nameLen);
      item.Name = ConvertEntryName(std::move(stored), h.Flags, Options.OEMFileNames, 999);
    }
    // Only a name ending with "/" makes a folder: an empty file is a file.
    item.ExternalAttr = !item.Name.empty() && item.Name.back() == '/' ? 0x10 : 0x20;
    const uint64_t extraPos = namePos + h.NameLength;
    if (extraPos + h.ExtraLength <= fileSize_) {
      item.Extra.resize(h.ExtraLength);
      if (h.ExtraLength) file_.ReadExactAt(extraPos, item.Extra.data(), h.ExtraLength);
    }
    item.UncompressedSize64 = item.UncompressedSize;
    item.CompressedSize64 = item.CompressedSize;
    item.LocalHeaderOffset64 = hit;
    ApplyZip64Block(item);
    item.LocalHeaderOffset64 = hit;
    const uint64_t dataPos = extraPos + h.ExtraLength;
    std::optional<uint64_t> dataEnd;
    if (!(h.Flags & 0x0008)) {
      dataEnd = dataPos + item.CompressedSize64;
    } else {
      // CRC-32 and sizes follow the data in a descriptor; its compressed
      // size must reach back exactly to the data's start.
      ScanForSignature(file_, dataPos, fileSize_, kDescriptorSig, [&](uint64_t desc) -> std::optional<uint64_t> {
        uint8_t d[16];
        if (file_.ReadAt(desc, d, sizeof d) != sizeof d) return std::nullopt;
        if (le::GetU32(d + 8) != desc - dataPos) return desc + 1;
        item.Crc32 = le::GetU32(d + 4);
        item.CompressedSize = le::GetU32(d + 8);
        item.UncompressedSize = le::GetU32(d + 12);
        item.CompressedSize64 = item.CompressedSize;
        item.UncompressedSize64 = item.UncompressedSize;
        dataEnd = desc + sizeof d;
        return std::nullopt;
      });
    }
    items_.push_back(std::move(item));
    // Signatures inside this entry's data (a stored archive, say) are not
    // entries: the search goes on behind the data when a record starts there.
    if (dataEnd && *dataEnd > after && RecordStartsAt(file_, *dataEnd, fileSize_)) return *dataEnd;
    return after;
  });
  if (!any) RaiseError(zk::kInvalidArchive);
  warnings_.push_back("no end of central directory record was found; the entries were rebuilt from the local headers");
}

uint64_t TZipKiln::AvailableMemory() {
  // Read at most every half second: for many small entries, reading the
  // system's figure would cost more than the entries.
  const auto now = std::chrono::steady_clock::now();
  if (!memoryReadAt_ || now - *memoryReadAt_ > std::chrono::milliseconds(500)) {
    memory_ = os::AvailablePhysicalMemory();
    memoryReadAt_ = now;
  }
  return memory_;
}

bool TZipKiln::CheckPassword(const TZKDirItem& item, const std::string& displayName, const uint8_t* header) {
  // Returns false when the entry is to be skipped.
  const uint8_t expected = item.HasDataDescriptor() ? static_cast<uint8_t>(item.ModTime >> 8)
                                                    : static_cast<uint8_t>(item.Crc32 >> 24);
  for (;;) {
    TZKTraditionalKeys keys(Password);
    uint8_t h[kEncryptionHeaderSize];
    std::memcpy(h, header, sizeof h);
    keys.Decrypt(h, sizeof h);
    if (h[kEncryptionHeaderSize - 1] == expected) return true;
    std::string typed = Password;
    bool skip = false;
    if (OnPassword) {
      OnPassword(displayName, typed, skip);
    } else {
      skip = !Dialogs().InputQuery(Format("Password for \"%s\"", displayName.c_str()), "Enter password: ", typed);
    }
    if (skip) return false;
    Password = typed;
  }
}

const uint8_t* TZipKiln::ArchiveBytes(uint64_t pos, size_t count, ByteBuffer& spare) {
  if (count <= kArchiveWindow) {
    const bool inside =
        pos >= windowPos_ && pos - windowPos_ <= windowLength_ && count <= windowLength_ - (pos - windowPos_);
    if (!inside) {
      windowLength_ = 0;
      windowLength_ = file_.ReadAt(pos, window_.Get(kArchiveWindow), kArchiveWindow);
      windowPos_ = pos;
    }
    if (count <= windowLength_) return window_.Data() + (pos - windowPos_);
  }
  uint8_t* bytes = spare.Get(count);
  file_.ReadExactAt(pos, bytes, count);  // throws at the end of the file, as any short read
  return bytes;
}

void TZipKiln::WriteEntryData(size_t index, const std::string& displayName, os::File& out) {
  if (index >= items_.size()) RaiseError(zk::kIndexOutOfBounds);
  // Only what this needs is taken from the entry: an event handler may close
  // the archive while the data is written.
  const TZKDirItem& entry = items_[index];
  const uint16_t method = entry.Method;
  const uint32_t entryCrc = entry.Crc32;
  const uint64_t declared = entry.UncompressedSize64;

  const uint64_t headerPos = entry.LocalHeaderOffset64;
  auto noHeader = [&] { return Format("no local header at offset %llu", static_cast<unsigned long long>(headerPos)); };
  if (headerPos > fileSize_ || fileSize_ - headerPos < kLocalHeaderSize)
    RaiseError(zk::kInvalidCheckSum, {}, noHeader());
  const LocalHeader local = ParseLocalHeader(ArchiveBytes(headerPos, kLocalHeaderSize, input_));
  if (local.Signature != kLocalHeaderSig) RaiseError(zk::kInvalidCheckSum, {}, noHeader());
  uint64_t dataPos = headerPos + kLocalHeaderSize + local.NameLength + local.ExtraLength;

  // The data never runs into the central directory.
  uint64_t compressed = entry.CompressedSize64;
  compressed = dataPos >= dataLimit_ ? 0 : std::min(compressed, dataLimit_ - dataPos);

  if (method == 99 || HasExtraBlock(entry.Extra, kAesExtraId))
    RaiseError(zk::kInvalidCheckSum, {}, "AES encryption is not supported");
  if (entry.Flags & 0x0040) RaiseError(zk::kInvalidCheckSum, {}, "strong encryption is not supported");
  if (method != 0 && method != 8)
    RaiseError(method == 9 ? zk::kDeflate64Unsupported : zk::kInvalidCheckSum, {},
               Format("compression method %u (%s) is not supported", static_cast<unsigned>(method),
                      ZKMethodName(method)));

  std::optional<TZKTraditionalKeys> keys;
  if (entry.IsEncrypted()) {
    if (compressed < kEncryptionHeaderSize)
      RaiseError(zk::kInvalidCheckSum, {}, "the data is shorter than its encryption header");
    uint8_t header[kEncryptionHeaderSize];
    std::memcpy(header, ArchiveBytes(dataPos, sizeof header, input_), sizeof header);
    if (!CheckPassword(entry, displayName, header)) {
      skip_ = true;
      return;
    }
    keys.emplace(Password);
    keys->Decrypt(header, sizeof header);
    dataPos += kEncryptionHeaderSize;
    compressed -= kEncryptionHeaderSize;
  }

  uint64_t written = 0;
  uint32_t crc = 0;
  auto emit = [&](const uint8_t* data, size_t n) {
    if (n == 0) return;
    // More output than declared: fail now rather than fill the disk.
    if (n > declared - written)
      RaiseError(zk::kInvalidCheckSum, {},
                 Format("the data is longer than its declared size of %llu bytes",
                        static_cast<unsigned long long>(declared)));
    crc = crypto::Crc32Continue(crc, data, n);
    size_t done = 0;
    try {
      done = out.WriteAt(written, data, n);
    } catch (const EOSError& e) {
      // A full disk keeps the message's own "possibly disk is full".
      RaiseError(zk::kInvalidCheckSum, {}, IsDiskFull(e.Code()) ? std::string() : SystemErrorText(e.Code()));
    }
    if (done != n) RaiseError(zk::kInvalidCheckSum);
    written += n;
  };

  z_stream zs{};
  bool inflating = false;
  struct InflateGuard {
    z_stream* zs;
    bool* on;
    ~InflateGuard() {
      if (*on) inflateEnd(zs);
    }
  } guard{&zs, &inflating};
  if (method == 8) {
    // Raw deflate data (no zlib header or trailer).
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) RaiseError(zk::kInvalidCheckSum, {}, "zlib could not start");
    inflating = true;
  }

  const double ratio = compressed ? static_cast<double>(declared) / static_cast<double>(compressed) : 1.0;
  const uint64_t memory = AvailableMemory();
  uint64_t remaining = compressed;
  bool streamEnd = false;
  while (remaining > 0 && !streamEnd) {
    const size_t chunk = ZKChunkSize(remaining, method == 8 ? ratio : 1.0, memory);
    const uint8_t* input = ArchiveBytes(dataPos, chunk, input_);
    if (keys) {
      // Decrypted in a copy: the window keeps the archive's own bytes.
      uint8_t* plain = input_.Get(chunk);
      if (plain != input) std::memcpy(plain, input, chunk);
      keys->Decrypt(plain, chunk);
      input = plain;
    }
    if (method == 0) {
      emit(input, chunk);
    } else {
      uint8_t* output = output_.Get(kOutputBuffer);
      zs.next_in = const_cast<uint8_t*>(input);
      zs.avail_in = static_cast<uInt>(chunk);
      do {
        zs.next_out = output;
        zs.avail_out = static_cast<uInt>(kOutputBuffer);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_STREAM_END)
          streamEnd = true;
        else if (rc != Z_OK && rc != Z_BUF_ERROR)  // corrupt stream: this entry fails
          RaiseError(zk::kInvalidCheckSum, {},
                     std::string("the deflated data is damaged (") + (zs.msg ? zs.msg : "zlib error") + ")");
        emit(output, kOutputBuffer - zs.avail_out);
        if (rc == Z_BUF_ERROR && zs.avail_out != 0) break;  // needs more input
      } while (!streamEnd && (zs.avail_in > 0 || zs.avail_out == 0));
    }
    dataPos += chunk;
    remaining -= chunk;
    ReportChunk(displayName, compressed - remaining, compressed, chunk);
    if (cancel_) return;
  }
  if (written != declared && !ExtractCorruptedFiles)
    RaiseError(zk::kInvalidCheckSum, {},
               Format("%llu bytes came out where %llu were declared", static_cast<unsigned long long>(written),
                      static_cast<unsigned long long>(declared)));
  if (crc != entryCrc && !ExtractCorruptedFiles)
    RaiseError(zk::kInvalidCheckSum, {},
               Format("CRC-32 %08X where %08X was declared", static_cast<unsigned>(crc),
                      static_cast<unsigned>(entryCrc)));
}

}  // namespace duz
