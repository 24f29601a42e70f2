// The database fuzzers open files, not buffers: each input is written to a
// per-process file in memory-backed /dev/shm so runs stay fast.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace duz::fuzz {

// Writes the input to "/dev/shm/duz_<stem>_<pid>.fdb"; empty when the file
// cannot be written.
inline std::string WriteInputFile(const char* stem, const uint8_t* data, size_t size) {
  const std::string path = std::string("/dev/shm/duz_") + stem + "_" + std::to_string(::getpid()) + ".fdb";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return {};
  const bool written = std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !written) return {};
  return path;
}

}  // namespace duz::fuzz
