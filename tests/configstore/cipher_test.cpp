// Cipher modules of the store: key and vector set-up, the five modes against
// a reference written from the mode table on the library's raw ciphers, the
// per-call chaining reset, the registries and the password check text.
#include <cryptopp/blowfish.h>
#include <cryptopp/gost.h>
#include <cryptopp/modes.h>
#include <cryptopp/twofish.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "../crypto/hex.h"
#include "configstore/data_process_mgr.h"
#include "configstore/password_check.h"
#include "crypto/encrypt_exception.h"
#include "dataset/db_error.h"

namespace duz::cove {
namespace {

using test::FromHex;
using test::ToHex;

// SHA-0 digests computed outside this code base.
const char kQerixDigest[] = "4660c9597014e6c7104c8093f10ada3b5a5c3cf3";

// Checks the store's cipher modules against the library's own block ciphers. RawCipher keys a
// library cipher from the password digest the same way the store does, and ReferenceEncrypt builds
// the five modes on top of it, so TEncryptMgr output can be compared byte for byte and then
// decoded back. Further tests pin several things: the vector, the match with the library's CBC,
// 8-bit CFB and ECB modes, the restart from the vector on every call, and the Base64 variant of
// the password check text. They also cover the errors raised by an unkeyed cipher, an unknown
// module name and a manager with no module selected.
struct CipherCase {
  const char* name;
  size_t block;
};
const CipherCase kCiphers[] = {{"Blowfish", 8}, {"Twofish", 16}, {"Gost", 8}};

// The library's raw cipher keyed the way the store keys it.
std::unique_ptr<CryptoPP::BlockCipher> RawCipher(const std::string& name, bool encrypt) {
  // Blowfish takes the 20 digest bytes as they are. Twofish and GOST get them zero-padded to 24
  // and 32 bytes.
  std::vector<uint8_t> key = FromHex(kQerixDigest);  // 20 bytes
  if (name == "Blowfish") {
    if (encrypt) return std::make_unique<CryptoPP::BlowfishEncryption>(key.data(), key.size());
    return std::make_unique<CryptoPP::BlowfishDecryption>(key.data(), key.size());
  }
  if (name == "Twofish") {
    // 20 bytes is not a Twofish key length, so the digest is padded up to the next accepted size,
    // 24.
    key.resize(24, 0);
    if (encrypt) return std::make_unique<CryptoPP::TwofishEncryption>(key.data(), key.size());
    return std::make_unique<CryptoPP::TwofishDecryption>(key.data(), key.size());
  }
  // Any name other than the two above reaches this point, so the GOST key is padded to 32 bytes.
  key.resize(32, 0);
  if (encrypt) return std::make_unique<CryptoPP::GOSTEncryption>(key.data(), key.size());
  return std::make_unique<CryptoPP::GOSTDecryption>(key.data(), key.size());
}

// Straight from the mode table: F starts as the vector, whole blocks then a tail.
std::vector<uint8_t> ReferenceEncrypt(const std::string& name, int mode, std::vector<uint8_t> p) {
  auto E = RawCipher(name, true);
  const size_t B = E->BlockSize();
  std::vector<uint8_t> F(B, 0xFF), T(B), C(p.size());
  E->ProcessBlock(F.data());  // vector = E(FF..FF)
  // Modes 2 and 3 work a byte at a time with a shift register F. Each step encrypts F, uses only
  // the first output byte and shifts one byte in. The two modes differ only in which byte is fed
  // back.
  if (mode == 2 || mode == 3) {
    for (size_t i = 0; i < p.size(); ++i) {
      // With no xor block this only encrypts F into T, leaving F unchanged for the shift below.
      E->ProcessAndXorBlock(F.data(), nullptr, T.data());
      C[i] = p[i] ^ T[0];
      F.erase(F.begin());
      // Mode 2 feeds back the cipher byte, which makes it 8-bit CFB. Mode 3 feeds back the
      // keystream byte instead, so its keystream never depends on the data.
      F.push_back(mode == 2 ? C[i] : T[0]);
    }
    return C;
  }
  // Rounds down to whole blocks. For example, n = 41 with B = 16 gives whole = 32 and a 9-byte
  // tail.
  size_t whole = p.size() / B * B;
  for (size_t o = 0; o < whole; o += B) {
    std::vector<uint8_t> x(p.begin() + o, p.begin() + o + B);
    // Mode 4 is plain ECB, so no chaining value is mixed in before encryption.
    if (mode != 4)
      for (size_t j = 0; j < B; ++j) x[j] ^= F[j];
    E->ProcessBlock(x.data());
    std::copy(x.begin(), x.end(), C.begin() + o);
    // Mode 0 XORs each cipher block into F. F therefore accumulates the vector and every earlier
    // cipher block, unlike mode 1 below, which keeps only the last block.
    if (mode == 0)
      for (size_t j = 0; j < B; ++j) F[j] ^= x[j];
    if (mode == 1) F = x;
  }
  // A partial tail is never padded, so the cipher text is always as long as the plain text.
  if (whole < p.size()) {
    if (mode == 4) {
      // In ECB the tail bytes are copied unencrypted.
      std::copy(p.begin() + whole, p.end(), C.begin() + whole);
    } else {
      // The other block modes encrypt a copy of the current chaining value and XOR the tail with
      // its first bytes. For n = 13 and B = 8, bytes 8..12 use bytes 0..4 of E(F).
      T = F;
      E->ProcessBlock(T.data());
      for (size_t j = whole; j < p.size(); ++j) C[j] = p[j] ^ T[j - whole];
    }
  }
  return C;
}

std::vector<uint8_t> Message(size_t n) {
  std::vector<uint8_t> m(n);
  // Deterministic bytes that differ from one position to the next. The product wraps modulo 256;
  // for example i = 7 gives 270, stored as 14.
  for (size_t i = 0; i < n; ++i) m[i] = uint8_t(i * 37 + 11);
  return m;
}

TEST(CoveCipherTest, PasswordCheckTextKnownAnswers) {
  // SHA-0 digests of the passwords written with the store's Base64 variant.
  EXPECT_EQ(PasswordCheckText(""), "+WlxORwB0IUKvNkYSJRWAJlIfR7=");
  // The check text drops a trailing zero digit that standard Base64 would emit, as the next test
  // shows in detail.
  EXPECT_EQ(PasswordCheckText("abc"), "AWN7yZMHBe36cXu/YQkZg/Ez+Q=");  // standard Base64 would end "+IA="
  EXPECT_EQ(PasswordCheckText("qerix"), "RmCLWJBJ2vwGVORQ1XahK2ubSZP=");
}

TEST(CoveCipherTest, StoreBase64DropsTrailingZeroDigits) {
  struct Case {
    std::vector<uint8_t> in;
    const char* out;
  } cases[] = {
      {{0x41, 0x00, 0x00}, "QQ"},  // standard: "QQAA"
      {{'a', 'b', 'c'}, "YWJj"},
      {{0x00, 0x00, 0x00}, ""},    // an all-zero group emits nothing
      {{0x00, 0x00, 0x01}, "AAAB"},
      {{0x41}, "QQ=="},
      {{0x41, 0x42}, "QUI="},
      {{0x00, 0x10, 0x00}, "AB"},
      {{}, ""},
  };
  // Partial groups keep their '=' padding, and only trailing zero digits of full groups are
  // dropped. For example, 41 00 00 becomes "QQ" instead of "QQAA", and an all-zero group
  // disappears entirely.
  for (const Case& c : cases) EXPECT_EQ(StoreBase64(c.in.data(), c.in.size()), c.out) << ToHex(c.in);
}

TEST(CoveCipherTest, VectorIsTheRawEncryptionOfAnAllOnesBlock) {
  for (const CipherCase& cc : kCiphers) {
    auto algo = CreateEncryptAlgo(cc.name);
    ASSERT_NE(algo, nullptr);
    algo->SetKey("qerix");
    // The cast reaches the engine so its vector and block size can be compared with the raw
    // cipher's output.
    auto& engine = static_cast<TEncAlgo_Base&>(*algo).Engine();
    std::vector<uint8_t> expected(cc.block, 0xFF);
    RawCipher(cc.name, true)->ProcessBlock(expected.data());
    EXPECT_EQ(ToHex(engine.Vector()), ToHex(expected)) << cc.name;
    EXPECT_EQ(engine.BlockSize(), cc.block);
  }
}

TEST(CoveCipherTest, EveryModeMatchesTheReferenceAndInverts) {
  for (const CipherCase& cc : kCiphers) {
    for (int mode = 0; mode <= 4; ++mode) {
      TEncryptMgr mgr;
      mgr.Select(cc.name);
      mgr.SetMode(mode);
      mgr.SetKey("qerix");
      // The lengths cover empty input, a lone byte, one short of a block, exactly one block, a
      // block plus a tail, several whole blocks and 41 bytes. For Blowfish, 41 is 5 blocks plus 1;
      // for Twofish it is 2 blocks plus 9.
      for (size_t n : {size_t(0), size_t(1), cc.block - 1, cc.block, cc.block + 3, 3 * cc.block, size_t(41)}) {
        std::vector<uint8_t> p = Message(n), c(n), back(n);
        mgr.EncodeBuffer(p.data(), c.data(), n);
        // A matching cipher text shows the key, the vector, the chaining and the tail handling all
        // agree with the reference.
        EXPECT_EQ(ToHex(c), ToHex(ReferenceEncrypt(cc.name, mode, p))) << cc.name << " mode " << mode << " n " << n;
        mgr.DecodeBuffer(c.data(), back.data(), n);
        EXPECT_EQ(back, p) << cc.name << " mode " << mode << " n " << n;
      }
    }
  }
}

// The library modes are built from the same digest key and the same E(FF..FF) vector. 32 bytes is
// four whole Blowfish blocks, so the unencrypted ECB tail never comes into the comparison.
TEST(CoveCipherTest, ModesOneTwoFourEqualTheLibraryModes) {
  std::vector<uint8_t> iv(8, 0xFF);
  RawCipher("Blowfish", true)->ProcessBlock(iv.data());
  std::vector<uint8_t> key = FromHex(kQerixDigest);
  std::vector<uint8_t> p = Message(32), expect(32), got(32);
  TEncryptMgr mgr;
  mgr.Select("Blowfish");
  mgr.SetKey("qerix");

  CryptoPP::CBC_Mode<CryptoPP::Blowfish>::Encryption cbc(key.data(), key.size(), iv.data());
  cbc.ProcessData(expect.data(), p.data(), p.size());
  mgr.SetMode(1);
  mgr.EncodeBuffer(p.data(), got.data(), p.size());
  EXPECT_EQ(ToHex(got), ToHex(expect)) << "mode 1 = CBC";

  // A feedback size of 1 selects byte-wise CFB, matching the shift register of mode 2.
  CryptoPP::CFB_Mode<CryptoPP::Blowfish>::Encryption cfb(key.data(), key.size(), iv.data(), 1);
  cfb.ProcessData(expect.data(), p.data(), p.size());
  mgr.SetMode(2);
  mgr.EncodeBuffer(p.data(), got.data(), p.size());
  EXPECT_EQ(ToHex(got), ToHex(expect)) << "mode 2 = 8-bit CFB";

  CryptoPP::ECB_Mode<CryptoPP::Blowfish>::Encryption ecb(key.data(), key.size());
  ecb.ProcessData(expect.data(), p.data(), p.size());
  mgr.SetMode(4);
  mgr.EncodeBuffer(p.data(), got.data(), p.size());
  EXPECT_EQ(ToHex(got), ToHex(expect)) << "mode 4 = ECB";
}

TEST(CoveCipherTest, EqualFieldsGiveEqualCipherTextBecauseEachCallStartsFromTheVector) {
  for (int mode = 0; mode <= 4; ++mode) {
    TEncryptMgr mgr;
    mgr.Select("Blowfish");
    mgr.SetMode(mode);
    mgr.SetKey("qerix");
    std::vector<uint8_t> a = Message(13), b = a;
    // Encoding in place works, and the second call starts again from the vector instead of
    // continuing the chain of the first.
    mgr.EncodeBuffer(a.data(), a.data(), a.size());
    mgr.EncodeBuffer(b.data(), b.data(), b.size());
    EXPECT_EQ(a, b) << "mode " << mode;
    // Confirms that every mode, including ECB, actually changes 13 bytes, of which at least one
    // whole block is encrypted.
    EXPECT_NE(a, Message(13)) << "mode " << mode;
    // Streams are reset too.
    Bytes s1 = mgr.EncodeStream(Message(5000)), s2 = mgr.EncodeStream(Message(5000));
    EXPECT_EQ(s1, s2) << "mode " << mode;
    EXPECT_EQ(mgr.DecodeStream(s1), Message(5000)) << "mode " << mode;
  }
}

TEST(CoveCipherTest, EcbLeavesTheTailOfASlotInClear) {
  TEncryptMgr mgr;
  mgr.Select("Blowfish");
  mgr.SetMode(4);
  mgr.SetKey("qerix");
  std::vector<uint8_t> slot = Message(10), enc(10);
  mgr.EncodeBuffer(slot.data(), enc.data(), 10);
  // Ten bytes under Blowfish are one 8-byte block plus a 2-byte tail, and only the block is
  // encrypted.
  EXPECT_NE(std::vector<uint8_t>(enc.begin(), enc.begin() + 8), std::vector<uint8_t>(slot.begin(), slot.begin() + 8));
  EXPECT_EQ(enc[8], slot[8]);
  EXPECT_EQ(enc[9], slot[9]);
}

TEST(CoveCipherTest, StreamEqualsOneBufferCallAcrossChunkBoundaries) {
  TEncryptMgr mgr;
  mgr.Select("Twofish");
  mgr.SetMode(0);
  mgr.SetKey("qerix");
  // 9000 bytes under Twofish are 562 blocks plus an 8-byte tail, so the stream's internal chunking
  // has to carry the mode-0 chaining across its chunk boundaries.
  std::vector<uint8_t> p = Message(9000), c(p.size());
  mgr.EncodeBuffer(p.data(), c.data(), p.size());
  EXPECT_EQ(mgr.EncodeStream(p), c);
  EXPECT_EQ(ToHex(c), ToHex(ReferenceEncrypt("Twofish", 0, p)));
}

// SetKey is never called, so the cipher has no key when the buffer is encoded.
TEST(CoveCipherTest, UseBeforeTheKeyRaisesTheCipherError) {
  TEncryptMgr mgr;
  mgr.Select("Blowfish");
  uint8_t b[8] = {};
  try {
    mgr.EncodeBuffer(b, b, 8);
    FAIL() << "no exception";
  } catch (const EEncryptException& e) {
    EXPECT_STREQ(e.what(), "TEnc_Blowfish is not initialized call Init() or InitKey() before.");
  }
}

TEST(CoveCipherTest, RegistriesIgnoreCaseAndNameUnknownModules) {
  TEncryptMgr enc;
  // Each Select replaces the module, and names match whatever their letter case.
  enc.Select("BLOWFISH");
  enc.Select("gost");
  enc.Select("TwoFish");
  EXPECT_TRUE(enc.HasModule());
  TCompressMgr comp;
  comp.Select("zlib");
  EXPECT_TRUE(comp.HasModule());
  try {
    enc.Select("Rijndael");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Encryption algorithm module 'Rijndael' not found");
  }
  try {
    comp.Select("BZIP");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Compression algorithm module 'BZIP' not found");
  }
}

TEST(CoveCipherTest, ManagersWithoutModuleRaiseGeneralError) {
  TEncryptMgr enc;
  TCompressMgr comp;
  uint8_t b[8] = {};
  // The inner handler checks the message and then rethrows, so EXPECT_THROW still sees the
  // exception's type.
  EXPECT_THROW(
      {
        try {
          enc.EncodeBuffer(b, b, 8);
        } catch (const EDatabaseError& e) {
          EXPECT_STREQ(e.what(), "General error");
          throw;
        }
      },
      EDatabaseError);
  EXPECT_THROW(comp.CompressStream(Bytes{1, 2, 3}), EDatabaseError);
}

}  // namespace
}  // namespace duz::cove
