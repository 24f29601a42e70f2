/*
 * Maps algorithm names to module factories in two static registries and builds a fresh module for
 * each request. It also runs a cipher engine over whole streams piece by piece, reporting a
 * percentage after each piece. The engine's chaining is never reset between pieces, so a stream is
 * one continuous message.
 */
#include "configstore/data_process_algo.h"

#include <cmath>
#include <map>

#include "platform/text.h"

namespace duz::cove {

// The result is rounded to the nearest integer: 1 of 3 gives 33 and 2 of 3 gives 67.
int ProgressPercent(uint64_t done, uint64_t total) {
  if (total == 0) return 0;
  return static_cast<int>(std::lround(static_cast<double>(done) * 100.0 / static_cast<double>(total)));
}

namespace {
// Streams are processed in 4096-byte pieces with the chaining carried over,
// which equals one message since 4096 is a multiple of every block size.
constexpr size_t kChunk = 4096;

template <class Base>
using Factory = std::unique_ptr<Base> (*)();

template <class Base>
struct Registry {
  std::vector<std::pair<std::string, Factory<Base>>> entries;
  // Scans entries in order and calls the first factory whose name matches ignoring letter case, so
  // each call returns a new, separate instance.
  std::unique_ptr<Base> Create(std::string_view name) const {
    for (const auto& [n, f] : entries)
      if (SameText(n, name)) return f();
    return nullptr;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.first);
    return out;
  }
};

// The table is built on the first call and only read afterwards. It holds a single entry.
const Registry<TCompressAlgo>& Compressors() {
  static const Registry<TCompressAlgo> r{{
      {"ZLIB", [] { return std::unique_ptr<TCompressAlgo>(new TCompAlgo_Zlib); }},
  }};
  return r;
}

const Registry<TEncryptAlgo>& Encryptors() {
  static const Registry<TEncryptAlgo> r{{
      {"Blowfish", [] { return std::unique_ptr<TEncryptAlgo>(new TEncAlgo_Blowfish); }},
      {"Twofish", [] { return std::unique_ptr<TEncryptAlgo>(new TEncAlgo_Twofish); }},
      {"Gost", [] { return std::unique_ptr<TEncryptAlgo>(new TEncAlgo_Gost); }},
  }};
  return r;
}
}  // namespace

std::unique_ptr<TCompressAlgo> CreateCompressAlgo(std::string_view name) { return Compressors().Create(name); }
std::unique_ptr<TEncryptAlgo> CreateEncryptAlgo(std::string_view name) { return Encryptors().Create(name); }
std::vector<std::string> CompressAlgoNames() { return Compressors().Names(); }
std::vector<std::string> EncryptAlgoNames() { return Encryptors().Names(); }

// The output has the input's size. A 10000-byte input is done in pieces ending at 4096, 8192 and
// 10000 bytes, reporting 41, 82 and 100. Empty input makes no engine call and no report.
Bytes TEncAlgo_Base::EncodeStream(const Bytes& input) {
  Bytes out(input.size());
  for (size_t off = 0; off < input.size(); off += kChunk) {
    size_t n = std::min(kChunk, input.size() - off);
    Engine().Encode(input.data() + off, out.data() + off, n);
    Report(OnProgress, off + n, input.size());
  }
  return out;
}

// Mirrors EncodeStream but reports through OnProgress2, the decompression / decryption callback.
Bytes TEncAlgo_Base::DecodeStream(const Bytes& input) {
  Bytes out(input.size());
  for (size_t off = 0; off < input.size(); off += kChunk) {
    size_t n = std::min(kChunk, input.size() - off);
    Engine().Decode(input.data() + off, out.data() + off, n);
    Report(OnProgress2, off + n, input.size());
  }
  return out;
}

}  // namespace duz::cove
