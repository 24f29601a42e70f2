/*
 * Holds a page's buffer, which is either a block of its own in owned_ or a block attached from
 * elsewhere, together with per-session validation records. buffer_ points at whichever is in use,
 * and OwnsBuffer tells the two apart, because AttachBuffer drops owned_ while ResizeBuffer always
 * switches to an owned block.
 */
#include "sqlengine/storage/page.h"

#include <algorithm>
#include <cstring>

#include "sqlengine/orq_raise.h"

namespace duz {

TORQPage::TORQPage(TORQPageManager* manager, uint16_t pageSize, uint16_t headerSize)
    : manager_(manager), pageSize_(pageSize), headerSize_(headerSize) {}

void TORQPage::AllocateBuffer() {
  // An existing buffer is left as it is, contents included.
  if (buffer_) return;
  AllocateBufferForOverwrite();
  ZeroBuffer();
}

void TORQPage::AllocateBufferForOverwrite() {
  if (buffer_) return;
  owned_.reset(new uint8_t[pageSize_]);  // left uninitialised on purpose
  ownedSize_ = pageSize_;
  buffer_ = owned_.get();
}

void TORQPage::ZeroBuffer() {
  // An owned buffer may be larger than the page after ResizeBuffer, so its full ownedSize_ is
  // cleared.
  if (OwnsBuffer()) std::memset(buffer_, 0, ownedSize_);
  else if (buffer_) std::memset(buffer_, 0, pageSize_);
}

void TORQPage::AttachBuffer(uint8_t* buffer) {
  owned_.reset();
  ownedSize_ = 0;
  buffer_ = buffer;
}

void TORQPage::ResizeBuffer(size_t size) {
  if (size < pageSize_) RaiseORQ(20039, "Invalid page modification");
  std::unique_ptr<uint8_t[]> grown(new uint8_t[size]());
  // Old bytes are copied up to the smaller of the new size and the old buffer's length; the rest
  // stays zero from the value-initialised allocation.
  if (buffer_) std::copy(buffer_, buffer_ + std::min(size, OwnsBuffer() ? ownedSize_ : size_t{pageSize_}), grown.get());
  owned_ = std::move(grown);
  ownedSize_ = size;
  buffer_ = owned_.get();
}

uint8_t* TORQPage::Buffer() const {
  if (!buffer_) RaiseORQ(20038, "Invalid page buffer. Buffer is Nil");
  return buffer_;
}

TORQPageValidation* TORQPage::Validation(int32_t sessionId) {
  // Session ids -2 and -1 land in slots 0 and 1, and session 3 in slot 5. Unlike SetValidation, an
  // unseen slot yields nullptr instead of growing the vector.
  size_t i = static_cast<size_t>(sessionId + 2);
  if (sessionId < -2 || i >= validation_.size()) return nullptr;
  return &validation_[i];
}

void TORQPage::SetValidation(int32_t sessionId, int32_t tableVersion) {
  if (sessionId < -2) return;
  size_t i = static_cast<size_t>(sessionId + 2);
  if (i >= validation_.size()) validation_.resize(i + 1);
  validation_[i] = {tableVersion, true};
}

}  // namespace duz
