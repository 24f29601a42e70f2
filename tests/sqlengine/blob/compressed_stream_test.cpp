// Block-compressed values: block headers byte for byte, ZLIB and BZIP round
// trips, damaged blocks reported, PPM refused, random access.
#include <gtest/gtest.h>

#include <cstring>

#include "../storage/storage_fixture.h"
#include "blob_fixture.h"
#include "crypto/crc32.h"
#include "sqlengine/storage/blob/compressed_blob_stream.h"
#include "sqlengine/storage/buffer_compression.h"

namespace duz {
namespace {

using test::I32;
using test::NativeErrorOf;
using test::Pattern;

// Turns a string's characters into bytes so that I32 can read little-endian header fields out of a
// stored value.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Compressible but not trivial.
std::string Text(size_t n) {
  // Each piece reads "line N of the value; " with N = i * 7919 % 1000 (i = 1 gives 919). The text
  // repeats enough to compress well but is not one run of a single byte.
  std::string s;
  // The loop appends whole pieces until the text reaches at least n characters. The resize then
  // cuts the last piece so the result is exactly n long.
  for (size_t i = 0; s.size() < n; ++i) s += "line " + std::to_string(i * 7919 % 1000) + " of the value; ";
  s.resize(n);
  return s;
}

// The header loop below expects blocks of 102400 uncompressed bytes, so 300000 bytes split into
// 102400, 102400 and 300000 - 204800 = 95200.
TEST(CompressedStream, Zlib300000BytesMakeThreeBlocks) {
  const std::string data = Text(300000);
  TORQBlobValue v = EncodeBlobValue(kCompressionZlib, 6, kDefaultBlobBlockSize, data);
  EXPECT_EQ(v.BlockCount, 3);
  EXPECT_EQ(v.UncompressedSize, 300000);
  const auto b = Bytes(v.Stored);
  size_t at = 0;
  // Each block is a 20-byte header and then its compressed bytes. The header holds the compressed
  // size c at 0, the uncompressed size at 4, the checksum at 8 and an i64 distance to the next
  // header at 12, which equals c + 20.
  for (int32_t u : {102400, 102400, 95200}) {
    SCOPED_TRACE(u);
    ASSERT_LE(at + 20, b.size());
    const int32_t c = I32(b, at);
    EXPECT_EQ(I32(b, at + 4), u);
    EXPECT_EQ(I32(b, at + 12), c + 20);
    EXPECT_EQ(I32(b, at + 16), 0);  // high half of the i64 distance
    EXPECT_EQ(b[at + 20], 0x78);    // zlib stream header
    at += static_cast<size_t>(c) + 20;
  }
  // The blocks cover the stored value exactly, with no bytes left after the last block.
  EXPECT_EQ(at, b.size());
  // Checksums are the page checksum of each uncompressed block.
  TORQCompressedStreamSettings s;
  // Only the count and total size are set, so the stream reads the blocks with its default block
  // size.
  s.BlockCount = 3;
  s.UncompressedSize = 300000;
  std::string store = v.Stored;
  TORQCompressedBLOBStream stream(store, s);
  // Block i covers the bytes from i * 102400; the last one is 300000 - 204800 = 95200 bytes long.
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(stream.Blocks().At(i).Header.Checksum, crypto::PageChecksum(data.data() + i * 102400,
                                                                          std::min<size_t>(102400, 300000 - i * 102400)));
  EXPECT_GT(stream.CompressionRate(), 50.0);
  EXPECT_EQ(DecodeBlobValue(kCompressionZlib, v), data);
}

TEST(CompressedStream, BzipRoundTripUsesModeAsBlockSize) {
  const std::string data = Text(250000) + Pattern(1000, 4);
  // Passing 0 as the block size lets the mode choose it. 251000 bytes is below 524288, so one
  // block holds everything.
  TORQBlobValue v = EncodeBlobValue(kCompressionBzip, 3, 0, data);
  // Block size 0 defaults by mode: 524288 for modes 1-3, so one block.
  EXPECT_EQ(v.BlockCount, 1);
  // A bzip2 stream begins with "BZh" and a block-size digit. This stream sits right after the
  // 20-byte header, and its digit is the mode 3.
  EXPECT_EQ(v.Stored.substr(20, 4), "BZh3");
  EXPECT_EQ(DecodeBlobValue(kCompressionBzip, v), data);
  // By the expected values, mode 0 gives 102400 (100 KiB), mode 6 gives 1048576 (1 MiB) and mode 7
  // gives 1572864 (1.5 MiB).
  EXPECT_EQ(DefaultStreamBlockSize(0), 102400);
  EXPECT_EQ(DefaultStreamBlockSize(6), 1048576);
  EXPECT_EQ(DefaultStreamBlockSize(7), 1572864);
}

TEST(CompressedStream, DamagedBlocksAreReportedWithTheirMessages) {
  const std::string data = Text(5000);
  const TORQBlobValue good = EncodeBlobValue(kCompressionZlib, 6, 2000, data);
  // 5000 bytes in 2000-byte blocks make blocks of 2000, 2000 and 1000.
  ASSERT_EQ(good.BlockCount, 3);
  // c0 is the compressed size of block 0, so the header of block 1 starts at c0 + 20.
  const int32_t c0 = I32(Bytes(good.Stored), 0);
  struct Case {
    const char* what;
    size_t offset;  // byte flipped
    int error;
    const char* message;
  };
  // Offset 8 lies in block 0's checksum and 22 in its compressed bytes. Offset 5 is the second
  // byte of its uncompressed size: 0x07D0 = 2000 becomes 0x47D0 = 18384. Offset c0 + 35 is the top
  // byte of the low half of block 1's distance, which grows by 0x40000000.
  const Case cases[] = {
      {"checksum", 8, 10089, "Decompress buffer failed. CheckSum = "},
      {"compressed bytes", 20 + 2, 10087, "Decompress buffer failed. CompAlg = 1"},
      {"uncompressed size", 5, 10092, "Invalid stream size = "},
      {"distance", static_cast<size_t>(c0) + 20 + 15, 10082, "Stream size = "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TORQBlobValue bad = good;
    // Each case flips bit 0x40 of one byte in a copy, so every case starts from the intact value.
    bad.Stored[c.offset] = static_cast<char>(bad.Stored[c.offset] ^ 0x40);
    try {
      std::string out = DecodeBlobValue(kCompressionZlib, bad);
      ADD_FAILURE() << "damage not reported";
    } catch (const EORQException& e) {
      EXPECT_EQ(e.NativeError(), c.error);
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // A wrong checksum is reported only for the block it is in.
  TORQBlobValue bad = good;
  // Flips the lowest bit of block 1's checksum and leaves block 0 intact.
  bad.Stored[static_cast<size_t>(c0) + 20 + 8] ^= 1;
  TORQCompressedStreamSettings s;
  s.BlockCount = 3;
  s.UncompressedSize = 5000;
  s.BlockSize = 2000;
  TORQCompressedBLOBStream stream(bad.Stored, s);
  std::string first(2000, '\0');
  // This read needs only block 0, which still decodes and matches its checksum.
  EXPECT_EQ(stream.Read(first.data(), first.size()), 2000u);
  EXPECT_EQ(first, data.substr(0, 2000));
  // The position is now 2000, so the read needs block 1, and its bad checksum is raised as 10089.
  EXPECT_EQ(NativeErrorOf([&] { stream.Read(first.data(), 10); }), 10089);
}

TEST(CompressedStream, PpmIsRefusedClearly) {
  for (bool compress : {true, false}) {
    SCOPED_TRACE(compress);
    try {
      if (compress) {
        EncodeBlobValue(kCompressionPpm, 5, 0, "abc");
      } else {
        TORQBlobValue v;
        v.BlockCount = 1;
        v.UncompressedSize = 3;
        // Twenty-three zero bytes are one 20-byte header plus three payload bytes, matching
        // BlockCount 1 and UncompressedSize 3.
        v.Stored = std::string(23, '\0');
        DecodeBlobValue(kCompressionPpm, v);
      }
      ADD_FAILURE() << "PPM accepted";
    } catch (const Exception& e) {
      const std::string m = e.what();
      EXPECT_NE(m.find(compress ? "PPM Compression error" : "PPM Decompression error"), std::string::npos) << m;
      EXPECT_NE(m.find("not supported"), std::string::npos) << m;
    }
  }
}

TEST(CompressedStream, RandomAccessWritesAndSizeChanges) {
  std::string store;
  TORQCompressedStreamSettings s;
  // The stream starts on an empty store with 1000-byte blocks, zlib and mode 1.
  s.BlockSize = 1000;
  s.Algorithm = kCompressionZlib;
  s.Mode = 1;
  TORQCompressedBLOBStream stream(store, s);
  std::string model = Text(3500);
  stream.Write(model.data(), model.size());
  // 3500 bytes make three full blocks and a last block of 500.
  EXPECT_EQ(stream.Settings().BlockCount, 4);
  // Overwrite across a block boundary, append, shrink, grow.
  stream.Seek(1990);
  // Bytes 1990 to 2009 span the end of block 1 and the start of block 2, so both blocks are
  // rewritten.
  stream.Write("XXXXXXXXXXXXXXXXXXXX", 20);
  model.replace(1990, 20, "XXXXXXXXXXXXXXXXXXXX");
  stream.Seek(stream.Size());
  stream.Write("tail", 4);
  model += "tail";
  // The four appended bytes bring the last block from 500 to 504, still within 1000, so no fifth
  // block appears.
  EXPECT_EQ(stream.Settings().BlockCount, 4);  // the short last block was refilled
  std::string all(model.size(), '\0');
  stream.Seek(0);
  ASSERT_EQ(stream.Read(all.data(), all.size()), model.size());
  EXPECT_EQ(all, model);
  // Shrinking to 1500 and then growing to 2500 must read the regrown bytes 1500 to 2499 as zeros,
  // as the model's padding shows.
  stream.SetSize(1500);
  model.resize(1500);
  stream.SetSize(2500);
  model.resize(2500, '\0');
  EXPECT_EQ(stream.Size(), 2500);
  std::string part(700, '\0');
  stream.Seek(1200);
  ASSERT_EQ(stream.Read(part.data(), part.size()), 700u);
  EXPECT_EQ(part, model.substr(1200, 700));
  // After 700 bytes from 1200 the position is 1900, so only 600 bytes remain before the end at
  // 2500.
  EXPECT_EQ(stream.Read(part.data(), 1000), 600u);  // stops at the end
  // Seeking to Size() is allowed (the append above uses it), but 2501 and -1 fall outside
  // 0..Size() and fail with 10079.
  EXPECT_EQ(NativeErrorOf([&] { stream.Seek(2501); }), 10079);
  EXPECT_EQ(NativeErrorOf([&] { stream.Seek(-1); }), 10079);

  // The settings describe the store: a second stream reads it back.
  TORQCompressedBLOBStream again(store, stream.Settings());
  std::string back(2500, '\0');
  ASSERT_EQ(again.Read(back.data(), back.size()), 2500u);
  EXPECT_EQ(back, model);
}

TEST(CompressedStream, SettingsAndBlockHeaderLayout) {
  TORQCompressedStreamSettings s;
  // Each field gets distinct byte values, so its position and byte order show in the stored bytes.
  s.BlockSize = 0x01020304;
  s.BlockCount = 0x0506070809LL;
  s.UncompressedSize = 0x0A0B0C0D0ELL;
  s.StartPosition = 0x0F101112LL;
  s.Algorithm = 2;
  s.Mode = 9;
  uint8_t raw[32];
  std::memset(raw, 0xEE, sizeof raw);
  s.Store(raw);
  // The 32 bytes are little-endian fields in this order: i32 BlockSize, i64 BlockCount, i64
  // UncompressedSize, i64 StartPosition, one byte of algorithm, one byte of mode, and two zero
  // bytes. The 0xEE fill shows that every byte, padding included, is written.
  const uint8_t expected[32] = {0x04, 0x03, 0x02, 0x01, 0x09, 0x08, 0x07, 0x06, 0x05, 0, 0, 0, 0x0E, 0x0D, 0x0C, 0x0B,
                                0x0A, 0,    0,    0,    0x12, 0x11, 0x10, 0x0F, 0,    0, 0, 0, 2,    9,    0,    0};
  EXPECT_EQ(0, std::memcmp(raw, expected, 32));
  TORQCompressedStreamSettings back = TORQCompressedStreamSettings::Load(raw);
  EXPECT_EQ(back.BlockCount, s.BlockCount);
  EXPECT_EQ(back.StartPosition, s.StartPosition);

  // The fields are the compressed size, the uncompressed size, the checksum and the distance,
  // which is 0x11 + 20 = 0x25. They are stored as i32, i32, u32 and i64.
  TORQCompressedBlockHeader h{0x11, 0x22, 0xAABBCCDD, 0x11 + 20};
  uint8_t hb[20];
  h.Store(hb);
  const uint8_t hx[20] = {0x11, 0, 0, 0, 0x22, 0, 0, 0, 0xDD, 0xCC, 0xBB, 0xAA, 0x25, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(hb, hx, 20));

  // The stream starts at its start position: bytes before it are kept.
  std::string store = "prefix";
  // StartPosition 6 puts the first block header just after the six-byte "prefix".
  TORQCompressedStreamSettings at;
  at.StartPosition = 6;
  at.BlockSize = 10;
  TORQCompressedBLOBStream stream(store, at);
  stream.Write("0123456789abc", 13);
  EXPECT_EQ(store.substr(0, 6), "prefix");
  // The first block's uncompressed size sits at 6 + 4. The 13 bytes are split into blocks of 10
  // and 3.
  EXPECT_EQ(I32(Bytes(store), 6 + 4), 10);
  TORQCompressedBLOBStream reread(store, stream.Settings());
  char buf[13];
  ASSERT_EQ(reread.Read(buf, 13), 13u);
  EXPECT_EQ(std::string(buf, 13), "0123456789abc");
}

TEST(CompressedStream, CompressedBlobStoredAndReadThroughTheDatabase) {
  test::BlobDatabase db;
  const std::string data = Text(300000);
  // The same 300000-byte text as the first test, at mode 9, must keep its three blocks after a
  // commit and reopen.
  TORQBlobValue v = EncodeBlobValue(kCompressionZlib, 9, kDefaultBlobBlockSize, data);
  TORQBlobReference ref = db.blobs().Write(0, v);
  db.Commit();
  db.Reopen();
  TORQBlobValue back = db.blobs().Read(0, ref);
  EXPECT_EQ(back.BlockCount, 3);
  EXPECT_EQ(back.UncompressedSize, 300000);
  EXPECT_EQ(DecodeBlobValue(kCompressionZlib, back), data);
}

}  // namespace
}  // namespace duz
