/*
 * Stores BLOB values on a table's pages. Empty values get an empty reference. Values small enough
 * share pages, tracked in the page index with the bytes used on each; larger ones go to
 * TORQLargeBlob under kLargeBlobSlot. Read and Delete choose the path from the reference's slot,
 * and for the ambiguous slot they try the other path when the first fails. The field helpers move
 * values between reference bytes and cache entries, which sit in a handle-keyed cache that must be
 * empty for CheckCacheReleased to pass.
 */
#include "sqlengine/storage/blob/disk_blob_manager.h"

#include "sqlengine/orq_exception.h"
#include "sqlengine/storage/blob/large_blob.h"
#include "sqlengine/storage/blob/shared_blob_page.h"
#include "sqlengine/orq_raise.h"
#include "sqlengine/storage/page_types.h"

namespace duz {

TORQBlobReference TORQDiskBlobManager::Write(int32_t sessionId, const TORQBlobValue& value) {
  if (value.UncompressedSize == 0) return {};
  if (IsSmall(value.Stored.size())) return WriteSmall(sessionId, value);
  return {TORQLargeBlob(pages_, sessionId).Write(value), kLargeBlobSlot};
}

// Picks a listed page with room, or adds and clears a new one, then appends the header and bytes
// under the page's next free id. The page is released on every path, and the index is updated only
// after a successful append.
TORQBlobReference TORQDiskBlobManager::WriteSmall(int32_t sessionId, const TORQBlobValue& value) {
  const size_t d = pages_.DataSize();
  const size_t n = value.Stored.size();
  int32_t pageNo = index_.FindPageWithRoom(sessionId, n, d);
  TORQPage* page = nullptr;
  if (pageNo < 0) {
    page = pages_.AddPage(sessionId, ptTableBlob);
    pageNo = page->PageNo;
    TORQSharedBlobPage(page->Data(), d).Clear();
  } else {
    page = pages_.GetPage(sessionId, pageNo, true, ptTableBlob);
  }
  TORQSharedBlobPage shared(page->Data(), d);
  TORQBlobHeader header;
  header.BlockCount = value.BlockCount;
  header.StoredSize = static_cast<int64_t>(n);
  header.UncompressedSize = value.UncompressedSize;
  size_t used = 0;
  try {
    header.Id = static_cast<int16_t>(shared.NextFreeId());
    // The index's current count goes to Append; a newly added page is not listed yet, so it reads
    // as 0.
    shared.Append(header, value.Stored, index_.Used(sessionId, pageNo));
    used = shared.Used();
  } catch (...) {
    pages_.ReleasePage(page);
    throw;
  }
  page->Dirty = true;
  pages_.ReleasePage(page);
  index_.SetUsed(sessionId, pageNo, static_cast<uint16_t>(used));
  return {pageNo, header.Id};
}

TORQBlobValue TORQDiskBlobManager::ReadSmall(int32_t sessionId, TORQBlobReference ref) {
  TORQPage* page = pages_.GetPage(sessionId, ref.PageNo, true, ptTableBlob);
  TORQBlobValue value;
  try {
    TORQBlobHeader h = TORQSharedBlobPage(page->Data(), pages_.DataSize())
                           .Read(static_cast<uint16_t>(ref.Slot), &value.Stored);
    value.BlockCount = h.BlockCount;
    value.UncompressedSize = h.UncompressedSize;
  } catch (...) {
    pages_.ReleasePage(page);
    throw;
  }
  pages_.ReleasePage(page);
  return value;
}

void TORQDiskBlobManager::DeleteSmall(int32_t sessionId, TORQBlobReference ref) {
  TORQPage* page = pages_.GetPage(sessionId, ref.PageNo, true, ptTableBlob);
  TORQSharedBlobPage shared(page->Data(), pages_.DataSize());
  size_t used = 0;
  uint16_t left = 0;
  try {
    shared.Remove(static_cast<uint16_t>(ref.Slot));
    used = shared.Used();
    left = shared.Count();
  } catch (...) {
    pages_.ReleasePage(page);
    throw;
  }
  page->Dirty = true;
  pages_.ReleasePage(page);
  // A page left with no BLOBs is freed and dropped from the index, so later room searches cannot
  // pick it.
  if (left == 0) {
    pages_.FreePage(sessionId, ref.PageNo);
    index_.Remove(sessionId, ref.PageNo);
  } else {
    index_.SetUsed(sessionId, ref.PageNo, static_cast<uint16_t>(used));
  }
}

// kLargeBlobSlot is always large and any slot other than the ambiguous one is small; for the
// ambiguous slot, the referenced page is inspected.
bool TORQDiskBlobManager::TakeAsLarge(int32_t sessionId, TORQBlobReference ref) {
  if (ref.Slot == kLargeBlobSlot) return true;
  if (static_cast<uint16_t>(ref.Slot) != kAmbiguousBlobSlot) return false;
  return TORQLargeBlob(pages_, sessionId).LooksLikeFirstPage(ref.PageNo);
}

TORQBlobValue TORQDiskBlobManager::Read(int32_t sessionId, TORQBlobReference ref) {
  if (ref.Empty()) return {};
  const bool large = TakeAsLarge(sessionId, ref);
  if (static_cast<uint16_t>(ref.Slot) != kAmbiguousBlobSlot)
    return large ? TORQLargeBlob(pages_, sessionId).Read(ref.PageNo) : ReadSmall(sessionId, ref);
  // Slot 255: the other reading when the first one fails.
  try {
    return large ? TORQLargeBlob(pages_, sessionId).Read(ref.PageNo) : ReadSmall(sessionId, ref);
  } catch (const EORQException&) {
    return large ? ReadSmall(sessionId, ref) : TORQLargeBlob(pages_, sessionId).Read(ref.PageNo);
  }
}

void TORQDiskBlobManager::Delete(int32_t sessionId, TORQBlobReference ref) {
  if (ref.Empty()) return;
  const bool large = TakeAsLarge(sessionId, ref);
  if (static_cast<uint16_t>(ref.Slot) != kAmbiguousBlobSlot) {
    large ? TORQLargeBlob(pages_, sessionId).Delete(ref.PageNo) : DeleteSmall(sessionId, ref);
    return;
  }
  try {
    large ? TORQLargeBlob(pages_, sessionId).Delete(ref.PageNo) : DeleteSmall(sessionId, ref);
  } catch (const EORQException&) {
    large ? DeleteSmall(sessionId, ref) : TORQLargeBlob(pages_, sessionId).Delete(ref.PageNo);
  }
}

// Large BLOBs are deleted one by one from the references. Then every page in the index is freed,
// which removes all small BLOBs at once without reading them.
void TORQDiskBlobManager::DeleteAll(int32_t sessionId, const std::vector<TORQBlobReference>& references) {
  for (const TORQBlobReference& ref : references)
    if (!ref.Empty() && TakeAsLarge(sessionId, ref)) TORQLargeBlob(pages_, sessionId).Delete(ref.PageNo);
  for (const auto& [pageNo, used] : index_.Pages(sessionId)) {
    pages_.FreePage(sessionId, pageNo);
    index_.Remove(sessionId, pageNo);
  }
}

// DeleteField leaves an empty reference in place, so if the write fails, the field reads as empty
// instead of pointing at deleted data.
void TORQDiskBlobManager::WriteField(int32_t sessionId, uint8_t* referenceBytes, TORQBlobCacheEntry& entry) {
  DeleteField(sessionId, referenceBytes);
  Write(sessionId, entry.Value).Store(referenceBytes);
  entry.Modified = false;
}

void TORQDiskBlobManager::DeleteField(int32_t sessionId, uint8_t* referenceBytes) {
  Delete(sessionId, TORQBlobReference::Load(referenceBytes));
  TORQBlobReference().Store(referenceBytes);
}

void TORQDiskBlobManager::ReadField(int32_t sessionId, const uint8_t* referenceBytes, TORQBlobCacheEntry& entry) {
  entry.Value = Read(sessionId, TORQBlobReference::Load(referenceBytes));
  entry.Modified = false;
}

TORQBlobCacheEntry& TORQDiskBlobManager::NewCacheEntry() {
  const uint32_t handle = nextHandle_;
  // Handles count up and wrap from UINT32_MAX to 1, skipping 0, which means no entry; a reused
  // handle's entry is reset before it is returned.
  nextHandle_ = nextHandle_ == UINT32_MAX ? 1 : nextHandle_ + 1;
  TORQBlobCacheEntry& entry = cache_[handle];
  entry = TORQBlobCacheEntry();
  entry.Handle = handle;
  return entry;
}

TORQBlobCacheEntry* TORQDiskBlobManager::FindCacheEntry(uint32_t handle) {
  auto it = cache_.find(handle);
  return it == cache_.end() ? nullptr : &it->second;
}

void TORQDiskBlobManager::ReleaseCacheEntry(TORQBlobCacheEntry& entry) { cache_.erase(entry.Handle); }

void TORQDiskBlobManager::CheckCacheReleased() const {
  if (!cache_.empty()) RaiseORQ(20150, "Blob cache not released");
}

}  // namespace duz
