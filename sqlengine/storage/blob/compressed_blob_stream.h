// A value compressed block by block: each block is a block header followed
// by its compressed bytes. Blocks are independent so that reading a range
// decompresses only the blocks it touches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sqlengine/storage/blob/blob_value.h"

namespace duz {

constexpr size_t kBlockHeaderSize = 20;
constexpr size_t kStreamSettingsSize = 32;
constexpr int32_t kDefaultBlobBlockSize = 102400;

// Block header, kBlockHeaderSize bytes, little-endian:
//   offset  size  field
//        0     4  compressed size c
//        4     4  uncompressed size u
//        8     4  page checksum of the u uncompressed bytes
//       12     8  distance from this header to the next one: c + 20
namespace block_header_at {
constexpr size_t kCompressedSize = 0;
constexpr size_t kUncompressedSize = 4;
constexpr size_t kChecksum = 8;
constexpr size_t kNextDistance = 12;
}  // namespace block_header_at

// Stream settings record, kStreamSettingsSize bytes, little-endian:
//   offset  size  field
//        0     4  block size (uncompressed bytes per block)
//        4     8  block count
//       12     8  uncompressed size
//       20     8  start position in the underlying store
//       28     1  algorithm id
//       29     1  mode
//       30     2  padding, zero
namespace stream_settings_at {
constexpr size_t kBlockSize = 0;
constexpr size_t kBlockCount = 4;
constexpr size_t kUncompressedSize = 12;
constexpr size_t kStartPosition = 20;
constexpr size_t kAlgorithm = 28;
constexpr size_t kMode = 29;
constexpr size_t kPadding = 30;
}  // namespace stream_settings_at

struct TORQCompressedStreamSettings {
  int32_t BlockSize = kDefaultBlobBlockSize;
  int64_t BlockCount = 0;
  int64_t UncompressedSize = 0;
  int64_t StartPosition = 0;  // in the underlying store
  uint8_t Algorithm = 1;
  uint8_t Mode = 6;

  static TORQCompressedStreamSettings Load(const uint8_t* p);
  void Store(uint8_t* p) const;
};

struct TORQCompressedBlockHeader {
  int32_t CompressedSize = 0;
  int32_t UncompressedSize = 0;
  uint32_t Checksum = 0;
  int64_t NextDistance = 0;

  static TORQCompressedBlockHeader Load(const uint8_t* p);
  void Store(uint8_t* p) const;
};

// The block size a stream takes when it is created with 0, by mode.
int32_t DefaultStreamBlockSize(uint8_t mode);

// Each block's header with its position in the store and the uncompressed
// position it starts at, so that any position maps to its block.
class TORQCompressedStreamBlockHeadersArray {
 public:
  struct Entry {
    TORQCompressedBlockHeader Header;
    int64_t StorePosition = 0;
    int64_t UncompressedStart = 0;
  };
  void Clear() { entries_.clear(); }
  void Add(const Entry& e) { entries_.push_back(e); }
  size_t Count() const { return entries_.size(); }
  const Entry& At(size_t i) const { return entries_[i]; }
  void Truncate(size_t count) { entries_.resize(count); }
  // The block holding uncompressed position pos (Count() when none).
  size_t BlockOf(int64_t pos) const;

 private:
  std::vector<Entry> entries_;
};

class TORQCompressedBLOBStream {
 public:
  // Reads the block headers already in the store when the settings count
  // blocks. A block size of 0 takes the default of the mode.
  TORQCompressedBLOBStream(std::string& store, const TORQCompressedStreamSettings& settings);

  const TORQCompressedStreamSettings& Settings() const { return settings_; }
  int64_t Size() const { return settings_.UncompressedSize; }
  int64_t Position() const { return position_; }
  void Seek(int64_t position);
  size_t Read(void* buffer, size_t count);
  void Write(const void* buffer, size_t count);
  void SetSize(int64_t size);
  // (1 - compressed / uncompressed) x 100.
  double CompressionRate() const;
  const TORQCompressedStreamBlockHeadersArray& Blocks() const { return blocks_; }

 private:
  void LoadHeaders();
  std::string DecompressBlock(size_t index) const;
  // Drops blocks from `first` on and returns their uncompressed bytes.
  std::string TakeTail(size_t first);
  void AppendBlocks(const std::string& data);

  std::string& store_;
  TORQCompressedStreamSettings settings_;
  TORQCompressedStreamBlockHeadersArray blocks_;
  int64_t position_ = 0;
};

// A whole value in the form a BLOB field stores it: algorithm 0 keeps the
// bytes as they are, 1-3 go through a compressed stream.
TORQBlobValue EncodeBlobValue(uint8_t algorithm, uint8_t mode, int32_t blockSize, const std::string& data);
std::string DecodeBlobValue(uint8_t algorithm, const TORQBlobValue& value);

}  // namespace duz
