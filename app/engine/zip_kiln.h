// The archive component as the update uses it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace duz::app {

class IZipKiln {
 public:
  virtual ~IZipKiln() = default;

  virtual void SetFileName(const std::string& path) = 0;
  virtual void SetPassword(const std::string& password) = 0;
  virtual void SetBaseDir(const std::string& folder) = 0;  // with a trailing '\'

  virtual void Open() = 0;  // loads the entry list
  // Writes every selected entry below BaseDir, replacing existing files;
  // failures of single entries are handled inside and never reach the caller.
  virtual void ExtractByMask(const std::string& mask, uint32_t attributeFilter,
                             const std::string& exclusionMask) = 0;
  virtual void Close() = 0;
  // What the reader got over in the open archive (a damaged end record, a
  // count that disagrees with the directory...), one line each; empty for a
  // sound archive. Valid until Close.
  virtual std::vector<std::string> Warnings() const = 0;
  // Names of the open archive's entries in directory order (Windows-1252,
  // "/" between folders, directories ending with "/").
  virtual std::vector<std::string> EntryNames() const = 0;
};

}  // namespace duz::app
