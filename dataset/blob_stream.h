// Streams over BLOB and memo fields: TDataSet::CreateBlobStream hands them
// out; engines implement them, most simply with TBlobMemoryStream.
#pragma once

#include <functional>
#include <string>

#include "dataset/stream.h"

namespace duz {

class TField;

enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

// A memory stream over a BLOB field's content. Opened for reading or
// read-write it starts with the current content; opened for writing only it
// starts empty (so the field's content is replaced even when nothing is
// written). Once written, Flush (or the destructor) hands the whole content to
// `store` and tells the field's dataset that the field changed. The destructor
// cannot report errors: callers that write call Flush themselves. A stream
// opened for reading moves no bytes on Write (WriteBuffer raises) and keeps
// its size.
class TBlobMemoryStream : public TMemoryStream {
 public:
  using StoreFn = std::function<void(const std::string& content)>;

  TBlobMemoryStream(TField& field, TBlobStreamMode mode, std::string content, StoreFn store);
  ~TBlobMemoryStream() override;

  int64_t Write(const void* buffer, int64_t count) override;
  void SetSize(int64_t size) override;
  void Flush() override;
  bool Modified() const { return modified_; }

 private:
  TField& field_;
  StoreFn store_;
  TBlobStreamMode mode_;
  bool modified_ = false;
};

}  // namespace duz
