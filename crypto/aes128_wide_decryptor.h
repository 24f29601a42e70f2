// AES-128 decryption of many independent blocks at once with the VAES
// instructions on 512-bit registers (x86-64 with AVX-512): sixteen blocks
// are in flight per round, where the library's AES-NI code keeps four, so a
// page of blocks decrypts several times faster. Round keys come from the
// FIPS-197 key expansion, turned into those of the equivalent inverse cipher.
#pragma once

#include <cstddef>
#include <cstdint>

namespace duz::crypto {

class Aes128WideDecryptor {
 public:
  // Whether the CPU (and the build) has what this needs.
  static bool Available();
  // Only when Available().
  explicit Aes128WideDecryptor(const uint8_t key[16]);
  ~Aes128WideDecryptor();
  Aes128WideDecryptor(const Aes128WideDecryptor&) = delete;
  Aes128WideDecryptor& operator=(const Aes128WideDecryptor&) = delete;

  // As BlockCipher::DecryptBlocks: each block decrypted on its own, xored
  // with its block of xorBlocks when that is not null; out may be in.
  void DecryptBlocks(const uint8_t* in, const uint8_t* xorBlocks, uint8_t* out, size_t count) const;

 private:
  alignas(16) uint8_t roundKeys_[11][16];  // in the order decryption uses them
};

}  // namespace duz::crypto
