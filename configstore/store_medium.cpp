/*
 * Provides the two StoreMedium backends and the registry of memory streams. DiskMedium forwards to
 * an os::File and uses a one-byte range lock at offset 1 as the inter-process lock. MemoryMedium
 * reads and writes a caller's vector in place. RegisterMemoryStream hands out names ":1", ":2",
 * and onward in uppercase hexadecimal under a process-wide mutex. OpenMemoryMedium rewrites a name
 * into that form before looking it up. Since next only grows, a name is never handed out twice.
 */
#include "configstore/store_medium.h"

#include <cctype>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/error.h"
#include "platform/file.h"

namespace duz::cove {

namespace {

// The lock byte every process agrees on.
constexpr uint64_t kLockOffset = 1;

class DiskMedium : public StoreMedium {
 public:
  explicit DiskMedium(os::File file) : file_(std::move(file)) {}
  size_t ReadAt(uint64_t offset, void* buffer, size_t count) override { return file_.ReadAt(offset, buffer, count); }
  void WriteAt(uint64_t offset, const void* buffer, size_t count) override {
    // WriteAt returns nothing, so a short write becomes an EIO EOSError naming the file.
    if (file_.WriteAt(offset, buffer, count) != count) throw EOSError(EIO, "write '" + file_.Path() + "'");
  }
  uint64_t Size() override { return file_.Size(); }
  void Flush() override { file_.Flush(); }
  void SetSize(uint64_t size) override { file_.SetSize(size); }
  bool TryLock() override { return file_.Lock(kLockOffset, 1); }
  void Unlock() override { file_.Unlock(kLockOffset, 1); }

 private:
  os::File file_;
};

class MemoryMedium : public StoreMedium {
 public:
  explicit MemoryMedium(std::vector<uint8_t>* stream) : s_(stream) {}
  size_t ReadAt(uint64_t offset, void* buffer, size_t count) override {
    // A read at or past the end returns 0, and one that straddles the end is cut short: with 10
    // bytes, offset 8 and count 5 copy 2.
    if (offset >= s_->size()) return 0;
    size_t n = std::min<uint64_t>(count, s_->size() - offset);
    if (n) std::memcpy(buffer, s_->data() + offset, n);
    return n;
  }
  void WriteAt(uint64_t offset, const void* buffer, size_t count) override {
    // Writing past the end grows the vector and zero-fills any gap before the copy.
    if (offset + count > s_->size()) s_->resize(offset + count);
    if (count) std::memcpy(s_->data() + offset, buffer, count);
  }
  uint64_t Size() override { return s_->size(); }
  void Flush() override {}
  void SetSize(uint64_t size) override { s_->resize(size); }
  // Memory stores take no lock.
  bool TryLock() override { return true; }
  void Unlock() override {}

 private:
  std::vector<uint8_t>* s_;
};

struct MemoryRegistry {
  std::mutex mutex;
  std::map<std::string, std::vector<uint8_t>*> streams;
  // Counting starts at 1, so the first name handed out is ":1".
  uint64_t next = 1;
};
MemoryRegistry& Memory() {
  static MemoryRegistry r;
  return r;
}

// Only a to f are mapped, since stream names hold nothing but hexadecimal digits and the
// registered names use uppercase.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'f') c = char(c - 'a' + 'A');
  return s;
}

}  // namespace

std::unique_ptr<StoreMedium> OpenDiskMedium(const std::string& path, bool readOnly, bool exclusive) {
  os::File f = os::File::Open(path, readOnly ? os::FileAccess::Read : os::FileAccess::ReadWrite,
                              exclusive ? os::FileShare::Exclusive : os::FileShare::DenyNone,
                              os::FileCreate::OpenExisting);
  return std::make_unique<DiskMedium>(std::move(f));
}

bool IsMemoryStreamName(const std::string& name) {
  if (name.size() < 2 || name[0] != ':') return false;
  for (size_t i = 1; i < name.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

std::string RegisterMemoryStream(std::vector<uint8_t>* stream) {
  MemoryRegistry& r = Memory();
  std::lock_guard<std::mutex> guard(r.mutex);
  // %llX gives uppercase digits without leading zeros, so the 26th registration is named ":1A".
  std::string name = Format(":%llX", static_cast<unsigned long long>(r.next++));
  r.streams[name] = stream;
  return name;
}

void UnregisterMemoryStream(const std::string& name) {
  MemoryRegistry& r = Memory();
  std::lock_guard<std::mutex> guard(r.mutex);
  r.streams.erase(Upper(name));
}

std::unique_ptr<StoreMedium> OpenMemoryMedium(const std::string& name) {
  if (!IsMemoryStreamName(name)) return nullptr;
  MemoryRegistry& r = Memory();
  std::lock_guard<std::mutex> guard(r.mutex);
  // Leading zeros and letter case do not change the handle.
  std::string key = Upper(name);
  // Zeros after the colon are skipped, so ":00a" becomes ":A" and an all-zero name becomes ":0".
  size_t first = key.find_first_not_of('0', 1);
  key = ":" + (first == std::string::npos ? std::string("0") : key.substr(first));
  auto it = r.streams.find(key);
  if (it == r.streams.end()) return nullptr;
  // Each call makes a new medium over the same vector, so stores opened by one name share its
  // bytes.
  return std::make_unique<MemoryMedium>(it->second);
}

}  // namespace duz::cove
