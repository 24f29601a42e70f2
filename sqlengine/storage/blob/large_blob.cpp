#include "sqlengine/storage/blob/large_blob.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "sqlengine/storage/blob/blob_header.h"
#include "platform/byte_order.h"
#include "sqlengine/orq_raise.h"
#include "sqlengine/storage/page_hold.h"
#include "sqlengine/storage/page_types.h"

namespace duz {

int32_t TORQLargeBlob::Write(const TORQBlobValue& value) {
  const size_t d = pages_.DataSize();
  const std::string& bytes = value.Stored;
  TORQPageHold first(pages_, pages_.AddPage(session_, ptTableBlob));
  TORQBlobHeader header;
  header.BlockCount = value.BlockCount;
  header.StoredSize = static_cast<int64_t>(bytes.size());
  header.UncompressedSize = value.UncompressedSize;
  header.Store(first->Data());

  std::vector<int32_t> dataPages{first->PageNo};
  TORQPage* cur = first.get();
  size_t offset = kLargeBlobDataOffset;
  auto nextPage = [&](bool link) {
    TORQPage* fresh = pages_.AddPage(session_, ptTableBlob);
    if (link) cur->Header().SetNextPage(fresh->PageNo);
    if (cur != first.get()) pages_.ReleasePage(cur);
    cur = fresh;
    offset = 0;
  };
  // The page being filled goes back however the write ends (a page that
  // cannot be allocated, a full disk).
  TORQBlobLocator locator;
  try {
    size_t pos = 0;
    while (pos < bytes.size()) {
      if (offset == d) {
        nextPage(false);
        dataPages.push_back(cur->PageNo);
      }
      size_t chunk = std::min(d - offset, bytes.size() - pos);
      std::memcpy(cur->Data() + offset, bytes.data() + pos, chunk);
      pos += chunk;
      offset += chunk;
    }
    // A full last data page: the list starts on a page of its own.
    if (offset == d) nextPage(false);
    locator = TORQBlobLocator{cur->PageNo, static_cast<uint16_t>(offset), static_cast<int32_t>(dataPages.size())};
    std::string list(dataPages.size() * 4, '\0');
    for (size_t i = 0; i < dataPages.size(); ++i)
      le::PutI32(reinterpret_cast<uint8_t*>(list.data()) + 4 * i, dataPages[i]);
    pos = 0;
    while (pos < list.size()) {
      if (offset == d) nextPage(true);
      size_t chunk = std::min(d - offset, list.size() - pos);
      std::memcpy(cur->Data() + offset, list.data() + pos, chunk);
      pos += chunk;
      offset += chunk;
    }
  } catch (...) {
    if (cur != first.get()) pages_.ReleasePage(cur);
    throw;
  }
  if (cur != first.get()) pages_.ReleasePage(cur);
  locator.Store(first->Data() + kBlobHeaderSize);
  return first->PageNo;
}

bool TORQLargeBlob::ListMatchesSize(const TORQBlobHeader& header, const TORQBlobLocator& locator, size_t d) {
  const int64_t capacity = static_cast<int64_t>(locator.PageCount) * static_cast<int64_t>(d);
  const int64_t needed = header.StoredSize + static_cast<int64_t>(kLargeBlobDataOffset);
  return header.StoredSize >= 0 && locator.PageCount >= 1 && locator.Offset <= d && capacity >= needed &&
         capacity - static_cast<int64_t>(d) < needed;
}

TORQLargeBlob::Layout TORQLargeBlob::ReadLayout(int32_t firstPage) {
  const size_t d = pages_.DataSize();
  Layout out;
  TORQBlobHeader header;
  TORQBlobLocator locator;
  {
    TORQPageHold first(pages_, pages_.GetPage(session_, firstPage, true, ptTableBlob));
    header = TORQBlobHeader::Load(first->Data());
    locator = TORQBlobLocator::Load(first->Data() + kBlobHeaderSize);
  }
  if (!ListMatchesSize(header, locator, d)) RaiseORQ(20248, "Invalid blob field size");
  out.Value.BlockCount = header.BlockCount;
  out.Value.UncompressedSize = header.UncompressedSize;
  out.Value.Stored.resize(static_cast<size_t>(header.StoredSize));

  std::string list(static_cast<size_t>(locator.PageCount) * 4, '\0');
  int32_t pageNo = locator.PageNo;
  size_t offset = locator.Offset;
  size_t pos = 0;
  while (pos < list.size()) {
    if (pageNo < 0 || out.ListPages.size() > list.size()) RaiseORQ(20162, "Cannot read BLOB field value");
    TORQPageHold page(pages_, pages_.GetPage(session_, pageNo, true, ptTableBlob));
    out.ListPages.push_back(pageNo);
    size_t chunk = std::min(d - offset, list.size() - pos);
    std::memcpy(list.data() + pos, page->Data() + offset, chunk);
    pos += chunk;
    pageNo = page->Header().NextPage();
    offset = 0;
  }
  for (size_t i = 0; i < list.size(); i += 4)
    out.DataPages.push_back(le::GetI32(reinterpret_cast<const uint8_t*>(list.data()) + i));
  if (out.DataPages.front() != firstPage) RaiseORQ(20162, "Cannot read BLOB field value");
  return out;
}

TORQBlobValue TORQLargeBlob::Read(int32_t firstPage) {
  const size_t d = pages_.DataSize();
  Layout layout = ReadLayout(firstPage);
  std::string& bytes = layout.Value.Stored;
  size_t pos = 0;
  for (size_t i = 0; i < layout.DataPages.size() && pos < bytes.size(); ++i) {
    TORQPageHold page(pages_, pages_.GetPage(session_, layout.DataPages[i], true, ptTableBlob));
    size_t offset = i == 0 ? kLargeBlobDataOffset : 0;
    size_t chunk = std::min(d - offset, bytes.size() - pos);
    std::memcpy(bytes.data() + pos, page->Data() + offset, chunk);
    pos += chunk;
  }
  return std::move(layout.Value);
}

void TORQLargeBlob::Delete(int32_t firstPage) {
  Layout layout = ReadLayout(firstPage);
  // The list's first page is often also the last data page: free it once.
  std::set<int32_t> all(layout.DataPages.begin(), layout.DataPages.end());
  all.insert(layout.ListPages.begin(), layout.ListPages.end());
  for (int32_t pageNo : all) pages_.FreePage(session_, pageNo);
}

bool TORQLargeBlob::LooksLikeFirstPage(int32_t pageNo) {
  const int64_t d = static_cast<int64_t>(pages_.DataSize());
  TORQPageHold page(pages_, pages_.GetPage(session_, pageNo, true, ptTableBlob));
  const int64_t s = TORQBlobHeader::Load(page->Data()).StoredSize;
  const int64_t n = TORQBlobLocator::Load(page->Data() + kBlobHeaderSize).PageCount;
  return (n - 2) * d < s && s < n * d;
}

}  // namespace duz
