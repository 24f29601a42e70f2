// TEncrypt: one block cipher with the store's key derivation and its five
// chaining modes. The feedback register carries the chaining state between
// calls until ResetChaining puts the vector back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/block_cipher.h"

namespace duz::cove {

class TEncrypt {
 public:
  TEncrypt(crypto::CipherKind kind, std::string className);
  virtual ~TEncrypt() = default;

  const std::string& ClassName() const { return className_; }
  size_t BlockSize() const { return blockSize_; }
  size_t MaxKeySize() const { return maxKeySize_; }
  bool Initialized() const { return initialized_; }

  int Mode() const { return mode_; }
  void SetMode(int mode) { mode_ = mode; }

  // Key = the first min(20, maximum key size) bytes of the password's SHA-0
  // digest; vector = one raw encryption of an all-0xFF block.
  void InitKey(std::string_view password);
  void ResetChaining();

  // One message (or the next piece of one: the feedback register goes on).
  void Encode(const uint8_t* src, uint8_t* dst, size_t length);
  void Decode(const uint8_t* src, uint8_t* dst, size_t length);

  const std::vector<uint8_t>& Vector() const { return vector_; }

 private:
  void CheckInitialized() const;
  void EncryptBlock(const uint8_t* in, uint8_t* out) const { cipher_->EncryptBlock(in, out); }
  // 8-bit feedback modes: shift the register left one byte, append b.
  void ShiftIn(uint8_t b);

  std::unique_ptr<crypto::BlockCipher> cipher_;
  std::string className_;
  size_t blockSize_;
  size_t maxKeySize_;
  std::vector<uint8_t> vector_;
  std::vector<uint8_t> feedback_;
  std::vector<uint8_t> scratch_;
  int mode_ = 0;
  bool initialized_ = false;
};

class TEnc_Blowfish : public TEncrypt {
 public:
  TEnc_Blowfish() : TEncrypt(crypto::CipherKind::Blowfish, "TEnc_Blowfish") {}
};
class TEnc_Twofish : public TEncrypt {
 public:
  TEnc_Twofish() : TEncrypt(crypto::CipherKind::Twofish, "TEnc_Twofish") {}
};
class TEnc_Gost : public TEncrypt {
 public:
  TEnc_Gost() : TEncrypt(crypto::CipherKind::Gost, "TEnc_Gost") {}
};

}  // namespace duz::cove
