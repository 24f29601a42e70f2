// The ZIP archive component: reads a single-volume archive's directory
// (or rebuilds it from the local headers) and extracts stored and deflated
// entries, with traditional PKWARE decryption.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ziparchive/zk_base_archiver.h"

namespace duz {

// Input bytes to read in one step: at most 1 MiB and what remains, halved
// while the output it may inflate to (ratio × chunk) would take a twentieth
// of the available memory or more, down to no less than 256 bytes. An
// unknown amount of memory (0) does not reduce the chunk.
size_t ZKChunkSize(uint64_t remaining, double expansionRatio, uint64_t availableMemory);

class TZipKiln : public TZKBaseArchiver {
 public:
  TZipKiln() = default;
  ~TZipKiln() override;

  // Offset added to the declared local header offsets (data in front of the
  // archive, such as a self-extractor stub).
  uint64_t StubDisplacement() const { return displacement_; }
  bool Recovered() const { return recovered_; }

 protected:
  void LoadDirectory() override;
  void WriteEntryData(size_t index, const std::string& displayName, os::File& out) override;
  void WriteEmptyArchive() override;

 private:
  // A buffer that keeps its memory between entries and grows when needed.
  class ByteBuffer {
   public:
    uint8_t* Get(size_t count);
    uint8_t* Data() const { return bytes_.get(); }

   private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t capacity_ = 0;
  };

  // The archive's bytes [pos, pos + count): from the window of the archive
  // kept in memory when count fits it, else read into spare. Valid until the
  // next call.
  const uint8_t* ArchiveBytes(uint64_t pos, size_t count, ByteBuffer& spare);

  // Reads the directory that the end record at endPos describes into
  // items_; false when there is none there. exact: the record that ends the
  // file, whose directory is read even when bytes that are no entry header
  // follow the counted entries.
  bool ReadCentralDirectory(uint64_t endPos, const uint8_t* endRecord, bool exact);
  void FindStubDisplacement();
  void Recover();
  bool CheckPassword(const TZKDirItem& item, const std::string& displayName, const uint8_t* header);

  uint64_t AvailableMemory();

  uint64_t fileSize_ = 0;
  uint64_t memory_ = 0;
  std::optional<std::chrono::steady_clock::time_point> memoryReadAt_;
  uint64_t dataLimit_ = 0;  // entry data never runs past this (the directory's start)
  uint64_t displacement_ = 0;
  bool recovered_ = false;
  ByteBuffer window_;
  uint64_t windowPos_ = 0;
  size_t windowLength_ = 0;  // 0: nothing read since the archive was opened
  ByteBuffer input_;
  ByteBuffer output_;
};

}  // namespace duz
