#include "sqlengine/storage/page_cipher.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "crypto/block_cipher.h"
#include "crypto/hash.h"
#include "platform/error.h"

namespace duz {

namespace {

struct CipherInfo {
  const char* name;
  crypto::CipherKind kind;
  bool ripemd256;
  size_t keyBytes;
};

const CipherInfo kCiphers[] = {
    {"Rijndael_128", crypto::CipherKind::Rijndael, false, 16},
    {"Rijndael_256", crypto::CipherKind::Rijndael, true, 32},
    {"DES_Single", crypto::CipherKind::DES, false, 8},
    {"DES_Triple", crypto::CipherKind::DES, false, 24},
    {"Blowfish", crypto::CipherKind::Blowfish, true, 32},
    {"Twofish_128", crypto::CipherKind::Twofish, false, 16},
    {"Twofish_256", crypto::CipherKind::Twofish, true, 32},
    {"Square", crypto::CipherKind::Square, false, 16},
};

class SingleCipher : public TORQBlockTransform {
 public:
  SingleCipher(crypto::CipherKind kind, const std::string& key) : cipher_(crypto::CreateBlockCipher(kind)) {
    cipher_->SetKey(reinterpret_cast<const uint8_t*>(key.data()), key.size());
  }
  size_t BlockSize() const override { return cipher_->BlockSize(); }
  void Encrypt(uint8_t* b) const override { cipher_->EncryptBlock(b, b); }
  void Decrypt(uint8_t* b) const override { cipher_->DecryptBlock(b, b); }
  void DecryptBlocks(const uint8_t* in, const uint8_t* xorBlocks, uint8_t* out, size_t count) const override {
    cipher_->DecryptBlocks(in, xorBlocks, out, count);
  }

 private:
  std::unique_ptr<crypto::BlockCipher> cipher_;
};

// Triple DES over three 8-byte blocks at once, with the middle words of the
// first two blocks exchanged between the stages.
class TripleDes24 : public TORQBlockTransform {
 public:
  explicit TripleDes24(const std::string& key) {
    for (int i = 0; i < 3; ++i) {
      k_[i] = crypto::CreateBlockCipher(crypto::CipherKind::DES);
      k_[i]->SetKey(reinterpret_cast<const uint8_t*>(key.data()) + 8 * i, 8);
    }
  }
  size_t BlockSize() const override { return 24; }
  void Encrypt(uint8_t* b) const override {
    Stage(*k_[0], true, b);
    Exchange(b);
    Stage(*k_[1], false, b);
    Exchange(b);
    Stage(*k_[2], true, b);
  }
  void Decrypt(uint8_t* b) const override {
    Stage(*k_[2], false, b);
    Exchange(b);
    Stage(*k_[1], true, b);
    Exchange(b);
    Stage(*k_[0], false, b);
  }

 private:
  static void Stage(const crypto::BlockCipher& c, bool encrypt, uint8_t* b) {
    for (int i = 0; i < 3; ++i) encrypt ? c.EncryptBlock(b + 8 * i, b + 8 * i) : c.DecryptBlock(b + 8 * i, b + 8 * i);
  }
  // Words w1 (bytes 4..7) and w2 (bytes 8..11).
  static void Exchange(uint8_t* b) { std::swap_ranges(b + 4, b + 8, b + 8); }
  std::unique_ptr<crypto::BlockCipher> k_[3];
};

// The largest block of the transforms (triple DES on 24 bytes) rounded up.
constexpr size_t kMaxBlock = 32;

// feedback[0] holds F for the first of `count` ciphertext blocks; fills
// feedback[1..count] with F[i+1] = F[i] xor C[i], on 64-bit words. The block
// size is a template argument so that the copies compile to plain moves.
template <size_t Bs>
void ChainFeedbackOf(const uint8_t* cipher, uint8_t* feedback, size_t count) {
  static_assert(Bs % 8 == 0);
  uint64_t f[Bs / 8];
  std::memcpy(f, feedback, Bs);
  for (size_t i = 0; i < count; ++i) {
    uint64_t c[Bs / 8];
    std::memcpy(c, cipher + i * Bs, Bs);
    for (size_t w = 0; w < Bs / 8; ++w) f[w] ^= c[w];
    std::memcpy(feedback + (i + 1) * Bs, f, Bs);
  }
}

#ifdef __SSE2__
// 16-byte blocks (AES, Twofish, Square) in 128-bit registers, four at a time:
// their running xors are formed apart from F, so the chain from one F to
// the next is one xor per four blocks instead of one per block.
template <>
void ChainFeedbackOf<16>(const uint8_t* cipher, uint8_t* feedback, size_t count) {
  auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  auto store = [](uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); };
  __m128i f = load(feedback);
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const uint8_t* c = cipher + i * 16;
    const __m128i r0 = load(c);
    const __m128i r1 = _mm_xor_si128(r0, load(c + 16));
    const __m128i r2 = _mm_xor_si128(r1, load(c + 32));
    const __m128i r3 = _mm_xor_si128(r2, load(c + 48));
    uint8_t* out = feedback + (i + 1) * 16;
    store(out, _mm_xor_si128(f, r0));
    store(out + 16, _mm_xor_si128(f, r1));
    store(out + 32, _mm_xor_si128(f, r2));
    f = _mm_xor_si128(f, r3);
    store(out + 48, f);
  }
  for (; i < count; ++i) {
    f = _mm_xor_si128(f, load(cipher + i * 16));
    store(feedback + (i + 1) * 16, f);
  }
}
#endif

// Every block size of the page ciphers: 8, 16 or 24 bytes.
void ChainFeedback(const uint8_t* cipher, uint8_t* feedback, size_t bs, size_t count) {
  switch (bs) {
    case 8: return ChainFeedbackOf<8>(cipher, feedback, count);
    case 16: return ChainFeedbackOf<16>(cipher, feedback, count);
    case 24: return ChainFeedbackOf<24>(cipher, feedback, count);
    default:
      for (size_t i = 0; i < count; ++i)
        for (size_t j = 0; j < bs; ++j) feedback[(i + 1) * bs + j] = feedback[i * bs + j] ^ cipher[i * bs + j];
  }
}

}  // namespace

std::string CipherName(uint8_t cipherId) { return cipherId <= kMaxCipherId ? kCiphers[cipherId].name : ""; }

std::string DerivePageKey(const std::string& password, uint8_t cipherId) {
  const CipherInfo& info = kCiphers[cipherId];
  std::string digest;
  if (info.ripemd256) {
    auto d = crypto::Ripemd256(password.data(), password.size());
    digest.assign(d.begin(), d.end());
  } else {
    auto d = crypto::Ripemd128(password.data(), password.size());
    digest.assign(d.begin(), d.end());
  }
  std::string key = digest.substr(0, std::min(digest.size(), info.keyBytes));
  key.resize(info.keyBytes, '\0');
  return key;
}

std::unique_ptr<TORQBlockTransform> CreatePageTransform(const std::string& password, uint8_t cipherId) {
  if (cipherId > kMaxCipherId) return nullptr;
  std::string key = DerivePageKey(password, cipherId);
  if (cipherId == 3) return std::make_unique<TripleDes24>(key);
  return std::make_unique<SingleCipher>(kCiphers[cipherId].kind, key);
}

TORQPageCipher::TORQPageCipher(const std::string& password, uint8_t cipherId) : id_(cipherId) {
  try {
    transform_ = CreatePageTransform(password, cipherId);
  } catch (const std::exception&) {
    failed_ = true;
  }
}

TORQPageCipher::~TORQPageCipher() = default;

bool TORQPageCipher::Encrypt(uint8_t* data, size_t size) const {
  if (failed_) return false;
  if (!transform_) return true;
  try {
    const size_t bs = transform_->BlockSize();
    uint8_t f[32], c[32];
    std::memset(f, 0xFF, bs);
    size_t pos = 0;
    for (; pos + bs <= size; pos += bs) {
      for (size_t i = 0; i < bs; ++i) c[i] = data[pos + i] ^ f[i];
      transform_->Encrypt(c);
      for (size_t i = 0; i < bs; ++i) f[i] ^= c[i];
      std::memcpy(data + pos, c, bs);
    }
    if (pos < size) {
      std::memcpy(c, f, bs);
      transform_->Encrypt(c);
      for (size_t i = 0; pos + i < size; ++i) data[pos + i] ^= c[i];
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TORQPageCipher::Decrypt(uint8_t* data, size_t size) const {
  if (failed_) return false;
  if (!transform_) return true;
  try {
    const size_t bs = transform_->BlockSize();
    // P[i] = D(C[i]) xor F[i], with F[0] all 0xFF and F[i+1] = F[i] xor C[i]:
    // the feedback is made of ciphertext only, so a run of feedback blocks
    // is worked out first and the run is then decrypted as one batch that
    // xors them in and writes the plaintext in place.
    constexpr size_t kRun = 64;
    uint8_t feedback[(kRun + 1) * kMaxBlock];
    std::memset(feedback, 0xFF, bs);
    const size_t blocks = size / bs;
    for (size_t done = 0; done < blocks;) {
      const size_t run = std::min(kRun, blocks - done);
      uint8_t* block = data + done * bs;
      ChainFeedback(block, feedback, bs, run);
      transform_->DecryptBlocks(block, feedback, block, run);
      std::memcpy(feedback, feedback + run * bs, bs);  // the feedback for the next run
      done += run;
    }
    const size_t pos = blocks * bs;
    if (pos < size) {
      uint8_t k[kMaxBlock];
      std::memcpy(k, feedback, bs);
      transform_->Encrypt(k);
      for (size_t i = 0; pos + i < size; ++i) data[pos + i] ^= k[i];
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool EncryptBuffer(const TORQPassword& password, uint8_t cipherId, uint8_t* data, size_t size) {
  return TORQPageCipher(password.Password, cipherId).Encrypt(data, size);
}

bool DecryptBuffer(const TORQPassword& password, uint8_t cipherId, uint8_t* data, size_t size) {
  return TORQPageCipher(password.Password, cipherId).Decrypt(data, size);
}

}  // namespace duz
