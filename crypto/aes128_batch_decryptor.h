// AES-128 decryption of many independent blocks at once, with more blocks in
// flight than the library's AES-NI code keeps (four): eight 128-bit
// registers with AES-NI, or four 512-bit registers of four blocks each with
// VAES (x86-64 with AVX-512). Round keys come from the FIPS-197 key
// expansion, turned into those of the equivalent inverse cipher.
#pragma once

#include <cstddef>
#include <cstdint>

namespace duz::crypto {

enum class AesBatchMethod { AesNi, Vaes512 };

class Aes128BatchDecryptor {
 public:
  // Whether the CPU (and the build) has what a method needs.
  static bool Available(AesBatchMethod method);
  // The fastest available method; false when there is none.
  static bool Best(AesBatchMethod& method);
  // Only with an available method.
  Aes128BatchDecryptor(const uint8_t key[16], AesBatchMethod method);
  ~Aes128BatchDecryptor();
  Aes128BatchDecryptor(const Aes128BatchDecryptor&) = delete;
  Aes128BatchDecryptor& operator=(const Aes128BatchDecryptor&) = delete;

  // As BlockCipher::DecryptBlocks: each block decrypted on its own, xored
  // with its block of xorBlocks when that is not null; out may be in.
  void DecryptBlocks(const uint8_t* in, const uint8_t* xorBlocks, uint8_t* out, size_t count) const;

 private:
  AesBatchMethod method_;
  alignas(16) uint8_t roundKeys_[11][16];  // in the order decryption uses them
};

}  // namespace duz::crypto
