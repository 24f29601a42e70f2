/*
 * Implements the metadata stream's reader and writer. Every transfer must move its whole byte
 * count or raise: writes with 31350, reads with the error number the caller passes. A short text
 * is one length byte followed by its characters.
 */
#include "sqlengine/table/meta_stream.h"

#include "sqlengine/orq_raise.h"

namespace duz {

void TORQMetaWriter::Raw(const void* p, int64_t n) {
  if (n > 0 && s_.Write(p, n) != n) RaiseORQ(31350, "Cannot write metadata stream");
}

void TORQMetaWriter::ShortText(std::string_view text) {
  // The name is cut to 255 characters first so its length fits the single length byte; a
  // 300-character name is written as length 255 and its first 255 characters.
  const std::string cut = CutName(text);
  U8(static_cast<uint8_t>(cut.size()));
  Raw(cut.data(), static_cast<int64_t>(cut.size()));
}

void TORQMetaReader::Raw(void* p, int64_t n, int error) {
  if (n > 0 && s_.Read(p, n) != n) RaiseORQ(error, "Unexpected end of metadata stream");
}

uint8_t TORQMetaReader::U8(int error) {
  uint8_t v = 0;
  Raw(&v, 1, error);
  return v;
}

int32_t TORQMetaReader::I32(int error) {
  int32_t v = 0;
  Raw(&v, 4, error);
  return v;
}

int64_t TORQMetaReader::I64(int error) {
  int64_t v = 0;
  Raw(&v, 8, error);
  return v;
}

std::string TORQMetaReader::ShortText(int error) {
  const uint8_t n = U8(error);
  // A length of 0 gives an empty string, since Raw reads nothing when n is 0.
  std::string s(n, '\0');
  Raw(s.data(), n, error);
  return s;
}

// substr keeps a name shorter than 255 characters whole.
std::string CutName(std::string_view name) { return std::string(name.substr(0, 255)); }

}  // namespace duz
