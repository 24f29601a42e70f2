// Where a store's bytes live: a disk file (with its byte-range lock) or a
// caller-owned memory stream registered under a ":" + hexadecimal name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace duz::cove {

enum class TCoveDBMediumType { mtDisk, mtMemory };

class StoreMedium {
 public:
  virtual ~StoreMedium() = default;
  virtual size_t ReadAt(uint64_t offset, void* buffer, size_t count) = 0;  // short at the end only
  virtual void WriteAt(uint64_t offset, const void* buffer, size_t count) = 0;
  virtual uint64_t Size() = 0;
  virtual void Flush() = 0;
  virtual void SetSize(uint64_t size) = 0;
  // The inter-process lock: one non-blocking attempt.
  virtual bool TryLock() = 0;
  virtual void Unlock() = 0;
};

// Disk: opens the file for reading only when readOnly, else for reading and
// writing; exclusive denies every other opener. Throws EOSError.
std::unique_ptr<StoreMedium> OpenDiskMedium(const std::string& path, bool readOnly, bool exclusive);

// Memory streams: the host registers a stream (not owned) and gets the name
// to open it by; the stream must outlive every store opened on it.
std::string RegisterMemoryStream(std::vector<uint8_t>* stream);
void UnregisterMemoryStream(const std::string& name);
// nullptr when the name is not registered (or malformed).
std::unique_ptr<StoreMedium> OpenMemoryMedium(const std::string& name);
bool IsMemoryStreamName(const std::string& name);  // ":" followed by hexadecimal digits

}  // namespace duz::cove
