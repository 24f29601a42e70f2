// zlib framing of compressed BLOBs: length prefix, the raw form with a
// negative length, and damaged input.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "configstore/bytes.h"
#include "configstore/data_process_mgr.h"
#include "dataset/db_error.h"

namespace duz::cove {
namespace {

TEST(CoveCompressTest, EmptyInEmptyOut) {
  TCompressMgr m;
  m.Select("ZLIB");
  EXPECT_TRUE(m.CompressStream({}).empty());
  EXPECT_TRUE(m.DecompressStream({}).empty());
}

TEST(CoveCompressTest, CompressibleDataIsLengthThenAZlibStream) {
  TCompressMgr m;
  m.Select("ZLIB");
  Bytes in(3000, 'x');
  Bytes out = m.CompressStream(in);
  ASSERT_GT(out.size(), 4u);
  EXPECT_EQ(GetI32(out.data()), 3000);
  // zlib's own uncompress reads the rest: header, deflate data, Adler-32.
  Bytes plain(3000);
  uLongf n = plain.size();
  ASSERT_EQ(uncompress(plain.data(), &n, out.data() + 4, uLong(out.size() - 4)), Z_OK);
  EXPECT_EQ(n, 3000u);
  EXPECT_EQ(plain, in);
  EXPECT_EQ(out[4], 0x78);  // zlib header
  EXPECT_EQ(m.DecompressStream(out), in);
}

TEST(CoveCompressTest, DataThatDoesNotShrinkIsStoredWithANegativeLength) {
  TCompressMgr m;
  m.Select("ZLIB");
  std::mt19937 rng(5);
  for (size_t n : {size_t(1), size_t(7), size_t(500)}) {
    Bytes in(n);
    for (auto& b : in) b = uint8_t(rng());
    Bytes out = m.CompressStream(in);
    ASSERT_EQ(out.size(), n + 4);
    EXPECT_EQ(GetI32(out.data()), -int32_t(n));
    EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin() + 4));
    EXPECT_EQ(m.DecompressStream(out), in);
  }
}

TEST(CoveCompressTest, DamagedFramesFailCleanly) {
  TCompressMgr m;
  m.Select("ZLIB");
  Bytes good = m.CompressStream(Bytes(3000, 'y'));
  Bytes truncated(good.begin(), good.end() - 6);
  Bytes longer = good;
  PutI32(longer.data(), 3001);  // declares more than the stream holds
  Bytes huge = good;
  PutI32(huge.data(), 0x7FFFFFFF);
  Bytes shortPrefix{1, 2};
  for (const Bytes* b : {&truncated, &longer, &huge, &shortPrefix})
    EXPECT_THROW(m.DecompressStream(*b), EDatabaseError);
}

}  // namespace
}  // namespace duz::cove
