// Two implementations of the raw reflected CRC-32 update:
// - zlib's crc32, the fastest portable table-driven one at hand; it
//   complements before and after, so the raw update is its complement
//   around the call;
// - carry-less multiplication folding (Gopal et al., "Fast CRC Computation
//   for Generic Polynomials Using PCLMULQDQ Instruction", Intel 2009): four
//   128-bit lanes are folded forward 512 bits at a time, then into one lane,
//   and the last 64 bits are reduced to 32 with Barrett's method. It runs
//   about four times faster than the tables on a page, and the same folding
//   on four 512-bit registers (256 bytes a round) faster again.
#include "crypto/crc32.h"

#include <zlib.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define DUZ_CRC32_CARRYLESS 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace duz::crypto {

namespace {

// The byte-at-a-time table, for the few bytes the foldings leave over
// (a library call costs more than they do).
struct ByteTable {
  uint32_t entry[256];
  constexpr ByteTable() : entry{} {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      entry[n] = c;
    }
  }
};
constexpr ByteTable kByteTable;

[[maybe_unused]] uint32_t UpdateBytes(uint32_t crc, const uint8_t* p, size_t length) {
  for (size_t i = 0; i < length; ++i) crc = kByteTable.entry[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t ZlibContinue(uint32_t crc, const void* data, size_t length) {
  if (length == 0) return crc;
  return static_cast<uint32_t>(crc32_z(crc, static_cast<const Bytef*>(data), length));
}

#ifdef DUZ_CRC32_CARRYLESS

// The generator x^32 + ... + 1 (0x104C11DB7, whose reflection without the
// x^32 term is 0xEDB88320).
constexpr uint64_t kGenerator = 0x104C11DB7ull;

constexpr uint64_t Reflect(uint64_t v, int bits) {
  uint64_t r = 0;
  for (int i = 0; i < bits; ++i) r |= ((v >> i) & 1) << (bits - 1 - i);
  return r;
}

// x^n mod P, bit-reflected and shifted left by one: in the reflected domain
// a 64x64 carry-less product comes out one bit short, which the shift
// makes up.
constexpr uint64_t FoldConstant(int n) {
  uint64_t r = 1;
  for (int i = 0; i < n; ++i) {
    r <<= 1;
    if (r >> 32) r ^= kGenerator;
  }
  return Reflect(r, 32) << 1;
}

// floor(x^64 / P), reflected over 33 bits: Barrett's reduction factor.
constexpr uint64_t BarrettFactor() {
  // Long division of x^64 by P, 65-bit dividend kept as (high bit, low 64).
  uint64_t quotient = 0, rem = 0;
  for (int bit = 64; bit >= 0; --bit) {
    rem = (rem << 1) | (bit == 64 ? 1 : 0);
    if (rem >> 32) {
      rem ^= kGenerator;
      quotient |= 1ull << bit;
    }
  }
  return Reflect(quotient, 33);
}

// Folding a lane forward by d bits multiplies its low half by x^(d+32) and
// its high half by x^(d-32): in reflected order the low half holds the
// higher-order coefficients.
constexpr uint64_t kFold512Low = FoldConstant(512 + 32), kFold512High = FoldConstant(512 - 32);
constexpr uint64_t kFold128Low = FoldConstant(128 + 32), kFold128High = FoldConstant(128 - 32);
constexpr uint64_t kFold64 = FoldConstant(64);
constexpr uint64_t kReflectedGenerator = Reflect(kGenerator, 33);
constexpr uint64_t kBarrett = BarrettFactor();

__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i lane, __m128i constants, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
  const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// The last lane: the rest (a multiple of 16 bytes) folded in 16 bytes at a
// time, then the reduction to 32 bits.
__attribute__((target("pclmul,sse4.1"))) inline uint32_t FinishLane(__m128i x0, const uint8_t* p, size_t length) {
  const __m128i k = _mm_set_epi64x(static_cast<long long>(kFold128High), static_cast<long long>(kFold128Low));
  for (; length >= 16; p += 16, length -= 16)
    x0 = Fold(x0, k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  // 128 -> 64 bits: the low half times x^(64+32) onto the high half...
  const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
  __m128i t = _mm_clmulepi64_si128(x0, k, 0x10);
  x0 = _mm_xor_si128(_mm_srli_si128(x0, 8), t);
  // ...then the low 32 bits times x^64 onto the remaining 64.
  t = _mm_srli_si128(x0, 4);
  x0 = _mm_clmulepi64_si128(_mm_and_si128(x0, low32), _mm_cvtsi64_si128(static_cast<long long>(kFold64)), 0x00);
  x0 = _mm_xor_si128(x0, t);
  // Barrett: q = (low 32 bits * mu) mod x^32, crc = (value + q * P) / x^32.
  const __m128i barrett =
      _mm_set_epi64x(static_cast<long long>(kBarrett), static_cast<long long>(kReflectedGenerator));
  t = _mm_clmulepi64_si128(_mm_and_si128(x0, low32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
  x0 = _mm_xor_si128(x0, t);
  return static_cast<uint32_t>(_mm_extract_epi32(x0, 1));
}

// length >= 64 and a multiple of 16.
__attribute__((target("pclmul,sse4.1"))) uint32_t FoldBlocks(uint32_t crc, const uint8_t* p, size_t length) {
  auto load = [](const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
  __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x1 = load(p + 16), x2 = load(p + 32), x3 = load(p + 48);
  p += 64;
  length -= 64;
  __m128i k = _mm_set_epi64x(static_cast<long long>(kFold512High), static_cast<long long>(kFold512Low));
  for (; length >= 64; p += 64, length -= 64) {
    x0 = Fold(x0, k, load(p));
    x1 = Fold(x1, k, load(p + 16));
    x2 = Fold(x2, k, load(p + 32));
    x3 = Fold(x3, k, load(p + 48));
  }
  k = _mm_set_epi64x(static_cast<long long>(kFold128High), static_cast<long long>(kFold128Low));
  x0 = Fold(x0, k, x1);
  x0 = Fold(x0, k, x2);
  x0 = Fold(x0, k, x3);
  return FinishLane(x0, p, length);
}

#define DUZ_WIDE_TARGET __attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1")))

// Four 128-bit lanes at once; every lane uses the same constants.
DUZ_WIDE_TARGET inline __m512i FoldWide(__m512i lanes, __m512i constants, __m512i next) {
  const __m512i low = _mm512_clmulepi64_epi128(lanes, constants, 0x00);
  const __m512i high = _mm512_clmulepi64_epi128(lanes, constants, 0x11);
  return _mm512_ternarylogic_epi64(low, high, next, 0x96);  // low ^ high ^ next
}

DUZ_WIDE_TARGET inline __m512i LoadWide(const uint8_t* at) { return _mm512_loadu_si512(at); }

DUZ_WIDE_TARGET inline __m512i WideConstants(uint64_t low, uint64_t high) {
  return _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low)));
}

// length >= 256 and a multiple of 16: four 512-bit registers folded forward
// 2048 bits a round, then into one register, then into one 128-bit lane.
DUZ_WIDE_TARGET uint32_t FoldBlocksWide(uint32_t crc, const uint8_t* p, size_t length) {
  const __m512i start = _mm512_inserti32x4(_mm512_setzero_si512(), _mm_cvtsi32_si128(static_cast<int>(crc)), 0);
  __m512i z0 = _mm512_xor_si512(LoadWide(p), start);
  __m512i z1 = LoadWide(p + 64), z2 = LoadWide(p + 128), z3 = LoadWide(p + 192);
  p += 256;
  length -= 256;
  __m512i k = WideConstants(FoldConstant(2048 + 32), FoldConstant(2048 - 32));
  for (; length >= 256; p += 256, length -= 256) {
    z0 = FoldWide(z0, k, LoadWide(p));
    z1 = FoldWide(z1, k, LoadWide(p + 64));
    z2 = FoldWide(z2, k, LoadWide(p + 128));
    z3 = FoldWide(z3, k, LoadWide(p + 192));
  }
  k = WideConstants(kFold512Low, kFold512High);
  z0 = FoldWide(z0, k, z1);
  z0 = FoldWide(z0, k, z2);
  z0 = FoldWide(z0, k, z3);
  for (; length >= 64; p += 64, length -= 64) z0 = FoldWide(z0, k, LoadWide(p));
  // (The zero-masked forms: GCC's plain ones read an undefined register.)
  const __m128i k128 = _mm_set_epi64x(static_cast<long long>(kFold128High), static_cast<long long>(kFold128Low));
  __m128i x0 = _mm512_maskz_extracti32x4_epi32(0xF, z0, 0);
  x0 = Fold(x0, k128, _mm512_maskz_extracti32x4_epi32(0xF, z0, 1));
  x0 = Fold(x0, k128, _mm512_maskz_extracti32x4_epi32(0xF, z0, 2));
  x0 = Fold(x0, k128, _mm512_maskz_extracti32x4_epi32(0xF, z0, 3));
  return FinishLane(x0, p, length);
}

bool DetectCarryless() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

// AVX-512 through the compiler's check (which also asks whether the system
// saves the 512-bit registers); VPCLMULQDQ from CPUID leaf 7 (ECX bit 10),
// as not every compiler knows its name.
bool DetectCarrylessWide() {
  __builtin_cpu_init();
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return DetectCarryless() && __builtin_cpu_supports("avx512f") && (c & (1u << 10)) != 0;
}

#endif

}  // namespace

uint32_t Crc32UpdateTable(uint32_t crc, const void* data, size_t length) {
  return ~ZlibContinue(~crc, data, length);
}

bool Crc32MethodAvailable(Crc32Method method) {
#ifdef DUZ_CRC32_CARRYLESS
  static const bool carryless = DetectCarryless(), wide = DetectCarrylessWide();
  if (method == Crc32Method::Carryless) return carryless;
  if (method == Crc32Method::CarrylessWide) return wide;
#endif
  return method == Crc32Method::Table;
}

uint32_t Crc32UpdateBy(Crc32Method method, uint32_t crc, const void* data, size_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
#ifdef DUZ_CRC32_CARRYLESS
  const size_t whole = length & ~static_cast<size_t>(15);
  if (method == Crc32Method::CarrylessWide && length >= 256) {
    crc = FoldBlocksWide(crc, p, whole);
  } else if (method != Crc32Method::Table && length >= 64) {
    crc = FoldBlocks(crc, p, whole);
  } else {
    return Crc32UpdateTable(crc, p, length);
  }
  return UpdateBytes(crc, p + whole, length - whole);
#else
  (void)method;
  return Crc32UpdateTable(crc, p, length);
#endif
}

uint32_t Crc32Update(uint32_t crc, const void* data, size_t length) {
  static const Crc32Method best = Crc32MethodAvailable(Crc32Method::CarrylessWide) ? Crc32Method::CarrylessWide
                                  : Crc32MethodAvailable(Crc32Method::Carryless)   ? Crc32Method::Carryless
                                                                                    : Crc32Method::Table;
  return Crc32UpdateBy(best, crc, data, length);
}

uint32_t Crc32Continue(uint32_t crc, const void* data, size_t length) { return ~Crc32Update(~crc, data, length); }

uint32_t Crc32(const void* data, size_t length) { return Crc32Continue(0, data, length); }

}  // namespace duz::crypto
