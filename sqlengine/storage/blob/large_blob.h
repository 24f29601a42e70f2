// A large BLOB: its own first page (header, page-list locator, stored bytes
// from data offset 32), further data pages from offset 0, then the list of
// every data page number written right after the last data byte and
// continued into pages linked by the page header's next-page field.
#pragma once

#include <cstdint>
#include <vector>

#include "sqlengine/storage/blob/blob_header.h"
#include "sqlengine/storage/blob/blob_value.h"
#include "sqlengine/storage/page_manager.h"

namespace duz {

class TORQLargeBlob {
 public:
  TORQLargeBlob(TORQPageManager& pages, int32_t sessionId) : pages_(pages), session_(sessionId) {}

  // The first page number.
  int32_t Write(const TORQBlobValue& value);
  TORQBlobValue Read(int32_t firstPage);
  void Delete(int32_t firstPage);
  // Whether the page reads as the first page of a large BLOB: its stored
  // size s and list length N satisfy (N - 2) x D < s < N x D.
  bool LooksLikeFirstPage(int32_t pageNo);
  // Whether a first page's page list names exactly the pages its stored size
  // needs (d = page data size): one page fewer would not hold it.
  static bool ListMatchesSize(const TORQBlobHeader& header, const TORQBlobLocator& locator, size_t d);

 private:
  struct Layout {
    TORQBlobValue Value;  // header fields only
    std::vector<int32_t> DataPages;
    std::vector<int32_t> ListPages;  // pages the list runs through
  };
  Layout ReadLayout(int32_t firstPage);

  TORQPageManager& pages_;
  int32_t session_;
};

}  // namespace duz
