// The compression and encryption modules a store selects by name, and the
// two process-wide registries that map names (any letter case) to them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "configstore/encrypt.h"

namespace duz::cove {

using Bytes = std::vector<uint8_t>;
// Percentage (rounded done / total × 100, 0 for an empty total).
using ProgressFn = std::function<void(int percent)>;
int ProgressPercent(uint64_t done, uint64_t total);

class TDataProcessAlgo {
 public:
  virtual ~TDataProcessAlgo() = default;
  ProgressFn OnProgress;  // compression / encryption
  ProgressFn OnProgress2; // decompression / decryption

 protected:
  void Report(const ProgressFn& fn, uint64_t done, uint64_t total) const {
    if (fn) fn(ProgressPercent(done, total));
  }
};

class TCompressAlgo : public TDataProcessAlgo {
 public:
  virtual Bytes CompressStream(const Bytes& input) = 0;
  virtual Bytes DecompressStream(const Bytes& input) = 0;
  virtual void SetLevel(int level) = 0;
  virtual int GetLevel() const = 0;
};

// zlib framing: int32 input length then a zlib stream; a negative length
// marks data kept as is because deflate did not make it smaller.
class TCompAlgo_Zlib : public TCompressAlgo {
 public:
  Bytes CompressStream(const Bytes& input) override;
  Bytes DecompressStream(const Bytes& input) override;
  // 0 -> best compression, 1 -> default, 2 and 3 -> fastest, other -> none.
  void SetLevel(int level) override { level_ = level; }
  int GetLevel() const override { return level_; }

 private:
  int level_ = 1;
};

class TEncryptAlgo : public TDataProcessAlgo {
 public:
  virtual Bytes EncodeStream(const Bytes& input) = 0;
  virtual Bytes DecodeStream(const Bytes& input) = 0;
  virtual void SetMode(int mode) = 0;
  virtual int GetMode() const = 0;
  virtual void SetKey(std::string_view password) = 0;
  virtual void ResetChaining() = 0;
  virtual void EncodeBuffer(const uint8_t* src, uint8_t* dst, size_t length) = 0;
  virtual void DecodeBuffer(const uint8_t* src, uint8_t* dst, size_t length) = 0;
  virtual std::string CipherClass() const = 0;
};

class TEncAlgo_Base : public TEncryptAlgo {
 public:
  explicit TEncAlgo_Base(std::unique_ptr<TEncrypt> engine) : engine_(std::move(engine)) {}
  Bytes EncodeStream(const Bytes& input) override;
  Bytes DecodeStream(const Bytes& input) override;
  void SetMode(int mode) override { engine_->SetMode(mode); }
  int GetMode() const override { return engine_->Mode(); }
  void SetKey(std::string_view password) override { engine_->InitKey(password); }
  void ResetChaining() override { engine_->ResetChaining(); }
  void EncodeBuffer(const uint8_t* src, uint8_t* dst, size_t length) override { engine_->Encode(src, dst, length); }
  void DecodeBuffer(const uint8_t* src, uint8_t* dst, size_t length) override { engine_->Decode(src, dst, length); }
  std::string CipherClass() const override { return engine_->ClassName(); }
  TEncrypt& Engine() { return *engine_; }

 private:
  std::unique_ptr<TEncrypt> engine_;
};

class TEncAlgo_Blowfish : public TEncAlgo_Base {
 public:
  TEncAlgo_Blowfish() : TEncAlgo_Base(std::make_unique<TEnc_Blowfish>()) {}
};
class TEncAlgo_Twofish : public TEncAlgo_Base {
 public:
  TEncAlgo_Twofish() : TEncAlgo_Base(std::make_unique<TEnc_Twofish>()) {}
};
class TEncAlgo_Gost : public TEncAlgo_Base {
 public:
  TEncAlgo_Gost() : TEncAlgo_Base(std::make_unique<TEnc_Gost>()) {}
};

// Registries filled once, read-only afterwards. Lookups ignore letter case;
// an unknown name gives nullptr.
std::unique_ptr<TCompressAlgo> CreateCompressAlgo(std::string_view name);
std::unique_ptr<TEncryptAlgo> CreateEncryptAlgo(std::string_view name);
std::vector<std::string> CompressAlgoNames();
std::vector<std::string> EncryptAlgoNames();

}  // namespace duz::cove
