#include "crypto/aes128_batch_decryptor.h"

#include <gtest/gtest.h>

#include <vector>

#include "hex.h"

namespace duz::crypto {
namespace {

using test::FromHex;
using test::ToHex;

// FIPS-197 appendix C.1 (AES-128) in every position of batches that take
// each method's 16-, 8-, 4-block and single-block paths, in place, and with
// xor blocks; the second FIPS-197 vector (appendix B) checks the key
// schedule under another key. Methods the CPU lacks are left out.
TEST(Aes128BatchDecryptor, KnownAnswersInEveryPosition) {
  std::vector<AesBatchMethod> methods;
  for (AesBatchMethod m : {AesBatchMethod::AesNi, AesBatchMethod::Vaes512})
    if (Aes128BatchDecryptor::Available(m)) methods.push_back(m);
  if (methods.empty()) GTEST_SKIP() << "no AES instructions on this CPU";
  struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
  } vectors[] = {
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
  };
  for (const Vector& v : vectors) {
    const auto key = FromHex(v.key), plain = FromHex(v.plain), cipher = FromHex(v.cipher);
    for (AesBatchMethod method : methods) {
      Aes128BatchDecryptor aes(key.data(), method);
      for (size_t count : {1u, 3u, 4u, 7u, 8u, 9u, 16u, 23u, 37u}) {
        SCOPED_TRACE(std::string(v.key) + ", method " + std::to_string(static_cast<int>(method)) + ", " +
                     std::to_string(count) + " blocks");
        std::vector<uint8_t> in, mask, expectPlain, expectMasked;
        for (size_t i = 0; i < count; ++i) {
          in.insert(in.end(), cipher.begin(), cipher.end());
          for (size_t j = 0; j < 16; ++j) {
            const uint8_t m = static_cast<uint8_t>(i * 16 + j);
            mask.push_back(m);
            expectPlain.push_back(plain[j]);
            expectMasked.push_back(static_cast<uint8_t>(plain[j] ^ m));
          }
        }
        std::vector<uint8_t> out(in.size());
        aes.DecryptBlocks(in.data(), nullptr, out.data(), count);
        EXPECT_EQ(ToHex(out), ToHex(expectPlain));
        std::vector<uint8_t> inPlace = in;
        aes.DecryptBlocks(inPlace.data(), mask.data(), inPlace.data(), count);
        EXPECT_EQ(ToHex(inPlace), ToHex(expectMasked)) << "in place with mask";
      }
    }
  }
}

}  // namespace
}  // namespace duz::crypto
