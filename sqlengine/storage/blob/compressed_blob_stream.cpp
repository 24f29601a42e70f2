/*
 * Implements a block-compressed BLOB stream over a caller-owned string. The constructor reads and
 * checks the chain of block headers starting at StartPosition. Read maps positions to blocks and
 * decompresses only those it touches. Write and SetSize decompress the blocks from the affected
 * one to the end, cut them off the store and recompress the result as fresh blocks. settings_ and
 * blocks_ are updated together, so Settings().BlockCount and UncompressedSize describe what the
 * store holds. EncodeBlobValue and DecodeBlobValue wrap a stream to convert whole values.
 */
#include "sqlengine/storage/blob/compressed_blob_stream.h"

#include <algorithm>
#include <cstring>

#include "crypto/crc32.h"
#include "platform/error.h"
#include "sqlengine/storage/blob/blob_header.h"
#include "sqlengine/storage/buffer_compression.h"
#include "platform/byte_order.h"
#include "sqlengine/orq_raise.h"

namespace duz {

namespace {

// The PPM context-model compressor is not built in: data written with it
// cannot be produced or read here, and says so.
[[noreturn]] void RaisePpmUnsupported(bool compress) {
  // The message depends on whether the stream was being created for writing or opened for reading.
  throw Exception(compress ? "PPM Compression error: compression algorithm 3 (PPM) is not supported"
                           : "PPM Decompression error: compression algorithm 3 (PPM) is not supported");
}

int AsInt(int64_t v) { return static_cast<int>(v); }

}  // namespace

TORQCompressedStreamSettings TORQCompressedStreamSettings::Load(const uint8_t* p) {
  TORQCompressedStreamSettings s;
  s.BlockSize = le::GetI32(p + stream_settings_at::kBlockSize);
  s.BlockCount = le::GetI64(p + stream_settings_at::kBlockCount);
  s.UncompressedSize = le::GetI64(p + stream_settings_at::kUncompressedSize);
  s.StartPosition = le::GetI64(p + stream_settings_at::kStartPosition);
  s.Algorithm = p[stream_settings_at::kAlgorithm];
  s.Mode = p[stream_settings_at::kMode];
  return s;
}

void TORQCompressedStreamSettings::Store(uint8_t* p) const {
  le::PutI32(p + stream_settings_at::kBlockSize, BlockSize);
  le::PutI64(p + stream_settings_at::kBlockCount, BlockCount);
  le::PutI64(p + stream_settings_at::kUncompressedSize, UncompressedSize);
  le::PutI64(p + stream_settings_at::kStartPosition, StartPosition);
  p[stream_settings_at::kAlgorithm] = Algorithm;
  p[stream_settings_at::kMode] = Mode;
  // The two padding bytes are zeroed so that every byte of the 32-byte record is defined.
  p[stream_settings_at::kPadding] = p[stream_settings_at::kPadding + 1] = 0;
}

TORQCompressedBlockHeader TORQCompressedBlockHeader::Load(const uint8_t* p) {
  return {le::GetI32(p + block_header_at::kCompressedSize), le::GetI32(p + block_header_at::kUncompressedSize),
          le::GetU32(p + block_header_at::kChecksum), le::GetI64(p + block_header_at::kNextDistance)};
}

void TORQCompressedBlockHeader::Store(uint8_t* p) const {
  le::PutI32(p + block_header_at::kCompressedSize, CompressedSize);
  le::PutI32(p + block_header_at::kUncompressedSize, UncompressedSize);
  le::PutU32(p + block_header_at::kChecksum, Checksum);
  le::PutI64(p + block_header_at::kNextDistance, NextDistance);
}

// Mode 0 gives 100 KiB blocks, modes 1-3 give 512 KiB, modes 4-6 give 1 MiB, and any higher mode
// gives 1.5 MiB.
int32_t DefaultStreamBlockSize(uint8_t mode) {
  if (mode == 0) return 102400;
  if (mode <= 3) return 524288;
  if (mode <= 6) return 1048576;
  return 1572864;
}

// upper_bound finds the first block starting after pos, so only the block before it can hold pos,
// and only if pos is below its end. With 100-byte blocks at 0 and 100, pos 150 gives 1 and pos 200
// gives Count() = 2, the end-of-stream case Write treats as an append.
size_t TORQCompressedStreamBlockHeadersArray::BlockOf(int64_t pos) const {
  auto it = std::upper_bound(entries_.begin(), entries_.end(), pos,
                             [](int64_t p, const Entry& e) { return p < e.UncompressedStart; });
  if (it == entries_.begin()) return entries_.size();
  size_t i = static_cast<size_t>(it - entries_.begin()) - 1;
  const Entry& e = entries_[i];
  return pos < e.UncompressedStart + e.Header.UncompressedSize ? i : entries_.size();
}

TORQCompressedBLOBStream::TORQCompressedBLOBStream(std::string& store, const TORQCompressedStreamSettings& settings)
    : store_(store), settings_(settings) {
  // A negative block size is rejected. A size of 0 is accepted only for a stream with no blocks
  // yet, which then takes the mode's default.
  if (settings_.BlockSize < 0) RaiseORQ(10418, "Stream block size = 0 is not allowed");
  if (settings_.BlockSize == 0) {
    if (settings_.BlockCount > 0) RaiseORQ(10419, "Stream block size = 0 is not allowed");
    settings_.BlockSize = DefaultStreamBlockSize(settings_.Mode);
  }
  // PPM is refused at once; the flag picks the compression message for a new stream and the
  // decompression message for one with blocks.
  if (settings_.Algorithm == kCompressionPpm) RaisePpmUnsupported(settings_.BlockCount == 0);
  LoadHeaders();
}

// Walks the chain from StartPosition by NextDistance. Each header and its compressed bytes must
// lie inside the store, and NextDistance must be at least the header size so the walk always moves
// forward. Each block's uncompressed start is the running sum that BlockOf searches, and the sum
// must equal the settings' UncompressedSize.
void TORQCompressedBLOBStream::LoadHeaders() {
  blocks_.Clear();
  int64_t at = settings_.StartPosition;
  int64_t start = 0;
  const int64_t storeSize = static_cast<int64_t>(store_.size());
  for (int64_t i = 0; i < settings_.BlockCount; ++i) {
    if (at < 0 || storeSize - at < static_cast<int64_t>(kBlockHeaderSize))
      RaiseORQFmt(10082, "Stream size = %d too small. Should be at least = %d", AsInt(storeSize - at),
                  static_cast<int>(kBlockHeaderSize));
    TORQCompressedBlockHeader h = TORQCompressedBlockHeader::Load(reinterpret_cast<const uint8_t*>(store_.data()) + at);
    if (h.CompressedSize < 0 || h.UncompressedSize < 0 ||
        storeSize - at - static_cast<int64_t>(kBlockHeaderSize) < h.CompressedSize ||
        h.NextDistance < static_cast<int64_t>(kBlockHeaderSize))
      RaiseORQFmt(10081, "Stream size = %d too small. Should be at least = %d", AsInt(storeSize - at),
                  AsInt(static_cast<int64_t>(kBlockHeaderSize) + std::max(h.CompressedSize, 0)));
    blocks_.Add({h, at, start});
    start += h.UncompressedSize;
    at += h.NextDistance;
  }
  if (start != settings_.UncompressedSize)
    RaiseORQFmt(10092, "Invalid stream size = %d. Should be = %d", AsInt(start), AsInt(settings_.UncompressedSize));
}

// Decompresses one block and checks the output length and page checksum against its header; any
// mismatch raises instead of returning partial data.
std::string TORQCompressedBLOBStream::DecompressBlock(size_t index) const {
  const auto& e = blocks_.At(index);
  const auto& h = e.Header;
  std::string in = store_.substr(static_cast<size_t>(e.StorePosition) + kBlockHeaderSize,
                                 static_cast<size_t>(h.CompressedSize));
  if (settings_.Algorithm == kCompressionPpm) RaisePpmUnsupported(false);
  std::optional<std::string> out = DecompressBuffer(settings_.Algorithm, in, static_cast<size_t>(h.UncompressedSize));
  if (!out)
    RaiseORQFmt(10087, "Decompress buffer failed. CompAlg = %d, InSize = %d, OutSize = %d", settings_.Algorithm,
                h.CompressedSize, h.UncompressedSize);
  if (out->size() != static_cast<size_t>(h.UncompressedSize))
    RaiseORQFmt(10088, "Decompress buffer failed. UncompSize = %d, Header.UncompSize = %d",
                static_cast<int>(out->size()), h.UncompressedSize);
  uint32_t sum = crypto::PageChecksum(out->data(), out->size());
  if (sum != h.Checksum)
    RaiseORQFmt(10089, "Decompress buffer failed. CheckSum = %d, Header.Crc32 = %d", static_cast<int>(sum),
                static_cast<int>(h.Checksum));
  return *out;
}

void TORQCompressedBLOBStream::Seek(int64_t position) {
  // Seeking to exactly Size() is allowed; that is the position Write appends at.
  if (position < 0 || position > Size())
    RaiseORQFmt(10079, "Cannot set stream position to %d. Position = %d, Size = %d", AsInt(position),
                AsInt(position_), AsInt(Size()));
  position_ = position;
}

// Copies block by block from the current position, decompressing each touched block whole. It
// stops at the end of the stream, so the returned count can be less than asked.
size_t TORQCompressedBLOBStream::Read(void* buffer, size_t count) {
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count && position_ < Size()) {
    size_t b = blocks_.BlockOf(position_);
    if (b == blocks_.Count())
      RaiseORQFmt(10086, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                  AsInt(position_), AsInt(Size()), settings_.BlockSize, static_cast<int>(done));
    std::string block = DecompressBlock(b);
    // Offset inside the block: position 150 in a block starting at 100 copies from byte 50.
    size_t from = static_cast<size_t>(position_ - blocks_.At(b).UncompressedStart);
    size_t chunk = std::min(count - done, block.size() - from);
    std::memcpy(out + done, block.data() + from, chunk);
    done += chunk;
    position_ += static_cast<int64_t>(chunk);
  }
  return done;
}

// Every dropped block is decompressed before anything is cut, so a checksum failure leaves the
// store and settings unchanged. The store is then cut at the first dropped header, and
// UncompressedSize and BlockCount are reset to that block's start. When first == Count(), the tail
// is empty and nothing changes.
std::string TORQCompressedBLOBStream::TakeTail(size_t first) {
  std::string tail;
  for (size_t i = first; i < blocks_.Count(); ++i) tail += DecompressBlock(i);
  if (first < blocks_.Count()) {
    store_.resize(static_cast<size_t>(blocks_.At(first).StorePosition));
    settings_.UncompressedSize = blocks_.At(first).UncompressedStart;
    blocks_.Truncate(first);
    settings_.BlockCount = static_cast<int64_t>(first);
  }
  return tail;
}

// Splits data into BlockSize pieces, of which only the last can be shorter. Each piece is
// compressed and appended as header plus bytes at the store's end, extending UncompressedSize and
// BlockCount. An empty or failed compression result raises.
void TORQCompressedBLOBStream::AppendBlocks(const std::string& data) {
  if (settings_.BlockSize <= 0) RaiseORQ(10418, "Stream block size = 0 is not allowed");
  if (settings_.Algorithm == kCompressionPpm) RaisePpmUnsupported(true);
  // With no blocks yet, the store is cut or zero-padded to StartPosition so the first header lands
  // where LoadHeaders will look for it.
  if (blocks_.Count() == 0) store_.resize(static_cast<size_t>(settings_.StartPosition));
  const size_t step = static_cast<size_t>(settings_.BlockSize);
  for (size_t pos = 0; pos < data.size(); pos += step) {
    std::string block = data.substr(pos, step);
    std::optional<std::string> packed = CompressBuffer(settings_.Algorithm, settings_.Mode, block);
    if (!packed || packed->empty())
      RaiseORQFmt(10085, "Compress buffer failed. CompAlg = %d, CompMode = %d, InSize = %d, OutSize = %d",
                  settings_.Algorithm, settings_.Mode, static_cast<int>(block.size()),
                  packed ? static_cast<int>(packed->size()) : 0);
    TORQCompressedBlockHeader h;
    h.CompressedSize = static_cast<int32_t>(packed->size());
    h.UncompressedSize = static_cast<int32_t>(block.size());
    h.Checksum = crypto::PageChecksum(block.data(), block.size());
    // Appended blocks are contiguous, so the next header follows directly after these compressed
    // bytes.
    h.NextDistance = h.CompressedSize + static_cast<int64_t>(kBlockHeaderSize);
    uint8_t raw[kBlockHeaderSize];
    h.Store(raw);
    const int64_t at = static_cast<int64_t>(store_.size());
    store_.append(reinterpret_cast<const char*>(raw), kBlockHeaderSize);
    store_.append(*packed);
    blocks_.Add({h, at, settings_.UncompressedSize});
    settings_.UncompressedSize += h.UncompressedSize;
    settings_.BlockCount += 1;
  }
}

// Example with 100-byte blocks holding 250 bytes and the position at 250: BlockOf gives Count() =
// 3, and the short last block makes first = 2 and tailStart = 200. The tail is then 50 bytes with
// at = 50, and a 30-byte write yields an 80-byte tail appended as one block.
void TORQCompressedBLOBStream::Write(const void* buffer, size_t count) {
  if (count == 0) return;
  // Blocks from the one holding the position on are rebuilt; earlier ones
  // stay as they are.
  size_t first = blocks_.BlockOf(position_);
  // Appending refills a short last block first.
  if (first == blocks_.Count() && first > 0 && blocks_.At(first - 1).Header.UncompressedSize < settings_.BlockSize)
    first -= 1;
  int64_t tailStart = first < blocks_.Count() ? blocks_.At(first).UncompressedStart : Size();
  std::string tail = TakeTail(first);
  const size_t at = static_cast<size_t>(position_ - tailStart);
  // The tail grows when the write runs past its end; since the position never exceeds Size(), no
  // gap is left between the old end and the written bytes.
  if (tail.size() < at + count) tail.resize(at + count, '\0');
  std::memcpy(tail.data() + at, buffer, count);
  AppendBlocks(tail);
  position_ += static_cast<int64_t>(count);
}

void TORQCompressedBLOBStream::SetSize(int64_t size) {
  if (size < 0)
    RaiseORQFmt(10098, "Invalid extension size. NewSize = %d, UncompressedSize = %d, ExtensionSize = %d", AsInt(size),
                AsInt(Size()), AsInt(size - Size()));
  if (size == Size()) return;
  // Shrinking rebuilds from the block holding the new end; growing rebuilds from the last block so
  // it is refilled before zero-filled blocks follow. With 100-byte blocks, Size 250 and
  // SetSize(120), first = 1 and tailStart = 100, so the 150-byte tail is cut to 20.
  size_t first = size < Size() ? blocks_.BlockOf(size) : (blocks_.Count() ? blocks_.Count() - 1 : 0);
  int64_t tailStart = first < blocks_.Count() ? blocks_.At(first).UncompressedStart : Size();
  std::string tail = TakeTail(first);
  tail.resize(static_cast<size_t>(size - tailStart), '\0');
  AppendBlocks(tail);
  // The position moves back to the new end when the stream shrank below it.
  position_ = std::min(position_, size);
}

// For example, 1000 uncompressed bytes in 250 compressed bytes give 75; block headers are not
// counted.
double TORQCompressedBLOBStream::CompressionRate() const {
  if (Size() == 0) return 0;
  int64_t compressed = 0;
  for (size_t i = 0; i < blocks_.Count(); ++i) compressed += blocks_.At(i).Header.CompressedSize;
  return (1.0 - static_cast<double>(compressed) / static_cast<double>(Size())) * 100.0;
}

// Algorithm none stores the bytes unchanged with BlockCount 0. Any other algorithm writes the
// whole value through a fresh stream with StartPosition 0, so Stored is only the block chain, and
// BlockCount is copied out for DecodeBlobValue.
TORQBlobValue EncodeBlobValue(uint8_t algorithm, uint8_t mode, int32_t blockSize, const std::string& data) {
  TORQBlobValue v;
  v.UncompressedSize = static_cast<int64_t>(data.size());
  if (algorithm == kCompressionNone) {
    v.Stored = data;
    return v;
  }
  TORQCompressedStreamSettings s;
  s.Algorithm = algorithm;
  s.Mode = mode;
  s.BlockSize = blockSize;
  TORQCompressedBLOBStream stream(v.Stored, s);
  stream.Write(data.data(), data.size());
  v.BlockCount = static_cast<int32_t>(stream.Settings().BlockCount);
  return v;
}

std::string DecodeBlobValue(uint8_t algorithm, const TORQBlobValue& value) {
  if (algorithm == kCompressionNone) {
    // An uncompressed value must hold exactly UncompressedSize bytes.
    if (static_cast<int64_t>(value.Stored.size()) != value.UncompressedSize)
      RaiseORQ(20248, "Invalid blob field size");
    return value.Stored;
  }
  TORQCompressedStreamSettings s;
  s.Algorithm = algorithm;
  s.BlockCount = value.BlockCount;
  s.UncompressedSize = value.UncompressedSize;
  s.BlockSize = kDefaultBlobBlockSize;  // only the headers' sizes count when reading
  // The stream needs a mutable store, so it works on a copy and the value is left untouched.
  std::string store = value.Stored;
  TORQCompressedBLOBStream stream(store, s);
  std::string out(static_cast<size_t>(value.UncompressedSize), '\0');
  // A short read raises instead of returning the zero-filled remainder of out.
  if (stream.Read(out.data(), out.size()) != out.size()) RaiseORQ(20162, "Cannot read BLOB field value");
  return out;
}

}  // namespace duz
