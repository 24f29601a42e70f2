// Writes a new, empty store: file header with version "2.0", DBOptions with
// the password check text, the table directory and one TableHeader per table
// right after the fixed part. Records are then added through TCoveTableIO.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "configstore/store_layout.h"

namespace duz::cove {

struct StoreTableDescription {
  std::string name;
  std::vector<FieldItem> fields;    // name, type, size, DataProcessMode
  std::vector<IndexItem> indexes;   // name, options, key field numbers
};

struct StoreDescription {
  bool compress = false;
  uint8_t compressLevel = 0;
  std::string compressAlgo = "ZLIB";
  bool encrypt = false;
  uint8_t encryptMode = 0;
  std::string encryptAlgo = "Blowfish";
  bool crcVerify = false;
  std::string password;
  std::vector<StoreTableDescription> tables;
};

// The bytes of the new store (fixed part and table headers). Raises a
// database error for a description the format cannot hold.
std::vector<uint8_t> BuildStoreImage(const StoreDescription& description);
// Writes the image to a new file (replacing an existing one).
void CreateStoreFile(const std::string& path, const StoreDescription& description);

}  // namespace duz::cove
