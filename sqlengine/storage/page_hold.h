// A page taken from the page manager for the length of a scope: released
// however the scope ends, so an exception never leaves a page in use.
#pragma once

#include "sqlengine/storage/page_manager.h"

namespace duz {

class TORQPageHold {
 public:
  TORQPageHold(TORQPageManager& pm, TORQPage* page) : pm_(pm), page_(page) {}
  ~TORQPageHold() { pm_.ReleasePage(page_); }
  TORQPageHold(const TORQPageHold&) = delete;
  TORQPageHold& operator=(const TORQPageHold&) = delete;
  TORQPage* operator->() const { return page_; }
  TORQPage* get() const { return page_; }

 private:
  TORQPageManager& pm_;
  TORQPage* page_;
};

}  // namespace duz
