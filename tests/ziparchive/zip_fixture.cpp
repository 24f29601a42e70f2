/*
 * Builds and inspects ZIP archives for the tests. BuildZip writes each entry's local header, data
 * (encrypted when a password is set) and optional descriptor, keeping its central record aside; it
 * then appends those records and the end records, using offsets taken while writing. Little-endian
 * Put helpers write every numeric field. Shell, ShellOutput, RunZiptool and HaveTool run external
 * commands through the system shell, with Quote escaping arguments. ReadBytes, WriteBytes and
 * ListTree let an extracted tree be compared with a reference tree.
 */
#include "zip_fixture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "ziparchive/zip_crypt.h"

namespace duz::test {
namespace {

// Writes the low 16 bits, least significant byte first: 0x1234 appends 0x34, then 0x12. Higher
// bits are dropped.
void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
// Writes two halves, low half first, giving four little-endian bytes.
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}
void Put64(std::string& s, uint64_t v) {
  Put32(s, static_cast<uint32_t>(v));
  Put32(s, static_cast<uint32_t>(v >> 32));
}

}  // namespace

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file throws instead of returning empty, so an absent file is never mistaken for an
  // empty one.
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  // The stream state is checked after writing, so both an unopenable path and a failed write
  // throw.
  if (!out) throw std::runtime_error("cannot write " + path);
}

int Shell(const std::string& command) {
  // The subshell and redirection silence the command. A run that did not exit normally gives -1
  // instead of an exit status.
  const int rc = std::system(("(" + command + ") >/dev/null 2>&1").c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string ShellOutput(const std::string& command) {
  std::string out;
  if (FILE* f = popen(command.c_str(), "r")) {
    char buf[4096];
    // Reads until fread returns 0. If popen fails, the result is empty.
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    pclose(f);
  }
  return out;
}

bool HaveTool(const std::string& name) { return Shell("command -v " + name) == 0; }

void RequireTools(const std::vector<std::string>& names) {
  for (const auto& n : names) ASSERT_TRUE(HaveTool(n)) << n << " is missing: run scripts/setup.sh";
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  // Each single quote closes the quoting, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

ToolRun RunZiptool(const std::vector<std::string>& args, const std::string& scratchDir, const std::string& prefix) {
  std::string command = std::string(DUZ_BIN_DIR) + "/ziptool";
  for (const auto& a : args) command += " " + Quote(a);
  const std::string out = scratchDir + "/ziptool.out", err = scratchDir + "/ziptool.err";
  // prefix goes before the program path, so it can be shell code such as limits or traps. stdout
  // and stderr are read back from files after the run, and ReadBytes throws if either file is
  // missing.
  const int status = std::system((prefix + command + " >" + out + " 2>" + err).c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(out), ReadBytes(err)};
}

std::string RawDeflate(const std::string& data, int level) {
  z_stream zs{};
  // Negative window bits give a raw deflate stream with no zlib header or trailer, which is the
  // form ZIP entries store.
  deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound plus a margin holds the whole output, so one Z_FINISH call completes the stream
  // and total_out gives its length.
  std::string out(deflateBound(&zs, data.size()) + 16, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

uint32_t Crc(const std::string& data) {
  // crc32 from a start value of 0 gives the CRC-32 that ZIP headers store.
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

std::string BuildZip(const std::vector<CraftEntry>& entries, const std::string& comment, bool zip64EndRecord,
                     const std::vector<size_t>& directoryOrder) {
  std::string out;
  std::vector<std::string> central(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const CraftEntry& e = entries[i];
    // The crc and size overrides go into every header, while the data itself is unchanged.
    const uint32_t crc = e.crc.value_or(Crc(e.data));
    const uint32_t size = e.size.value_or(static_cast<uint32_t>(e.data.size()));
    // compressed replaces the body outright. Otherwise method 8 deflates the data and any other
    // method stores it as is.
    std::string body = e.compressed ? *e.compressed : e.method == 8 ? RawDeflate(e.data) : e.data;
    uint16_t flags = e.extraFlags;
    if (e.descriptor) flags |= 0x0008;
    if (!e.password.empty()) {
      flags |= 0x0001;
      TZKTraditionalKeys keys(e.password);
      // Traditional encryption prefixes a 12-byte header: 11 fixed bytes plus a check byte. The
      // check byte is the high byte of the DOS time when a descriptor carries the CRC, otherwise
      // the CRC's high byte; dosTime 0x6000 gives 0x60.
      std::string plain = "0123456789a";
      plain += static_cast<char>(e.descriptor ? e.dosTime >> 8 : crc >> 24);
      plain += body;
      std::string cipher;
      for (char c : plain) cipher += static_cast<char>(keys.Encrypt(static_cast<uint8_t>(c)));
      body = cipher;
    }
    // offset is taken before the local header is written, so it points at that header's signature.
    const uint32_t offset = static_cast<uint32_t>(out.size());
    // Version needed is 45 for Zip64 entries, otherwise 20.
    const uint16_t needed = e.zip64 ? 45 : 20;
    std::string localExtra, centralExtra;
    // Extra field id 1 holds both sizes (16 bytes) in the local header and adds the header offset
    // in the central one (24 bytes). The 32-bit fields then hold 0xFFFFFFFF.
    if (e.zip64) {
      Put16(localExtra, 1);
      Put16(localExtra, 16);
      Put64(localExtra, size);
      Put64(localExtra, body.size());
      Put16(centralExtra, 1);
      Put16(centralExtra, 24);
      Put64(centralExtra, size);
      Put64(centralExtra, body.size());
      Put64(centralExtra, offset);
    }
    const uint32_t csize32 = e.zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(body.size());
    const uint32_t size32 = e.zip64 ? 0xFFFFFFFFu : size;
    Put32(out, 0x04034b50);
    Put16(out, needed);
    Put16(out, flags);
    Put16(out, e.method);
    Put16(out, e.dosTime);
    Put16(out, e.dosDate);
    // With a descriptor, the local header's CRC and sizes are zero, and the real values follow the
    // data after the descriptor signature.
    Put32(out, e.descriptor ? 0 : crc);
    Put32(out, e.descriptor ? 0 : csize32);
    Put32(out, e.descriptor ? 0 : size32);
    Put16(out, static_cast<uint32_t>(e.name.size()));
    Put16(out, static_cast<uint32_t>(localExtra.size()));
    out += e.name;
    out += localExtra;
    out += body;
    if (e.descriptor) {
      Put32(out, 0x08074b50);
      Put32(out, crc);
      Put32(out, static_cast<uint32_t>(body.size()));
      Put32(out, size);
    }
    std::string& c = central[i];
    Put32(c, 0x02014b50);
    Put16(c, e.versionMadeBy);
    Put16(c, needed);
    Put16(c, flags);
    Put16(c, e.method);
    Put16(c, e.dosTime);
    Put16(c, e.dosDate);
    Put32(c, crc);
    Put32(c, csize32);
    Put32(c, size32);
    Put16(c, static_cast<uint32_t>(e.name.size()));
    Put16(c, static_cast<uint32_t>(centralExtra.size()));
    // Comment length, disk number start and internal attributes, all zero.
    Put16(c, 0);
    Put16(c, 0);
    Put16(c, 0);
    Put32(c, e.externalAttr);
    Put32(c, e.zip64 ? 0xFFFFFFFFu : offset);
    c += e.name;
    c += centralExtra;
  }
  const uint64_t directoryOffset = out.size();
  // Central records are built in entry order. directoryOrder only changes the order they are
  // written in; each record still holds its own entry's local offset.
  std::vector<size_t> order = directoryOrder;
  if (order.empty())
    for (size_t i = 0; i < entries.size(); ++i) order.push_back(i);
  for (size_t i : order) out += central[i];
  const uint64_t directorySize = out.size() - directoryOffset;
  if (zip64EndRecord) {
    // z64 is the offset of the Zip64 end record, which the locator below points to. 44 is the
    // record's size after its size field.
    const uint64_t z64 = out.size();
    Put32(out, 0x06064b50);
    Put64(out, 44);
    Put16(out, 45);
    Put16(out, 45);
    Put32(out, 0);
    Put32(out, 0);
    Put64(out, order.size());
    Put64(out, order.size());
    Put64(out, directorySize);
    Put64(out, directoryOffset);
    Put32(out, 0x07064b50);
    Put32(out, 0);
    Put64(out, z64);
    Put32(out, 1);
  }
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  // With Zip64 end records, the classic counts, size and offset hold all-ones values, so a reader
  // must take them from the Zip64 record.
  Put16(out, zip64EndRecord ? 0xFFFF : static_cast<uint32_t>(order.size()));
  Put16(out, zip64EndRecord ? 0xFFFF : static_cast<uint32_t>(order.size()));
  Put32(out, zip64EndRecord ? 0xFFFFFFFFu : static_cast<uint32_t>(directorySize));
  Put32(out, zip64EndRecord ? 0xFFFFFFFFu : static_cast<uint32_t>(directoryOffset));
  Put16(out, static_cast<uint32_t>(comment.size()));
  out += comment;
  return out;
}

std::vector<TreeItem> ListTree(const std::string& root) {
  namespace fs = std::filesystem;
  std::vector<TreeItem> items;
  const fs::path top(root);
  for (const auto& e : fs::recursive_directory_iterator(top)) {
    // The iterator's paths start with root itself: cheaper than fs::relative,
    // which resolves every path (trees of 70,000 files are compared).
    std::string rel = e.path().lexically_relative(top).generic_string();
    // Folders get a trailing slash and empty content, so an empty folder also counts in a
    // comparison.
    if (e.is_directory())
      items.push_back({rel + "/", {}});
    else
      items.push_back({rel, ReadBytes(e.path().string())});
  }
  // Sorting by path makes two listings comparable whatever order the iterator visits them in.
  std::sort(items.begin(), items.end(), [](const TreeItem& a, const TreeItem& b) { return a.path < b.path; });
  return items;
}

}  // namespace duz::test
