#include "crypto/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace duz::crypto {
namespace {

TEST(Crc32Test, KnownValues) {
  // Raw update from 0 without complement (the page checksum).
  EXPECT_EQ(PageChecksum("", 0), 0u);
  EXPECT_EQ(PageChecksum("abc", 3), 0xCA6598D0u);
  // Standard CRC-32 (ZIP, zlib, PNG): the catalogue check value and others.
  struct Row {
    std::string text;
    uint32_t crc;
  };
  const Row rows[] = {
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"abc", 0x352441C2u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const Row& row : rows) EXPECT_EQ(Crc32(row.text.data(), row.text.size()), row.crc) << row.text;
}

// An empty piece leaves the running value alone, even without a buffer
// (zlib answers 0 for a null buffer).
TEST(Crc32Test, EmptyPieceKeepsTheRunningValue) {
  EXPECT_EQ(Crc32Update(0xCA6598D0u, nullptr, 0), 0xCA6598D0u);
  EXPECT_EQ(Crc32Continue(0xCBF43926u, nullptr, 0), 0xCBF43926u);
  EXPECT_EQ(Crc32(nullptr, 0), 0u);
}

// The textbook bit-at-a-time form of the raw update, against which the
// table-driven one is checked.
uint32_t BitwiseUpdate(uint32_t crc, const uint8_t* p, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

std::vector<uint8_t> Pattern(size_t length) {
  std::vector<uint8_t> data(length);
  uint32_t x = 2463534242u;
  for (auto& b : data) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  return data;
}

// Every length and start alignment around the library's word steps, from
// several start values (the complements around the library call).
TEST(Crc32Test, RawUpdateMatchesBitwiseReference) {
  const auto data = Pattern(300);
  for (uint32_t start : {0x00000000u, 0xFFFFFFFFu, 0x12345678u}) {
    for (size_t offset = 0; offset < 8; ++offset) {
      for (size_t length = 0; offset + length <= data.size(); ++length) {
        const uint8_t* p = data.data() + offset;
        ASSERT_EQ(Crc32Update(start, p, length), BitwiseUpdate(start, p, length)) << start << "/" << offset << "/" << length;
      }
    }
  }
  EXPECT_EQ(Crc32(data.data(), data.size()), ~BitwiseUpdate(0xFFFFFFFFu, data.data(), data.size()));
}

// Every method the CPU has against the bitwise reference. Lengths run
// through every tail (0..15 bytes after the 16-byte lanes) on both sides of
// the 64- and 256-byte minimums of the foldings, rounds of their 256-, 64-
// and 16-byte loops, and the data areas of 4096- and 16224-byte pages.
TEST(Crc32Test, EveryMethodMatchesTheBitwiseReference) {
  struct Method {
    const char* name;
    Crc32Method method;
  };
  std::vector<Method> methods;
  for (const Method& m : {Method{"table", Crc32Method::Table}, Method{"carry-less", Crc32Method::Carryless},
                          Method{"carry-less wide", Crc32Method::CarrylessWide}})
    if (Crc32MethodAvailable(m.method)) methods.push_back(m);
  EXPECT_TRUE(Crc32MethodAvailable(Crc32Method::Table));
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 600; ++n) lengths.push_back(n);
  for (size_t n : {1023u, 1024u, 1025u, 4056u, 16184u}) lengths.push_back(n);
  const auto data = Pattern(16184 + 8);
  for (uint32_t start : {0x00000000u, 0xFFFFFFFFu, 0x89ABCDEFu}) {
    for (size_t offset : {0u, 1u, 7u}) {
      for (size_t length : lengths) {
        const uint8_t* p = data.data() + offset;
        const uint32_t expected = BitwiseUpdate(start, p, length);
        for (const Method& m : methods)
          ASSERT_EQ(Crc32UpdateBy(m.method, start, p, length), expected)
              << m.name << " " << start << "/" << offset << "/" << length;
      }
    }
  }
}

// Known answers on a page data area: 4056 bytes that count up (byte i =
// i mod 256), and 4056 zero bytes, whose raw update from 0 stays 0.
TEST(Crc32Test, PageChecksumOfAPageDataArea) {
  std::vector<uint8_t> counting(4056), zeros(4056, 0);
  for (size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(PageChecksum(counting.data(), counting.size()), 0xC1F31734u);
  EXPECT_EQ(PageChecksum(zeros.data(), zeros.size()), 0u);
}

TEST(Crc32Test, IncrementalEqualsWhole) {
  const auto data = Pattern(100);
  const uint32_t page = PageChecksum(data.data(), data.size());
  const uint32_t standard = Crc32(data.data(), data.size());
  for (size_t split = 0; split <= data.size(); ++split) {
    uint32_t raw = Crc32Update(0, data.data(), split);
    EXPECT_EQ(Crc32Update(raw, data.data() + split, data.size() - split), page) << split;
    uint32_t crc = Crc32Continue(0, data.data(), split);
    EXPECT_EQ(Crc32Continue(crc, data.data() + split, data.size() - split), standard) << split;
  }
}

}  // namespace
}  // namespace duz::crypto
