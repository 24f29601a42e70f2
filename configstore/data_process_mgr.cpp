/*
 * Holds the selected compression and cipher modules behind name-based selection. It copies the
 * manager's progress callbacks onto a module each time it is used. Every cipher call is wrapped so
 * that the chaining returns to the vector when the call ends.
 */
#include "configstore/data_process_mgr.h"

#include "configstore/cove_error.h"
#include "platform/error.h"
#include "platform/text.h"

namespace duz::cove {

namespace {
// Puts the chaining back to the vector however the call ends.
struct ChainReset {
  // Held by reference, so the reset acts on the module that did the work. It runs on a normal
  // return and during stack unwinding alike.
  TEncryptAlgo& algo;
  ~ChainReset() { algo.ResetChaining(); }
};
}  // namespace

// Any other name creates a new module that replaces the held one. A key or mode set on the old
// module is not carried over.
void TCompressMgr::Select(std::string_view name) {
  if (algo_ && SameText(name_, name)) return;
  auto algo = CreateCompressAlgo(name);
  if (!algo) DatabaseError(Format("Compression algorithm module '%.*s' not found", int(name.size()), name.data()));
  algo_ = std::move(algo);
  name_ = std::string(name);
}

// Copying the callbacks on every access lets a change to OnCompress or OnUncompress after Select
// take effect on the next call.
TCompressAlgo& TCompressMgr::Algo() {
  if (!algo_) GeneralError();
  algo_->OnProgress = OnCompress;
  algo_->OnProgress2 = OnUncompress;
  return *algo_;
}

Bytes TCompressMgr::CompressStream(const Bytes& input) { return Algo().CompressStream(input); }
Bytes TCompressMgr::DecompressStream(const Bytes& input) { return Algo().DecompressStream(input); }

void TEncryptMgr::Select(std::string_view name) {
  if (algo_ && SameText(name_, name)) return;
  auto algo = CreateEncryptAlgo(name);
  if (!algo) DatabaseError(Format("Encryption algorithm module '%.*s' not found", int(name.size()), name.data()));
  algo_ = std::move(algo);
  name_ = std::string(name);
}

TEncryptAlgo& TEncryptMgr::Algo() {
  if (!algo_) GeneralError();
  algo_->OnProgress = OnEncrypt;
  algo_->OnProgress2 = OnDecrypt;
  return *algo_;
}

void TEncryptMgr::SetMode(int mode) { Algo().SetMode(mode); }
// Answers 0 when no module is selected, where SetMode goes through Algo and reports a general
// error.
int TEncryptMgr::Mode() const { return algo_ ? algo_->GetMode() : 0; }
void TEncryptMgr::SetKey(std::string_view password) { Algo().SetKey(password); }

void TEncryptMgr::EncodeBuffer(const uint8_t* src, uint8_t* dst, size_t length) {
  // Algo() is evaluated first, so a missing module fails before any bytes are touched.
  ChainReset reset{Algo()};
  reset.algo.EncodeBuffer(src, dst, length);
}
void TEncryptMgr::DecodeBuffer(const uint8_t* src, uint8_t* dst, size_t length) {
  ChainReset reset{Algo()};
  reset.algo.DecodeBuffer(src, dst, length);
}
Bytes TEncryptMgr::EncodeStream(const Bytes& input) {
  ChainReset reset{Algo()};
  // The return value is built before the destructor resets the chaining.
  return reset.algo.EncodeStream(input);
}
Bytes TEncryptMgr::DecodeStream(const Bytes& input) {
  ChainReset reset{Algo()};
  return reset.algo.DecodeStream(input);
}

}  // namespace duz::cove
