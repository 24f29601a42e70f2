#include "sqlengine/storage/blob/shared_blob_page.h"

#include <cstring>

#include "platform/byte_order.h"
#include "sqlengine/orq_raise.h"

namespace duz {

namespace {
constexpr size_t kCountSize = 2;
}

uint16_t TORQSharedBlobPage::Count() const { return le::GetU16(data_); }

void TORQSharedBlobPage::Clear() { le::PutU16(data_, 0); }

size_t TORQSharedBlobPage::Used() const {
  size_t at = kCountSize;
  for (uint16_t i = 0, n = Count(); i < n; ++i) {
    if (at + kBlobHeaderSize > size_) RaiseORQ(20248, "Invalid blob field size");
    int64_t stored = TORQBlobHeader::Load(data_ + at).StoredSize;
    if (stored < 0 || static_cast<uint64_t>(stored) > size_ - at - kBlobHeaderSize)
      RaiseORQ(20248, "Invalid blob field size");
    at += kBlobHeaderSize + static_cast<size_t>(stored);
  }
  return at;
}

long TORQSharedBlobPage::Find(uint16_t id) const {
  size_t at = kCountSize;
  for (uint16_t i = 0, n = Count(); i < n; ++i) {
    if (at + kBlobHeaderSize > size_) RaiseORQ(20248, "Invalid blob field size");
    TORQBlobHeader h = TORQBlobHeader::Load(data_ + at);
    if (h.StoredSize < 0 || static_cast<uint64_t>(h.StoredSize) > size_ - at - kBlobHeaderSize)
      RaiseORQ(20248, "Invalid blob field size");
    if (static_cast<uint16_t>(h.Id) == id) return static_cast<long>(at);
    at += kBlobHeaderSize + static_cast<size_t>(h.StoredSize);
  }
  return -1;
}

uint16_t TORQSharedBlobPage::NextFreeId() const {
  uint32_t id = Count();
  if (id > kMaxSmallBlobId) id = 0;
  for (uint32_t tries = 0; tries <= kMaxSmallBlobId; ++tries) {
    if (Find(static_cast<uint16_t>(id)) < 0) return static_cast<uint16_t>(id);
    id = id == kMaxSmallBlobId ? 0 : id + 1;
  }
  RaiseORQ(20172, "Invalid blob field ID");
}

void TORQSharedBlobPage::Append(const TORQBlobHeader& header, const std::string& stored, size_t indexUsed) {
  const size_t at = Used();
  if (at + kBlobHeaderSize + stored.size() > size_)
    RaiseORQFmt(20290,
                "Cannot add blob. Page is full: BlobCount=%d, BlobOffset=%d, BlobSize=%d, PageDataSize=%d, "
                "SizeInBlobPageIndex=%d",
                Count(), static_cast<int>(at), static_cast<int>(stored.size()), static_cast<int>(size_),
                static_cast<int>(indexUsed));
  header.Store(data_ + at);
  std::memcpy(data_ + at + kBlobHeaderSize, stored.data(), stored.size());
  le::PutU16(data_, static_cast<uint16_t>(Count() + 1));
}

TORQBlobHeader TORQSharedBlobPage::Read(uint16_t id, std::string* stored) const {
  long at = Find(id);
  if (at < 0) RaiseORQ(20171, "Cannot find blob field");
  TORQBlobHeader h = TORQBlobHeader::Load(data_ + at);
  if (stored) stored->assign(reinterpret_cast<const char*>(data_ + at + kBlobHeaderSize), static_cast<size_t>(h.StoredSize));
  return h;
}

void TORQSharedBlobPage::Remove(uint16_t id) {
  long found = Find(id);
  if (found < 0) RaiseORQ(20171, "Cannot find blob field");
  const size_t at = static_cast<size_t>(found);
  const size_t len = kBlobHeaderSize + static_cast<size_t>(TORQBlobHeader::Load(data_ + at).StoredSize);
  const size_t used = Used();
  std::memmove(data_ + at, data_ + at + len, used - at - len);
  std::memset(data_ + used - len, 0, len);
  le::PutU16(data_, static_cast<uint16_t>(Count() - 1));
}

}  // namespace duz
