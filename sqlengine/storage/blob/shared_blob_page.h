// The data area of a shared BLOB page: u16 number of BLOBs, then each BLOB
// as a 22-byte header followed by its stored bytes, packed one after another.
#pragma once

#include <cstdint>
#include <string>

#include "sqlengine/storage/blob/blob_header.h"

namespace duz {

class TORQSharedBlobPage {
 public:
  TORQSharedBlobPage(uint8_t* data, size_t dataSize) : data_(data), size_(dataSize) {}

  uint16_t Count() const;
  // 2 plus every BLOB with its header.
  size_t Used() const;
  // Data offset of the header of the BLOB with this id, or -1.
  long Find(uint16_t id) const;
  // The first id no BLOB carries, counting up from the BLOB count and
  // wrapping from 65534 to 0 ("Invalid blob field ID" when none is left).
  uint16_t NextFreeId() const;
  // Appends header and bytes ("Cannot add blob. Page is full" when they do
  // not fit; indexUsed is the page's value in the page index, for the message).
  void Append(const TORQBlobHeader& header, const std::string& stored, size_t indexUsed);
  // Header and stored bytes ("Cannot find blob field" when absent).
  TORQBlobHeader Read(uint16_t id, std::string* stored) const;
  // Removes the BLOB and shifts the later ones down.
  void Remove(uint16_t id);
  void Clear();

 private:
  uint8_t* data_;
  size_t size_;
};

}  // namespace duz
