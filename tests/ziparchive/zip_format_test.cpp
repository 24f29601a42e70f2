// Byte-level reading rules: end record acceptance, central headers and the
// Zip64 block, entry names, masks, safe names, chunk sizes and messages.
#include <gtest/gtest.h>

#include "zip_fixture.h"
#include "ziparchive/zip_format.h"
#include "ziparchive/zip_kiln.h"
#include "ziparchive/zip_mask.h"
#include "ziparchive/zk_messages.h"

namespace duz {
namespace {

using test::BuildZip;
using test::CraftEntry;

// Passes FindEndRecord only the last `window` bytes together with the whole file size, so the
// offset it returns counts from the start of the file. The default of 65600 covers the 22-byte
// record plus a 65535-byte comment. Files shorter than the window are passed whole.
std::optional<uint64_t> FindEnd(const std::string& file, size_t window = 65600) {
  const size_t tail = std::min(file.size(), window);
  return zipfmt::FindEndRecord(reinterpret_cast<const uint8_t*>(file.data()) + file.size() - tail, tail,
                               file.size());
}

// BuildZip with no comment ends the file with the 22-byte end record. A comment passed to it
// follows that record, so every record planted in a comment sits after the real one.
TEST(ZipEndRecord, AcceptsOnlyACandidateWhoseCommentEndsTheFile) {
  const std::string plain = BuildZip({{.name = "a.txt", .data = "hello"}});
  const uint64_t plainEnd = plain.size() - 22;
  // A fake record inside the comment: its length field does not reach the end.
  std::string fake = "xx";
  // The fake declares a comment length of 5, but the 15 bytes of "tail-of-comment" follow it, so
  // its length does not end exactly at the end of the file.
  fake += std::string("PK\x05\x06", 4) + std::string(16, '\0') + std::string("\x05\x00", 2) + "tail-of-comment";
  const std::string withFake = BuildZip({{.name = "a.txt", .data = "hello"}}, fake);
  // A fake record whose length field does match the bytes after it wins,
  // being the last candidate in the file.
  std::string matching = std::string("PK\x05\x06", 4) + std::string(16, '\0') + std::string("\x03\x00", 2) + "abc";
  const std::string withMatching = BuildZip({{.name = "a.txt", .data = "hello"}}, matching);

  EXPECT_EQ(FindEnd(plain), plainEnd);
  // The whole fake string is the real record's comment, so the real record starts 22 + fake.size()
  // bytes before the end.
  EXPECT_EQ(FindEnd(withFake), withFake.size() - 22 - fake.size());
  // The matching fake is 4 + 16 + 2 + 3 = 25 bytes and is the entire comment. Its own length of 3
  // covers "abc" exactly, so its offset of size - 25 is returned rather than the real record's
  // offset of size - 47.
  EXPECT_EQ(FindEnd(withMatching), withMatching.size() - 25);
  EXPECT_EQ(FindEnd(plain.substr(0, plain.size() - 1)), std::nullopt);   // cut record
  EXPECT_EQ(FindEnd(plain + "junk"), std::nullopt);                       // bytes after the record
  EXPECT_EQ(FindEnd(std::string("PK\x05\x06", 4)), std::nullopt);         // shorter than a record
}

TEST(ZipEndRecord, FindsTheRecordBehindAMaximalComment) {
  const std::string comment(65535, 'c');
  const std::string file = BuildZip({{.name = "a.txt", .data = "hello"}}, comment);
  // 65535 is the largest value the 16-bit comment length holds. The record then starts 65557 bytes
  // before the end, still inside the 65600-byte window.
  EXPECT_EQ(FindEnd(file), file.size() - 22 - 65535);
}

// A header field equal to its all-ones marker (0xFFFFFFFF, or 0xFFFF for the disk) takes the next
// value from the Zip64 block, in the order uncompressed size, compressed size, offset, disk.
// Unmarked fields keep their header value and use no block bytes. In the third case the block
// holds 11 for the size and then only 2 bytes, so the marked offset stays 0xFFFFFFFF.
TEST(ZipCentralEntry, TakesZip64FieldsOnlyForMarkedHeaderFields) {
  struct Case {
    uint32_t usize, csize, offset;
    uint16_t disk;
    std::string block;  // Zip64 block data
    uint64_t wantUsize, wantCsize, wantOffset;
    uint16_t wantDisk;
  };
  // Encodes v as 8 little-endian bytes, the form the Zip64 block uses.
  auto u64 = [](uint64_t v) {
    std::string s;
    for (int i = 0; i < 8; ++i) s += static_cast<char>(v >> (8 * i));
    return s;
  };
  const std::vector<Case> cases = {
      {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF, u64(5'000'000'000) + u64(7) + u64(9) + std::string("\x02\x00\x00\x00", 4),
       5'000'000'000, 7, 9, 2},
      {10, 0xFFFFFFFF, 3, 0, u64(6'000'000'000), 10, 6'000'000'000, 3, 0},  // only the compressed size
      {0xFFFFFFFF, 4, 0xFFFFFFFF, 0, u64(11) + "\x01\x02", 11, 4, 0xFFFFFFFF, 0},  // block cut short
  };
  for (const Case& c : cases) {
    // Central header layout written here: signature at 0, compressed size at 20, uncompressed size
    // at 24, name length (1) at 28, extra length at 30, disk start at 34, local header offset at
    // 42. The one-byte name "n" and the extra field are appended after it.
    std::string h(46, '\0');
    auto put = [&](size_t at, uint64_t v, int n) {
      for (int i = 0; i < n; ++i) h[at + i] = static_cast<char>(v >> (8 * i));
    };
    put(0, 0x02014b50, 4);
    put(20, c.csize, 4);
    put(24, c.usize, 4);
    put(28, 1, 2);
    std::string extra;
    // Block id 0x9999 with 2 data bytes comes first, so the parser has to step over extra blocks
    // by their lengths to reach the Zip64 block.
    extra += std::string("\x99\x99\x02\x00zz", 6);  // an unrelated block first
    // Id 0x0001 marks the Zip64 block. Its size is written as a low byte plus a zero high byte, so
    // these case blocks must stay below 256 bytes.
    extra += std::string("\x01\x00", 2) + static_cast<char>(c.block.size()) + '\0' + c.block;
    put(30, extra.size(), 2);
    put(34, c.disk, 2);
    put(42, c.offset, 4);
    h += "n" + extra;
    TZKDirItem item;
    // The return value is the number of bytes consumed. Matching h.size() shows the header, name
    // and extra field were all taken, even when the Zip64 block is cut short.
    ASSERT_EQ(zipfmt::ParseCentralEntry(reinterpret_cast<const uint8_t*>(h.data()), h.size(), true, item), h.size());
    EXPECT_TRUE(item.HasZip64);
    EXPECT_EQ(item.UncompressedSize64, c.wantUsize);
    EXPECT_EQ(item.CompressedSize64, c.wantCsize);
    EXPECT_EQ(item.LocalHeaderOffset64, c.wantOffset);
    EXPECT_EQ(item.DiskStart64, c.wantDisk);
  }
}

TEST(ZipCentralEntry, RejectsWrongSignatureAndTruncatedHeader) {
  const std::string file = BuildZip({{.name = "abc.txt", .data = "x"}});
  // The single entry's central header is 46 bytes plus the 7-byte name "abc.txt". The test places
  // it directly before the 22-byte end record.
  const size_t cd = file.size() - 22 - (46 + 7);
  const auto* p = reinterpret_cast<const uint8_t*>(file.data()) + cd;
  TZKDirItem item;
  EXPECT_EQ(zipfmt::ParseCentralEntry(p, 46 + 7, true, item), 46u + 7);
  EXPECT_EQ(item.Name, "abc.txt");
  // Declaring one byte fewer than the name needs makes the parse fail with 0. Starting one byte
  // late breaks the signature, which also gives 0.
  EXPECT_EQ(zipfmt::ParseCentralEntry(p, 46 + 6, true, item), 0u);
  EXPECT_EQ(zipfmt::ParseCentralEntry(p + 1, 46 + 6, true, item), 0u);
}

TEST(ZipEntryName, ConvertsCodePagesSeparatorsAndLength) {
  struct Case {
    std::string raw;
    uint16_t flags;
    bool oem;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"sub\\dir\\f.txt", 0, true, "sub/dir/f.txt"},
      {"caf\x82.txt", 0, true, "caf\xE9.txt"},        // OEM 850 é
      {"caf\x82.txt", 0, false, "caf\x82.txt"},       // kept when OEM names are off
      {"caf\xC3\xA9.txt", 0x0800, true, "caf\xE9.txt"},  // UTF-8 flag wins over OEM
      {std::string(1200, 'n'), 0, true, std::string(1000, 'n')},
  };
  // The arguments are the raw name, the general-purpose flags, whether OEM conversion applies, and
  // the length cap (1000). Backslashes become slashes. The result is single-byte text, so the
  // UTF-8 é (C3 A9) comes out as E9, the same as OEM 0x82 does.
  for (const Case& c : cases) EXPECT_EQ(zipfmt::ConvertEntryName(c.raw, c.flags, c.oem, 1000), c.want) << c.raw;
}

TEST(ZipMask, SelectsLikeWindowsMasks) {
  struct Case {
    const char* mask;
    const char* name;
    bool want;
  };
  const Case cases[] = {
      {"*.*", "docs/", true},          {"*.*", "bin/a.dll", true},      {"*.*", "noext", true},
      {"*", "bin/a.dll", true},        {"*.", "bin/a.dll", false},      {"*.", "readme", true},
      {"*.", "docs/", true},           {"*.", "v1.0/readme", true},     {"?.txt", "ab.txt", false},
      {"??.txt", "ab.txt", true},      {"?.txt", "a.txt", true},        {"*.DLL", "bin/A.dll", true},
      {"a.dll", "bin/a.dll", true},    {"bin\\*.dll", "bin/a.dll", true}, {"bin/*.dll", "lib/a.dll", false},
      {"*.txt", "a.txt.bak", false},   {"a*b*c", "aXXbYYc", true},      {"a*b*c", "aXXbYY", false},
      {"\xC9T\xC9.txt", "\xE9t\xE9.txt", true},  // accented letters fold too
  };
  // Each expected result holds as listed: case folding, "?" standing for exactly one character,
  // "*." selecting names with no extension (including folders), and a mask without a folder part
  // testing only the last name part, so "a.dll" selects "bin/a.dll".
  for (const Case& c : cases) EXPECT_EQ(ZKMatchesMask(c.name, c.mask), c.want) << c.mask << " vs " << c.name;
}

TEST(ZipMask, RefusesNamesLeavingTheBaseFolder) {
  const std::pair<std::string, bool> cases[] = {
      {"bin/a.dll", true},     {"docs/", true},         {"./a.txt", true},      {"a..b/c", true},
      {"../evil.txt", false},  {"a/../../evil", false}, {"a/..", false},        {"/etc/passwd", false},
      {"\\abs.txt", false},    {"C:/x.txt", false},     {"c:x.txt", false},     {"//server/share/x", false},
      {"a//b", false},         {"a\\..\\b", false},     {std::string("a\0b", 3), false}, {"", false},
  };
  // The cases refuse "..", rooted, drive, UNC and empty parts, embedded NUL and the empty name. A
  // lone "." part and dots inside a part are accepted.
  for (const auto& [name, safe] : cases) EXPECT_EQ(ZKIsSafeEntryName(name), safe) << name;
}

TEST(ZipChunk, AtMostOneMebibyteHalvedUnderMemoryPressure) {
  constexpr uint64_t kMiB = 1 << 20;
  // The arguments are the data size, a factor and the available memory. The chunk is capped at 1
  // MiB and also at the data size (1000 gives 1000). Memory of 0 applies no limit.
  EXPECT_EQ(ZKChunkSize(10 * kMiB, 1.0, 0), kMiB);  // unknown memory: no reduction
  EXPECT_EQ(ZKChunkSize(10 * kMiB, 1.0, 64ull << 30), kMiB);
  EXPECT_EQ(ZKChunkSize(1000, 1.0, 64ull << 30), 1000u);
  // 20 × 4 × chunk must stay below the memory: 8 MiB allows 64 KiB chunks.
  EXPECT_EQ(ZKChunkSize(10 * kMiB, 4.0, 8 * kMiB), 64u * 1024);
  // Halving stops below 512 bytes however little memory there is.
  const size_t tiny = ZKChunkSize(10 * kMiB, 1.0, 1);
  EXPECT_LT(tiny, 512u);
  EXPECT_GE(tiny, 256u);
}

TEST(ZipMessages, ComponentPrefixAndNativeErrorSuffix) {
  // The component prefix and ": " are dropped when the component is empty. The code follows " -
  // Native error: ", zero-padded to five digits.
  EXPECT_STREQ(MakeZKException("Archiver", 8).what(),
               "Archiver: Invalid size or check sum of file or unsupported compression format - Native error: 00008");
  EXPECT_STREQ(MakeZKException("", 35).what(), "Invalid archive file. - Native error: 00035");
  // With a file-name argument, the name is quoted into the message and the code is padded with
  // spaces to five characters instead of zeros.
  EXPECT_STREQ(MakeZKException("Archiver", 19, "C:\\x\\a.txt").what(),
               "Archiver: Cannot create file \"C:\\x\\a.txt\" - Native error:    19");
  EXPECT_EQ(MakeZKException("Archiver", 55).Code(), 55);
  EXPECT_STREQ(ZKMessageText(40), "Cannot find Zip64 directory end record");
  EXPECT_STREQ(ZKMessageText(48), "Archive is damaged. Open failed");
}

}  // namespace
}  // namespace duz
