// Per-store managers holding at most one compression and one cipher module.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "configstore/data_process_algo.h"

namespace duz::cove {

class TCompressMgr {
 public:
  // Keeps the held module when it already has that name; an unknown name
  // fails with "Compression algorithm module '%s' not found".
  void Select(std::string_view name);
  bool HasModule() const { return algo_ != nullptr; }
  Bytes CompressStream(const Bytes& input);
  Bytes DecompressStream(const Bytes& input);
  ProgressFn OnCompress, OnUncompress;

 private:
  TCompressAlgo& Algo();
  std::string name_;
  std::unique_ptr<TCompressAlgo> algo_;
};

// Every encode or decode call starts from the vector: the chaining state is
// reset after each call, so equal plain texts give equal cipher texts.
class TEncryptMgr {
 public:
  void Select(std::string_view name);  // "Encryption algorithm module '%s' not found"
  bool HasModule() const { return algo_ != nullptr; }
  void SetMode(int mode);
  int Mode() const;
  void SetKey(std::string_view password);
  void EncodeBuffer(const uint8_t* src, uint8_t* dst, size_t length);
  void DecodeBuffer(const uint8_t* src, uint8_t* dst, size_t length);
  Bytes EncodeStream(const Bytes& input);
  Bytes DecodeStream(const Bytes& input);
  ProgressFn OnEncrypt, OnDecrypt;

 private:
  TEncryptAlgo& Algo();
  std::string name_;
  std::unique_ptr<TEncryptAlgo> algo_;
};

}  // namespace duz::cove
