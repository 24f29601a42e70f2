/*
 * Wraps the archive engine's TZipKiln behind IZipKiln. The constructor turns the ArchiverSettings
 * flags into TZipKiln properties and enum modes. The remaining methods set the file, password and
 * base folder, then open, extract and close by forwarding.
 */
#include "app/engine/zip_kiln_adapter.h"

#include "ziparchive/zip_kiln.h"

namespace duz::app {
namespace {

class ZipKilnAdapter : public IZipKiln {
 public:
  ZipKilnAdapter(const std::string& name, const ArchiverSettings& s) {
    zip_.Name = name;
    zip_.InMemory = s.InMemory;
    // Spanning and Zip64 map to the engine enums: true gives smSpanning and zmAuto, false gives
    // smNone and zmDisabled.
    zip_.SpanningMode = s.Spanning ? TZKSpanningMode::smSpanning : TZKSpanningMode::smNone;
    zip_.Zip64Mode = s.Zip64 ? TZKZip64Mode::zmAuto : TZKZip64Mode::zmDisabled;
    zip_.ExtractCorruptedFiles = s.ExtractCorruptedFiles;
    zip_.Options.FlushBuffers = s.FlushBuffers;
    zip_.Options.OEMFileNames = s.OEMFileNames;
  }

  void SetFileName(const std::string& path) override { zip_.FileName = path; }
  void SetPassword(const std::string& password) override { zip_.Password = password; }
  void SetBaseDir(const std::string& folder) override { zip_.BaseDir = folder; }
  void Open() override { zip_.Open(); }
  void ExtractByMask(const std::string& mask, uint32_t attributeFilter, const std::string& exclusionMask) override {
    zip_.ExtractByMask(mask, attributeFilter, exclusionMask);
  }
  void Close() override { zip_.Close(); }
  std::vector<std::string> Warnings() const override { return zip_.Warnings(); }
  std::vector<std::string> EntryNames() const override {
    std::vector<std::string> names;
    // Copies each entry's Name in index order 0 to Count() - 1, so an archive with no entries
    // gives an empty list.
    for (size_t i = 0; i < zip_.Count(); ++i) names.push_back(zip_.Item(i).Name);
    return names;
  }

 private:
  TZipKiln zip_;
};

}  // namespace

std::unique_ptr<IZipKiln> MakeZipKilnAdapter(const std::string& name, const ArchiverSettings& settings) {
  return std::make_unique<ZipKilnAdapter>(name, settings);
}

}  // namespace duz::app
