/*
 * Keeps a small table of (kind byte, int32 value) pairs in an internal file that must begin at the
 * fixed system-directory page. Open decodes the file into entries_ as 5-byte records, Write
 * encodes entries_ back the same way, and Find looks a value up by kind.
 */
#include "sqlengine/storage/system_directory.h"

#include "platform/byte_order.h"
#include "sqlengine/orq_raise.h"
#include "sqlengine/storage/page_types.h"

namespace duz {

TORQSystemDirectory::TORQSystemDirectory(TORQPageManager& pages) : file_(pages, ptFileSystemDirectory) {}

void TORQSystemDirectory::Create(int32_t sessionId) {
  // Open always reopens kSystemDirectoryPageNo, so a directory created anywhere else could never
  // be found again.
  int32_t page = file_.Create(sessionId);
  if (page != kSystemDirectoryPageNo)
    RaiseORQFmt(30392, "Error Creating SystemDirectory. SystemDirectoryPageNo=%d. Real PageNo=%d.",
                kSystemDirectoryPageNo, page);
  entries_.clear();
}

void TORQSystemDirectory::Open(int32_t sessionId) {
  // Closes any file already open before reopening at the fixed page.
  file_.Close();
  file_.Open(kSystemDirectoryPageNo);
  std::string bytes = file_.Read(sessionId);
  entries_.clear();
  // Each record is 1 kind byte followed by a 4-byte little-endian value; a trailing partial record
  // is ignored, so 12 bytes give 2 entries.
  for (size_t i = 0; i + 5 <= bytes.size(); i += 5)
    entries_.emplace_back(static_cast<uint8_t>(bytes[i]), le::GetI32(reinterpret_cast<const uint8_t*>(&bytes[i + 1])));
}

void TORQSystemDirectory::Close() {
  file_.Close();
  entries_.clear();
}

void TORQSystemDirectory::Write(int32_t sessionId) {
  std::string bytes(entries_.size() * 5, '\0');
  for (size_t i = 0; i < entries_.size(); ++i) {
    bytes[i * 5] = static_cast<char>(entries_[i].first);
    le::PutI32(reinterpret_cast<uint8_t*>(&bytes[i * 5 + 1]), entries_[i].second);
  }
  file_.Write(sessionId, bytes);
}

int32_t TORQSystemDirectory::Find(uint8_t kind) const {
  for (const auto& e : entries_)
    if (e.first == kind) return e.second;
  // Returns the value of the first entry of that kind, or -1 when none has it.
  return -1;
}

}  // namespace duz
