/*
 * Decrypts runs of independent AES-128 blocks with the x86 AES instructions, using either 128-bit
 * AES-NI registers or 512-bit VAES registers. The constructor expands the key once into
 * inverse-cipher round keys held in roundKeys_, DecryptBlocks sends every call to the narrow or
 * wide loop chosen by method_, and the destructor wipes the keys. Available runs CPU detection
 * once and caches it, and Best tries VAES before AES-NI. Outside x86-64 GCC/Clang builds,
 * Available returns false, the constructor zeroes the keys and DecryptBlocks does nothing, so
 * callers must check Available or Best first.
 */
#include "crypto/aes128_batch_decryptor.h"

#include <cstring>
#include <initializer_list>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Gates all intrinsic code; when it is not defined, only the stub definitions in the #else branch
// are compiled.
#define DUZ_AES_BATCH 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace duz::crypto {

#ifdef DUZ_AES_BATCH

namespace {

// These per-function targets let the file use AES and AVX-512 instructions without building all of
// it for them, so such functions may run only after detection reports the features.
#define DUZ_AES_TARGET __attribute__((target("aes,sse4.1")))
#define DUZ_VAES_TARGET __attribute__((target("avx512f,vaes,aes,sse4.1")))

// One step of the AES-128 key expansion: `assist` is AESKEYGENASSIST of the
// previous round key with the round constant.
DUZ_AES_TARGET inline __m128i NextRoundKey(__m128i key, __m128i assist) {
  // Copies dword 3 of the assist result into all four lanes; that dword is the rotated,
  // substituted last key word xored with the round constant.
  assist = _mm_shuffle_epi32(assist, 0xFF);
  // Three shift-and-xor steps turn each word into the xor of itself and every lower word, which
  // gives the chained word dependency of the key schedule.
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  return _mm_xor_si128(key, assist);
}

// Encryption round keys ek[0..10], then the decryption keys of the
// equivalent inverse cipher: ek[10], InvMixColumns(ek[9..1]), ek[0].
DUZ_AES_TARGET void ExpandDecryptionKeys(const uint8_t key[16], uint8_t out[11][16]) {
  __m128i ek[11];
  ek[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
  // The round constant must be an immediate, hence one line per round.
  ek[1] = NextRoundKey(ek[0], _mm_aeskeygenassist_si128(ek[0], 0x01));
  ek[2] = NextRoundKey(ek[1], _mm_aeskeygenassist_si128(ek[1], 0x02));
  ek[3] = NextRoundKey(ek[2], _mm_aeskeygenassist_si128(ek[2], 0x04));
  ek[4] = NextRoundKey(ek[3], _mm_aeskeygenassist_si128(ek[3], 0x08));
  ek[5] = NextRoundKey(ek[4], _mm_aeskeygenassist_si128(ek[4], 0x10));
  ek[6] = NextRoundKey(ek[5], _mm_aeskeygenassist_si128(ek[5], 0x20));
  ek[7] = NextRoundKey(ek[6], _mm_aeskeygenassist_si128(ek[6], 0x40));
  ek[8] = NextRoundKey(ek[7], _mm_aeskeygenassist_si128(ek[7], 0x80));
  ek[9] = NextRoundKey(ek[8], _mm_aeskeygenassist_si128(ek[8], 0x1B));
  ek[10] = NextRoundKey(ek[9], _mm_aeskeygenassist_si128(ek[9], 0x36));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out[0]), ek[10]);
  // Middle decryption keys are InvMixColumns of the encryption keys in reverse; for example,
  // out[1] = aesimc(ek[9]) and out[9] = aesimc(ek[1]).
  for (int r = 1; r < 10; ++r) _mm_storeu_si128(reinterpret_cast<__m128i*>(out[r]), _mm_aesimc_si128(ek[10 - r]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out[10]), ek[0]);
  // Clears the local copy of the encryption schedule before returning.
  for (__m128i& k : ek) k = _mm_setzero_si128();
}

DUZ_AES_TARGET inline __m128i DecryptOne(__m128i b, const __m128i* k) {
  // The first xor uses ek[10], then nine aesdec rounds run, and the last round uses ek[0], as the
  // inverse cipher requires.
  b = _mm_xor_si128(b, k[0]);
  for (int r = 1; r < 10; ++r) b = _mm_aesdec_si128(b, k[r]);
  return _mm_aesdeclast_si128(b, k[10]);
}

DUZ_AES_TARGET inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Eight blocks per round in 128-bit registers, then one at a time.
DUZ_AES_TARGET void DecryptNarrow(const uint8_t (*keys)[16], const uint8_t* in, const uint8_t* xorBlocks,
                                  uint8_t* out, size_t count) {
  __m128i k[11];
  for (int r = 0; r < 11; ++r) k[r] = Load(keys[r]);
  size_t i = 0;
  // Eight independent blocks are interleaved per round to keep the AES unit busy. For count 21,
  // two batches cover blocks 0..15 and blocks 16..20 go one at a time.
  for (; i + 8 <= count; i += 8) {
    __m128i b[8];
    for (int j = 0; j < 8; ++j) b[j] = _mm_xor_si128(Load(in + 16 * (i + j)), k[0]);
    for (int r = 1; r < 10; ++r)
      for (int j = 0; j < 8; ++j) b[j] = _mm_aesdec_si128(b[j], k[r]);
    // Each batch loads all of its input before storing, so decrypting in place (out == in) still
    // reads every ciphertext block before it is overwritten.
    for (int j = 0; j < 8; ++j) {
      b[j] = _mm_aesdeclast_si128(b[j], k[10]);
      if (xorBlocks) b[j] = _mm_xor_si128(b[j], Load(xorBlocks + 16 * (i + j)));
    }
    for (int j = 0; j < 8; ++j) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * (i + j)), b[j]);
  }
  for (; i < count; ++i) {
    __m128i b = DecryptOne(Load(in + 16 * i), k);
    if (xorBlocks) b = _mm_xor_si128(b, Load(xorBlocks + 16 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), b);
  }
}

DUZ_VAES_TARGET inline __m512i LoadWide(const uint8_t* p) { return _mm512_loadu_si512(p); }

DUZ_VAES_TARGET void DecryptWide(const uint8_t (*keys)[16], const uint8_t* in, const uint8_t* xorBlocks,
                                 uint8_t* out, size_t count) {
  __m128i k[11];
  __m512i kw[11];
  for (int r = 0; r < 11; ++r) {
    k[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys[r]));
    // Each 128-bit round key is broadcast to all four lanes, so one instruction applies the same
    // round to four blocks.
    kw[r] = _mm512_maskz_broadcast_i32x4(0xFFFF, k[r]);
  }
  size_t i = 0;
  // Sixteen blocks per round: four registers of four.
  for (; i + 16 <= count; i += 16) {
    const uint8_t* p = in + 16 * i;
    __m512i b0 = _mm512_xor_si512(LoadWide(p), kw[0]);
    __m512i b1 = _mm512_xor_si512(LoadWide(p + 64), kw[0]);
    __m512i b2 = _mm512_xor_si512(LoadWide(p + 128), kw[0]);
    __m512i b3 = _mm512_xor_si512(LoadWide(p + 192), kw[0]);
    for (int r = 1; r < 10; ++r) {
      b0 = _mm512_aesdec_epi128(b0, kw[r]);
      b1 = _mm512_aesdec_epi128(b1, kw[r]);
      b2 = _mm512_aesdec_epi128(b2, kw[r]);
      b3 = _mm512_aesdec_epi128(b3, kw[r]);
    }
    b0 = _mm512_aesdeclast_epi128(b0, kw[10]);
    b1 = _mm512_aesdeclast_epi128(b1, kw[10]);
    b2 = _mm512_aesdeclast_epi128(b2, kw[10]);
    b3 = _mm512_aesdeclast_epi128(b3, kw[10]);
    if (xorBlocks) {
      const uint8_t* x = xorBlocks + 16 * i;
      b0 = _mm512_xor_si512(b0, LoadWide(x));
      b1 = _mm512_xor_si512(b1, LoadWide(x + 64));
      b2 = _mm512_xor_si512(b2, LoadWide(x + 128));
      b3 = _mm512_xor_si512(b3, LoadWide(x + 192));
    }
    uint8_t* o = out + 16 * i;
    _mm512_storeu_si512(o, b0);
    _mm512_storeu_si512(o + 64, b1);
    _mm512_storeu_si512(o + 128, b2);
    _mm512_storeu_si512(o + 192, b3);
  }
  for (; i + 4 <= count; i += 4) {
    __m512i b = _mm512_xor_si512(LoadWide(in + 16 * i), kw[0]);
    for (int r = 1; r < 10; ++r) b = _mm512_aesdec_epi128(b, kw[r]);
    b = _mm512_aesdeclast_epi128(b, kw[10]);
    if (xorBlocks) b = _mm512_xor_si512(b, LoadWide(xorBlocks + 16 * i));
    _mm512_storeu_si512(out + 16 * i, b);
  }
  for (; i < count; ++i) {
    __m128i b = DecryptOne(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i)), k);
    if (xorBlocks) b = _mm_xor_si128(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(xorBlocks + 16 * i)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), b);
  }
}

// AVX-512 through the compiler's check (which also asks whether the system
// saves the 512-bit registers); VAES from CPUID leaf 7 (ECX bit 9), as not
// every compiler knows its name.
bool DetectAesNi() {
  // Must run before __builtin_cpu_supports gives reliable answers.
  __builtin_cpu_init();
  return __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1");
}

bool DetectVaes() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  // If CPUID leaf 7 is absent, the CPU cannot report VAES, so the result is false.
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return DetectAesNi() && __builtin_cpu_supports("avx512f") && (c & (1u << 9)) != 0;
}

}  // namespace

bool Aes128BatchDecryptor::Available(AesBatchMethod method) {
  // Function-local statics detect once, and the language makes their first initialisation
  // thread-safe.
  static const bool aesNi = DetectAesNi(), vaes = DetectVaes();
  return method == AesBatchMethod::Vaes512 ? vaes : aesNi;
}

Aes128BatchDecryptor::Aes128BatchDecryptor(const uint8_t key[16], AesBatchMethod method) : method_(method) {
  ExpandDecryptionKeys(key, roundKeys_);
}

void Aes128BatchDecryptor::DecryptBlocks(const uint8_t* in, const uint8_t* xorBlocks, uint8_t* out,
                                         size_t count) const {
  // The method is fixed at construction, and any value other than Vaes512 takes the 128-bit path.
  if (method_ == AesBatchMethod::Vaes512)
    DecryptWide(roundKeys_, in, xorBlocks, out, count);
  else
    DecryptNarrow(roundKeys_, in, xorBlocks, out, count);
}

#else

bool Aes128BatchDecryptor::Available(AesBatchMethod) { return false; }
Aes128BatchDecryptor::Aes128BatchDecryptor(const uint8_t*, AesBatchMethod method)
    : method_(method), roundKeys_{} {}
void Aes128BatchDecryptor::DecryptBlocks(const uint8_t*, const uint8_t*, uint8_t*, size_t) const {}

#endif

bool Aes128BatchDecryptor::Best(AesBatchMethod& method) {
  // Tries VAES before AES-NI; method is left unchanged when this returns false.
  for (AesBatchMethod m : {AesBatchMethod::Vaes512, AesBatchMethod::AesNi}) {
    if (Available(m)) {
      method = m;
      return true;
    }
  }
  return false;
}

Aes128BatchDecryptor::~Aes128BatchDecryptor() {
  // Key material does not outlive the object.
  volatile uint8_t* p = &roundKeys_[0][0];
  for (size_t i = 0; i < sizeof roundKeys_; ++i) p[i] = 0;
}

}  // namespace duz::crypto
