/*
 * Wraps a block cipher keyed from a password. It keeps a fixed start block (vector_) and a running
 * feedback block that carries chaining across Encode and Decode calls until ResetChaining. Buffers
 * of any length are handled in place or between buffers, in a mode chosen by mode_. A length that
 * is not a whole number of blocks gets special tail handling.
 */
#include "configstore/encrypt.h"

#include <algorithm>
#include <cstring>

#include "crypto/encrypt_exception.h"
#include "crypto/hash.h"
#include "platform/error.h"

namespace duz::cove {

namespace {
// The store derives 20-byte keys, which every cipher here accepts.
constexpr size_t kDigestKeyBytes = 20;
}  // namespace

// The three block-sized buffers take their size from the cipher just created.
TEncrypt::TEncrypt(crypto::CipherKind kind, std::string className)
    : cipher_(crypto::CreateBlockCipher(kind)),
      className_(std::move(className)),
      blockSize_(cipher_->BlockSize()),
      maxKeySize_(cipher_->MaxKeySize()),
      vector_(blockSize_),
      feedback_(blockSize_),
      scratch_(blockSize_) {}

void TEncrypt::CheckInitialized() const {
  if (!initialized_)
    throw EEncryptException(Format("%s is not initialized call Init() or InitKey() before.", className_.c_str()));
}

// The key is the SHA-0 digest of the password cut to min(20, maxKeySize_), so a cipher with a
// 16-byte maximum uses the digest's first 16 bytes. The vector is the encryption of a block of
// 0xFF bytes under that key. initialized_ must be set before the Encode below, which checks it.
void TEncrypt::InitKey(std::string_view password) {
  crypto::Digest20 digest = crypto::Sha0(password);
  size_t keyLength = std::min(kDigestKeyBytes, maxKeySize_);
  cipher_->SetKey(digest.data(), keyLength);
  std::vector<uint8_t> ones(blockSize_, 0xFF);
  EncryptBlock(ones.data(), vector_.data());
  feedback_ = vector_;
  initialized_ = true;
  // The digest does not outlive the key set-up: it is encrypted in place in
  // the current mode, then the chaining starts again from the vector.
  Encode(digest.data(), digest.data(), digest.size());
  ResetChaining();
}

void TEncrypt::ResetChaining() { feedback_ = vector_; }

// Drops the oldest byte and appends b: with 8-byte blocks, F[1..7] move to F[0..6] and b lands in
// F[7].
void TEncrypt::ShiftIn(uint8_t b) {
  std::memmove(feedback_.data(), feedback_.data() + 1, blockSize_ - 1);
  feedback_[blockSize_ - 1] = b;
}

void TEncrypt::Encode(const uint8_t* src, uint8_t* dst, size_t length) {
  CheckInitialized();
  const size_t B = blockSize_;
  uint8_t* T = scratch_.data();
  uint8_t* F = feedback_.data();
  // Works byte by byte: each byte is XORed with the first byte of the encrypted feedback. Mode 2
  // shifts in the output byte, so the key stream depends on the data. Mode 3 shifts in the key
  // byte, so it does not.
  if (mode_ == 2 || mode_ == 3) {
    for (size_t i = 0; i < length; ++i) {
      EncryptBlock(F, T);
      uint8_t c = src[i] ^ T[0];
      uint8_t key = T[0];
      dst[i] = c;
      ShiftIn(mode_ == 2 ? c : key);
    }
    return;
  }
  // With length 20 and 8-byte blocks, whole is 16 and the tail is 4 bytes.
  size_t whole = length - length % B;
  std::vector<uint8_t> block(B);
  for (size_t off = 0; off < whole; off += B) {
    if (mode_ == 4) {
      EncryptBlock(src + off, dst + off);
      continue;
    }
    for (size_t j = 0; j < B; ++j) block[j] = src[off + j] ^ F[j];
    EncryptBlock(block.data(), dst + off);
    // Mode 0 XORs each cipher block into the feedback, so it accumulates. Other non-ECB modes
    // replace the feedback with the cipher block.
    if (mode_ == 0)
      for (size_t j = 0; j < B; ++j) F[j] ^= dst[off + j];
    else
      std::memcpy(F, dst + off, B);
  }
  size_t tail = length - whole;
  if (tail == 0) return;
  if (mode_ == 4) {  // the tail of an ECB message stays in clear
    if (dst != src) std::memmove(dst + whole, src + whole, tail);
    return;
  }
  // The tail is XORed with the encrypted feedback, so the same step in Decode restores it. Only
  // mode 0 folds that key block into the feedback.
  EncryptBlock(F, T);
  for (size_t j = 0; j < tail; ++j) dst[whole + j] = src[whole + j] ^ T[j];
  if (mode_ == 0)
    for (size_t j = 0; j < B; ++j) F[j] ^= T[j];
}

void TEncrypt::Decode(const uint8_t* src, uint8_t* dst, size_t length) {
  CheckInitialized();
  const size_t B = blockSize_;
  uint8_t* T = scratch_.data();
  uint8_t* F = feedback_.data();
  if (mode_ == 2 || mode_ == 3) {
    for (size_t i = 0; i < length; ++i) {
      EncryptBlock(F, T);
      uint8_t c = src[i];
      uint8_t key = T[0];
      dst[i] = c ^ key;
      ShiftIn(mode_ == 2 ? c : key);
    }
    return;
  }
  size_t whole = length - length % B;
  std::vector<uint8_t> cipherBlock(B);
  for (size_t off = 0; off < whole; off += B) {
    if (mode_ == 4) {
      // Mode 4 decrypts each block on its own with no feedback.
      cipher_->DecryptBlock(src + off, dst + off);
      continue;
    }
    std::memcpy(cipherBlock.data(), src + off, B);  // src and dst may be one buffer
    cipher_->DecryptBlock(cipherBlock.data(), dst + off);
    // The feedback is XORed in after decryption and before it is updated from the saved cipher
    // block.
    for (size_t j = 0; j < B; ++j) dst[off + j] ^= F[j];
    if (mode_ == 0)
      for (size_t j = 0; j < B; ++j) F[j] ^= cipherBlock[j];
    else
      std::memcpy(F, cipherBlock.data(), B);
  }
  size_t tail = length - whole;
  if (tail == 0) return;
  if (mode_ == 4) {
    if (dst != src) std::memmove(dst + whole, src + whole, tail);
    return;
  }
  // Produces the same key block as Encode did at this point, so XORing it undoes the encoded tail.
  EncryptBlock(F, T);
  for (size_t j = 0; j < tail; ++j) dst[whole + j] = src[whole + j] ^ T[j];
  if (mode_ == 0)
    for (size_t j = 0; j < B; ++j) F[j] ^= T[j];
}

}  // namespace duz::cove
