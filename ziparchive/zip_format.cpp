/*
 * Decodes the fixed little-endian records of a zip archive: the end record, found by scanning the
 * file's tail backwards, its 64-bit form, local headers and central directory entries.
 * ParseCentralEntry fills a TZKDirItem and then lets ApplyZip64Block override the 64-bit sizes and
 * offsets from the extra field.
 */
#include "ziparchive/zip_format.h"

#include <cstring>

#include "platform/text.h"

namespace duz::zipfmt {

std::optional<uint64_t> FindEndRecord(const uint8_t* tail, size_t tailSize, uint64_t fileSize) {
  // tail must be the last tailSize bytes of a file of fileSize bytes; fewer than 4 bytes cannot
  // hold a signature.
  if (tailSize < 4) return std::nullopt;
  const uint64_t tailStart = fileSize - tailSize;
  // The scan runs from the last position where a 4-byte signature fits down to 0, so the match
  // nearest the end of the file wins.
  for (size_t i = tailSize - 4 + 1; i-- > 0;) {
    if (le::GetU32(tail + i) != kEndRecordSig) continue;
    const uint64_t pos = tailStart + i;
    // A match too close to the end to be a whole record is skipped before its comment length at
    // offset 20 is read.
    if (fileSize - pos < kEndRecordSize) continue;
    // The comment must end exactly at the end of the file: a signature met
    // inside a comment is rejected by its own length field.
    if (le::GetU16(tail + i + 20) == fileSize - pos - kEndRecordSize) return pos;
  }
  return std::nullopt;
}

std::vector<uint64_t> EndRecordCandidates(const uint8_t* tail, size_t tailSize, uint64_t fileSize) {
  std::vector<uint64_t> found;
  if (tailSize < kEndRecordSize) return found;
  const uint64_t tailStart = fileSize - tailSize;
  for (size_t i = tailSize - kEndRecordSize + 1; i-- > 0;) {
    if (le::GetU32(tail + i) != kEndRecordSig) continue;
    // Unlike FindEndRecord, every match is kept, nearest the end first, and its comment only has
    // to fit inside the tail instead of ending exactly at its end.
    if (le::GetU16(tail + i + 20) <= tailSize - i - kEndRecordSize) found.push_back(tailStart + i);
  }
  return found;
}

// p must point at a whole end record; the signature is not checked here.
EndRecord ParseEndRecord(const uint8_t* p) {
  EndRecord r;
  r.DiskNumber = le::GetU16(p + 4);
  r.DirectoryDisk = le::GetU16(p + 6);
  r.EntriesOnDisk = le::GetU16(p + 8);
  r.TotalEntries = le::GetU16(p + 10);
  r.DirectorySize = le::GetU32(p + 12);
  r.DirectoryOffset = le::GetU32(p + 16);
  r.CommentLength = le::GetU16(p + 20);
  return r;
}

Zip64EndRecord ParseZip64EndRecord(const uint8_t* p) {
  Zip64EndRecord r;
  r.DiskNumber = le::GetU32(p + 16);
  r.DirectoryDisk = le::GetU32(p + 20);
  r.EntriesOnDisk = le::GetU64(p + 24);
  r.TotalEntries = le::GetU64(p + 32);
  r.DirectorySize = le::GetU64(p + 40);
  r.DirectoryOffset = le::GetU64(p + 48);
  return r;
}

// The signature is copied but not checked, and the name and extra field after these 30 bytes are
// left to the caller.
LocalHeader ParseLocalHeader(const uint8_t* p) {
  LocalHeader h;
  h.Signature = le::GetU32(p);
  h.VersionNeeded = le::GetU16(p + 4);
  h.Flags = le::GetU16(p + 6);
  h.Method = le::GetU16(p + 8);
  h.ModTime = le::GetU16(p + 10);
  h.ModDate = le::GetU16(p + 12);
  h.Crc32 = le::GetU32(p + 14);
  h.CompressedSize = le::GetU32(p + 18);
  h.UncompressedSize = le::GetU32(p + 22);
  h.NameLength = le::GetU16(p + 26);
  h.ExtraLength = le::GetU16(p + 28);
  return h;
}

std::string ConvertEntryName(std::string raw, uint16_t flags, bool oemNames, size_t maxLength) {
  std::string name;
  // Flag bit 0x0800 marks a UTF-8 name; other names are converted from code page 850 when oemNames
  // is set, and are otherwise kept byte for byte.
  if (flags & 0x0800)
    name = Utf8ToCp1252(raw);
  else if (oemNames)
    name = Oem850ToCp1252(raw);
  else
    name = std::move(raw);
  // The limit applies after conversion, to Windows-1252 bytes, and cuts off the rest of the name.
  if (name.size() > maxLength) name.resize(maxLength);
  // Backslashes become forward slashes, so dir\a.txt becomes dir/a.txt.
  for (char& c : name)
    if (c == '\\') c = '/';
  return name;
}

size_t ParseCentralEntry(const uint8_t* p, size_t avail, bool oemNames, TZKDirItem& item) {
  // Returns 0 without touching item when fewer bytes than a fixed header remain or the signature
  // differs.
  if (avail < kCentralHeaderSize || le::GetU32(p) != kCentralHeaderSig) return 0;
  item = TZKDirItem{};
  item.Signature = le::GetU32(p);
  item.VersionMadeBy = le::GetU16(p + 4);
  item.VersionNeeded = le::GetU16(p + 6);
  item.Flags = le::GetU16(p + 8);
  item.Method = le::GetU16(p + 10);
  item.ModTime = le::GetU16(p + 12);
  item.ModDate = le::GetU16(p + 14);
  item.Crc32 = le::GetU32(p + 16);
  item.CompressedSize = le::GetU32(p + 20);
  item.UncompressedSize = le::GetU32(p + 24);
  item.NameLength = le::GetU16(p + 28);
  item.ExtraLength = le::GetU16(p + 30);
  item.CommentLength = le::GetU16(p + 32);
  item.DiskStart = le::GetU16(p + 34);
  item.InternalAttr = le::GetU16(p + 36);
  item.ExternalAttr = le::GetU32(p + 38);
  item.LocalHeaderOffset = le::GetU32(p + 42);
  const size_t total = kCentralHeaderSize + item.NameLength + item.ExtraLength + item.CommentLength;
  // A 0 here leaves item holding the fixed fields already read, so callers go by the return value
  // alone.
  if (avail < total) return 0;
  const char* name = reinterpret_cast<const char*>(p + kCentralHeaderSize);
  std::string raw(name, item.NameLength);
  // Names in the component's own encrypted form (made by 0x4114 with the
  // encryption flag) cannot be decoded and stay as stored.
  if (item.VersionMadeBy == 0x4114 && (item.Flags & 1))
    item.Name = std::move(raw);
  else
    item.Name = ConvertEntryName(std::move(raw), item.Flags, oemNames, kMaxNameLength);
  item.Extra.assign(name + item.NameLength, item.ExtraLength);
  item.Comment.assign(name + item.NameLength + item.ExtraLength, item.CommentLength);
  // The 64-bit fields start as copies of the 32-bit ones, so ApplyZip64Block only overwrites those
  // that a zip64 block supplies.
  item.UncompressedSize64 = item.UncompressedSize;
  item.CompressedSize64 = item.CompressedSize;
  item.LocalHeaderOffset64 = item.LocalHeaderOffset;
  item.DiskStart64 = item.DiskStart;
  ApplyZip64Block(item);
  return total;
}

void ApplyZip64Block(TZKDirItem& item) {
  const auto* extra = reinterpret_cast<const uint8_t*>(item.Extra.data());
  size_t pos = 0;
  const size_t size = item.Extra.size();
  // The extra field is walked as blocks made of a 2-byte id, a 2-byte length and the data; a
  // length that runs past the end is cut, so pos never passes size.
  while (size - pos >= 4) {
    const uint16_t id = le::GetU16(extra + pos);
    size_t blockSize = le::GetU16(extra + pos + 2);
    const size_t dataPos = pos + 4;
    if (blockSize > size - dataPos) blockSize = size - dataPos;  // cut to what remains
    // Block id 1 holds 64-bit values only for fields whose 32-bit value is all ones, in this
    // order; a field with fewer than 8 bytes left keeps its copy.
    if (id == 1) {
      const uint8_t* d = extra + dataPos;
      size_t left = blockSize;
      auto take64 = [&](uint64_t& field) {
        if (left < 8) return;
        field = le::GetU64(d);
        d += 8;
        left -= 8;
      };
      // For example, with both sizes all ones and an 8-byte block, only UncompressedSize64 is
      // filled and CompressedSize64 stays 0xFFFFFFFF.
      if (item.UncompressedSize == 0xFFFFFFFFu) take64(item.UncompressedSize64);
      if (item.CompressedSize == 0xFFFFFFFFu) take64(item.CompressedSize64);
      if (item.LocalHeaderOffset == 0xFFFFFFFFu) take64(item.LocalHeaderOffset64);
      if (item.DiskStart == 0xFFFF && left >= 2) item.DiskStart64 = le::GetU16(d);  // low 16 bits of the 4-byte field
      item.HasZip64 = true;
    }
    pos = dataPos + blockSize;
  }
}

}  // namespace duz::zipfmt
