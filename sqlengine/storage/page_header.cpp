/*
 * Reads and writes the page header at the start of the buffer, each field little-endian at its own
 * offset, and steps the change counter. Init lays down a blank header: zeros, the signature and
 * three fields at -1.
 */
#include "sqlengine/storage/page_header.h"

#include <cstring>

#include "platform/system.h"
#include "platform/byte_order.h"

namespace duz {

void TORQPageHeader::Init(uint16_t pageType, int32_t changeCounter) {
  std::memset(p_, 0, kPageHeaderSize);
  std::memcpy(p_, kPageSignature, 4);
  le::PutI32(p_ + kPhChangeCounter, changeCounter);
  le::PutU16(p_ + kPhPageType, pageType);
  // Next page, table id and the reserved field start at -1, not the 0 the memset left.
  le::PutI32(p_ + kPhNextPage, -1);
  le::PutI32(p_ + kPhTableId, -1);
  le::PutI32(p_ + kPhReserved26, -1);
}

bool TORQPageHeader::HasSignature() const { return std::memcmp(p_, kPageSignature, 4) == 0; }
int32_t TORQPageHeader::ChangeCounter() const { return le::GetI32(p_ + kPhChangeCounter); }
void TORQPageHeader::SetChangeCounter(int32_t v) { le::PutI32(p_ + kPhChangeCounter, v); }
uint16_t TORQPageHeader::PageType() const { return le::GetU16(p_ + kPhPageType); }
void TORQPageHeader::SetPageType(uint16_t v) { le::PutU16(p_ + kPhPageType, v); }
int32_t TORQPageHeader::NextPage() const { return le::GetI32(p_ + kPhNextPage); }
void TORQPageHeader::SetNextPage(int32_t v) { le::PutI32(p_ + kPhNextPage, v); }
uint32_t TORQPageHeader::Checksum() const { return le::GetU32(p_ + kPhChecksum); }
void TORQPageHeader::SetChecksum(uint32_t v) { le::PutU32(p_ + kPhChecksum, v); }
int32_t TORQPageHeader::TableId() const { return le::GetI32(p_ + kPhTableId); }
void TORQPageHeader::SetTableId(int32_t v) { le::PutI32(p_ + kPhTableId, v); }

// Adds in 64 bits so that INT32_MAX + 1 cannot overflow. At or past 0x7FFFFFFD, or for a negative
// input, it restarts at 0: 10 gives 11, while 0x7FFFFFFC and -5 give 0.
int32_t NextChangeCounter(int32_t counter) {
  int64_t next = static_cast<int64_t>(counter) + 1;
  if (next >= 0x7FFFFFFD || next < 0) return 0;
  return static_cast<int32_t>(next);
}

int32_t RandomInitialChangeCounter() { return static_cast<int32_t>(os::Random(0x3FFFFFFF)); }

}  // namespace duz
