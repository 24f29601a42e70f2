// The bit array beneath record bitmaps, checked against a plain vector.
#include <gtest/gtest.h>

#include <random>

#include "sqlengine/orq_exception.h"
#include "sqlengine/storage/records/bits_array.h"

namespace duz {
namespace {

// Runs 40 rounds on one array with random sizes from 0 to 299, so it both grows and shrinks. The
// vector model keeps its earlier bits on resize, and every Get is compared against it, so the
// array must keep them too.
TEST(BitsArray, MatchesAPlainVector) {
  // A fixed seed makes every run draw the same sizes and bits.
  std::mt19937 rng(5);
  TORQBitsArray a;
  std::vector<bool> model;
  for (int round = 0; round < 40; ++round) {
    const int32_t size = static_cast<int32_t>(rng() % 300);
    a.Resize(size);
    model.resize(static_cast<size_t>(size), false);
    // The size > 0 guard avoids a modulo by zero when a round draws size 0.
    for (int k = 0; k < 100 && size > 0; ++k) {
      int32_t b = static_cast<int32_t>(rng() % static_cast<unsigned>(size));
      bool v = rng() % 2;
      a.Set(b, v);
      model[static_cast<size_t>(b)] = v;
    }
    // Rounds 9, 19, 29 and 39 also set every bit.
    if (round % 10 == 9) {
      a.SetAll(true);
      model.assign(model.size(), true);
    }
    std::vector<int32_t> set;
    for (int32_t i = 0; i < size; ++i) {
      ASSERT_EQ(a.Get(i), model[static_cast<size_t>(i)]);
      // Set only holds indexes below i at this point, so its size is the expected
      // SetBitsBefore(i).
      ASSERT_EQ(a.SetBitsBefore(i), static_cast<int32_t>(set.size()));
      if (model[static_cast<size_t>(i)]) set.push_back(i);
    }
    ASSERT_EQ(a.SetCount(), static_cast<int32_t>(set.size()));
    for (size_t n = 0; n < set.size(); ++n) ASSERT_EQ(a.NthSetBit(static_cast<int32_t>(n)), set[n]);
    // One past the last set bit, NthSetBit gives -1.
    ASSERT_EQ(a.NthSetBit(static_cast<int32_t>(set.size())), -1);
  }
}

TEST(BitsArray, OutOfRangeAndLayout) {
  TORQBitsArray a;
  a.Resize(10);
  a.Set(9, true);
  try {
    a.Get(10);
    FAIL();
  } catch (const EORQException& e) {
    EXPECT_EQ(e.NativeError(), 10394);
    EXPECT_NE(std::string(e.what()).find("Invalid bit no = 10, number of bits = 10"), std::string::npos);
  }
  EXPECT_THROW(a.Set(-1, true), EORQException);
  // Shrinking to 9 drops bit 9. Growing back to 10 must not bring it back, and SetCount falls to
  // 0.
  a.Resize(9);
  a.Resize(10);
  EXPECT_FALSE(a.Get(9)) << "bits dropped by shrinking come back clear";
  EXPECT_EQ(a.SetCount(), 0);
}

TEST(RecordBitmap, StaleWhenTheChangeCounterMoves) {
  TORQRecordBitmap m;
  EXPECT_TRUE(m.IsStale(0));
  m.MarkFilled(12);
  EXPECT_FALSE(m.IsStale(12));
  EXPECT_TRUE(m.IsStale(13));
}

}  // namespace
}  // namespace duz
