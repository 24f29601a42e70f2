// A BLOB's stored bytes against its header: plain and compressed values as
// the engine writes them pass; a wrong size, a block chain that does not add
// up, or a block whose checksum fails is named.
#include <gtest/gtest.h>

#include <functional>

#include "sqlengine/table/table_checker_blob.h"
#include "sqlengine/storage/blob/compressed_blob_stream.h"
#include "sqlengine/storage/buffer_compression.h"

namespace duz {
namespace {

std::string Text(size_t n) {
  std::string s;
  while (s.size() < n) s += "line " + std::to_string(s.size()) + " of a compressible memo\n";
  return s.substr(0, n);
}

TEST(StoredBlob, SizesAndBlocksAgainstTheHeader) {
  struct Case {
    const char* name;
    uint8_t algorithm;
    std::function<void(TORQBlobValue&)> damage;
    const char* expected;  // "" = sound
  };
  const Case cases[] = {
      {"plain", kCompressionNone, nullptr, ""},
      {"zlib in three blocks", kCompressionZlib, nullptr, ""},
      {"bzip", kCompressionBzip, nullptr, ""},
      {"plain, size in header too large", kCompressionNone, [](TORQBlobValue& v) { v.UncompressedSize += 1; },
       "holds 250000 bytes but its header gives 250001 bytes in 0 blocks"},
      {"one block too many in the header", kCompressionZlib, [](TORQBlobValue& v) { v.BlockCount += 1; },
       "do not form 4 compressed blocks"},
      {"stored bytes cut", kCompressionZlib, [](TORQBlobValue& v) { v.Stored.pop_back(); }, "do not form 3 compressed"},
      {"uncompressed size off", kCompressionZlib, [](TORQBlobValue& v) { v.UncompressedSize -= 1; },
       "compressed blocks of 249999 bytes"},
      {"block checksum", kCompressionZlib, [](TORQBlobValue& v) { v.Stored[8] ^= 1; }, "Decompress buffer failed. CheckSum ="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TORQBlobValue v = EncodeBlobValue(c.algorithm, 6, 100000, Text(250000));
    if (c.algorithm == kCompressionZlib) {
      ASSERT_EQ(v.BlockCount, 3);
    }
    if (c.damage) c.damage(v);
    const std::string problem = StoredBlobProblem(c.algorithm, v.BlockCount, v.UncompressedSize, v.Stored);
    if (*c.expected == 0)
      EXPECT_EQ(problem, "");
    else
      EXPECT_NE(problem.find(c.expected), std::string::npos) << problem;
  }
}

}  // namespace
}  // namespace duz
