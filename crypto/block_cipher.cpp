// The factory and the key rules of each algorithm.
#include "crypto/block_cipher.h"

#include <cryptopp/blowfish.h>
#include <cryptopp/des.h>
#include <cryptopp/gost.h>
#include <cryptopp/rijndael.h>
#include <cryptopp/square.h>
#include <cryptopp/twofish.h>

#include "crypto/aes128_batch_decryptor.h"
#include "crypto/cryptopp_block_cipher.h"

namespace duz::crypto {

namespace {

bool AesLength(size_t length) { return length == 16 || length == 24 || length == 32; }

// Blowfish's schedule cycles over the key bytes; the library refuses keys
// under 4 bytes, so repeat a short key to a whole multiple of itself, which
// leaves the cycled byte sequence unchanged.
void PrepareBlowfish(const uint8_t* key, size_t length, CryptoPP::SecByteBlock& out) {
  size_t target = length;
  while (target < 4) target += length;
  out.New(target);
  for (size_t i = 0; i < target; ++i) out[i] = key[i % length];
}

void PrepareTwofish(const uint8_t* key, size_t length, CryptoPP::SecByteBlock& out) {
  PrepareZeroPadded(key, length, {16, 24, 32}, out);
}

void PrepareGost(const uint8_t* key, size_t length, CryptoPP::SecByteBlock& out) {
  PrepareZeroPadded(key, length, {32}, out);
}

// The library's GOST uses the S-box table of the test parameter set (the one
// the configuration store's files were written with), little-endian block
// and key words, and the 32-round basic form; the unit tests hold it against
// an implementation written from the algorithm description.
const KeyRule kRijndaelKeys{16, 32, AesLength, PrepareAsIs};
const KeyRule kDesKeys{8, 8, AcceptAll, PrepareAsIs};  // weak keys accepted: 3DES uses an all-zero K3
const KeyRule kBlowfishKeys{1, 56, AcceptAll, PrepareBlowfish};
const KeyRule kTwofishKeys{1, 32, AcceptAll, PrepareTwofish};
const KeyRule kSquareKeys{16, 16, AcceptAll, PrepareAsIs};
const KeyRule kGostKeys{1, 32, AcceptAll, PrepareGost};

// Rijndael from the library, with batches of blocks under a 16-byte key
// decrypted by the batch AES code where the CPU has it.
class RijndaelCipher final : public BlockCipher {
 public:
  std::string Name() const override { return lib_.Name(); }
  size_t BlockSize() const override { return lib_.BlockSize(); }
  size_t MaxKeySize() const override { return lib_.MaxKeySize(); }
  void SetKey(const uint8_t* key, size_t length) override {
    lib_.SetKey(key, length);  // checks the length first; on a throw the old key stays
    batch_.reset();
    AesBatchMethod method;
    if (length == 16 && Aes128BatchDecryptor::Best(method)) batch_ = std::make_unique<Aes128BatchDecryptor>(key, method);
  }
  void EncryptBlock(const uint8_t* in, uint8_t* out) const override { lib_.EncryptBlock(in, out); }
  void DecryptBlock(const uint8_t* in, uint8_t* out) const override { lib_.DecryptBlock(in, out); }
  void DecryptBlocks(const uint8_t* in, const uint8_t* xorBlocks, uint8_t* out, size_t count) const override {
    if (batch_)
      batch_->DecryptBlocks(in, xorBlocks, out, count);
    else
      lib_.DecryptBlocks(in, xorBlocks, out, count);
  }

 private:
  CryptoppBlockCipher<CryptoPP::Rijndael> lib_{"Rijndael", kRijndaelKeys};
  std::unique_ptr<Aes128BatchDecryptor> batch_;
};

}  // namespace

std::unique_ptr<BlockCipher> CreateBlockCipher(CipherKind kind) {
  switch (kind) {
    case CipherKind::Rijndael:
      return std::make_unique<RijndaelCipher>();
    case CipherKind::DES:
      return std::make_unique<CryptoppBlockCipher<CryptoPP::DES>>("DES", kDesKeys);
    case CipherKind::Blowfish:
      return std::make_unique<CryptoppBlockCipher<CryptoPP::Blowfish>>("Blowfish", kBlowfishKeys);
    case CipherKind::Twofish:
      return std::make_unique<CryptoppBlockCipher<CryptoPP::Twofish>>("Twofish", kTwofishKeys);
    case CipherKind::Square:
      return std::make_unique<CryptoppBlockCipher<CryptoPP::Square>>("Square", kSquareKeys);
    case CipherKind::Gost:
      return std::make_unique<CryptoppBlockCipher<CryptoPP::GOST>>("Gost", kGostKeys);
  }
  throw EEncryptException(Format("Unknown block cipher kind %d", static_cast<int>(kind)));
}

}  // namespace duz::crypto
