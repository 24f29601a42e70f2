// A fresh folder below the system temporary folder, removed with its content.
#pragma once

#include <filesystem>
#include <string>

namespace duz::test {

class TempDir {
 public:
  TempDir();
  // Below base instead (a memory file system for tests that make many files).
  explicit TempDir(const std::filesystem::path& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace duz::test
