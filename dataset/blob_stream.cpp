/*
 * Memory-backed BLOB stream. Reads and writes use an in-memory copy, and Write and SetSize mark it
 * modified. Flush then hands the whole content to the store callback once per modification and
 * raises deFieldChange on the field's dataset.
 */
#include "dataset/blob_stream.h"

#include "dataset/dataset.h"
#include "dataset/field.h"

namespace duz {

TBlobMemoryStream::TBlobMemoryStream(TField& field, TBlobStreamMode mode, std::string content, StoreFn store)
    : TMemoryStream(mode == bmWrite ? std::string() : std::move(content)), field_(field), store_(std::move(store)), mode_(mode) {
  modified_ = mode == bmWrite;
}

TBlobMemoryStream::~TBlobMemoryStream() {
  try {
    Flush();
  } catch (...) {
    // Destructors cannot report; writers call Flush to see the error.
  }
}

int64_t TBlobMemoryStream::Write(const void* buffer, int64_t count) {
  if (mode_ == bmRead) return 0;
  modified_ = true;
  return TMemoryStream::Write(buffer, count);
}

void TBlobMemoryStream::SetSize(int64_t size) {
  if (mode_ == bmRead) return;
  modified_ = true;
  TMemoryStream::SetSize(size);
}

void TBlobMemoryStream::Flush() {
  if (!modified_) return;
  // The flag is cleared before storing, so the destructor's Flush does not retry a store or change
  // event that threw.
  modified_ = false;
  if (store_) store_(Data());
  field_.DataSet().DataEvent(deFieldChange, &field_);
}

}  // namespace duz
