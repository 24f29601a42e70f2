// zlib framing of compressed BLOBs.
#include <zlib.h>

#include <cstring>
#include <limits>

#include "configstore/bytes.h"
#include "configstore/cove_error.h"
#include "configstore/data_process_algo.h"

namespace duz::cove {

namespace {
// Maps the stored level to zlib's: 0 gives best compression, 1 gives zlib's default, 2 and 3 give
// best speed, and any other value stores without compressing.
int ZlibLevel(int level) {
  switch (level) {
    case 0: return Z_BEST_COMPRESSION;
    case 1: return Z_DEFAULT_COMPRESSION;
    case 2:
    case 3: return Z_BEST_SPEED;
    default: return Z_NO_COMPRESSION;
  }
}
// deflate never expands beyond ~1032:1, so a declared length above that is
// damage, not data; refusing it keeps a forged prefix from a huge allocation.
constexpr uint64_t kMaxRatio = 1032;
}  // namespace

// Output layout: a little-endian int32 header followed by the data. A positive header gives the
// original length of the zlib data that follows, and a negative header means the input follows
// raw. Empty input gives empty output.
Bytes TCompAlgo_Zlib::CompressStream(const Bytes& input) {
  if (input.empty()) return {};
  // The original length must fit the int32 header.
  if (input.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) GeneralError();
  uLongf bound = compressBound(static_cast<uLong>(input.size()));
  Bytes out(4 + bound);
  uLongf produced = bound;
  int rc = compress2(out.data() + 4, &produced, input.data(), static_cast<uLong>(input.size()), ZlibLevel(level_));
  if (rc != Z_OK) DatabaseError("Compression error");
  Report(OnProgress, input.size(), input.size());
  // When zlib does not shrink the input, it is stored raw instead: 10 bytes become a header of -10
  // followed by the same 10 bytes.
  if (produced >= input.size()) {
    Bytes raw(4 + input.size());
    PutI32(raw.data(), -static_cast<int32_t>(input.size()));
    std::memcpy(raw.data() + 4, input.data(), input.size());
    return raw;
  }
  PutI32(out.data(), static_cast<int32_t>(input.size()));
  out.resize(4 + produced);
  return out;
}

// Reads the layout CompressStream writes. Empty input returns empty, and a header of any other
// length below 4 bytes is an error.
Bytes TCompAlgo_Zlib::DecompressStream(const Bytes& input) {
  if (input.empty()) return {};
  if (input.size() < 4) DatabaseError("Decompression error");
  int32_t declared = GetI32(input.data());
  if (declared < 0) {
    Report(OnProgress2, 1, 1);
    return Bytes(input.begin() + 4, input.end());
  }
  uint64_t packed = input.size() - 4;
  // With 100 packed bytes, the declared length may be at most 100 × 1032 + 64 = 103264.
  if (static_cast<uint64_t>(declared) > packed * kMaxRatio + 64) DatabaseError("Decompression error");
  Bytes out(static_cast<size_t>(declared));
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) DatabaseError("Decompression error");
  zs.next_in = const_cast<Bytef*>(input.data() + 4);
  zs.avail_in = static_cast<uInt>(packed);
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = Z_OK;
  while (zs.avail_out > 0 && rc == Z_OK) rc = inflate(&zs, Z_NO_FLUSH);
  inflateEnd(&zs);
  if (zs.avail_out != 0 || (rc != Z_OK && rc != Z_STREAM_END)) DatabaseError("Decompression error");
  Report(OnProgress2, out.size(), out.size());
  return out;
}

}  // namespace duz::cove
