/*
 * Builds a new, empty store image from a StoreDescription and writes it to disk. Validate checks
 * each limit of the layout before any byte is built, so an invalid description raises a database
 * error and writes nothing. BuildStoreImage lays out the magic, the version, DBOptions, the table
 * directory and one TableHeader per table after the fixed part. CreateStoreFile writes that image
 * through a temporary file.
 */
#include "configstore/store_writer.h"

#include <cerrno>
#include <cstring>

#include "configstore/bytes.h"
#include "configstore/cove_error.h"
#include "configstore/data_process_algo.h"
#include "configstore/password_check.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/text.h"

namespace duz::cove {

namespace {
void Check(bool ok, const std::string& message) {
  if (!ok) DatabaseError(message);
}

void Validate(const StoreDescription& description) {
  // The directory holds a count, a zero word and 256 positions: 4 + 4 + 256 * 4 = 1032 bytes, the
  // directory size.
  Check(description.tables.size() <= size_t(kMaxTables), "Too many tables");
  if (description.compress)
    Check(CreateCompressAlgo(description.compressAlgo) != nullptr,
          Format("Compression algorithm module '%s' not found", description.compressAlgo.c_str()));
  if (description.encrypt) {
    Check(CreateEncryptAlgo(description.encryptAlgo) != nullptr,
          Format("Encryption algorithm module '%s' not found", description.encryptAlgo.c_str()));
    Check(description.encryptMode <= 4, Format("Encryption mode %d is not supported", description.encryptMode));
  }
  for (size_t t = 0; t < description.tables.size(); ++t) {
    const StoreTableDescription& tab = description.tables[t];
    // A name needs room for its NUL in 33 bytes, so it must have 1 to 32 characters.
    Check(!tab.name.empty() && tab.name.size() < size_t(kNameSize), Format("Invalid table name '%s'", tab.name.c_str()));
    for (size_t u = 0; u < t; ++u)
      Check(!SameText(description.tables[u].name, tab.name), Format("Duplicate table name '%s'", tab.name.c_str()));
    Check(tab.fields.size() <= size_t(kMaxFields), Format("Too many fields in table '%s'", tab.name.c_str()));
    Check(tab.indexes.size() <= size_t(kMaxIndexes), Format("Too many indexes in table '%s'", tab.name.c_str()));
    int autoIncs = 0;
    for (size_t f = 0; f < tab.fields.size(); ++f) {
      const FieldItem& fi = tab.fields[f];
      Check(!fi.name.empty() && fi.name.size() < size_t(kNameSize), Format("Invalid field name '%s'", fi.name.c_str()));
      for (size_t g = 0; g < f; ++g)
        Check(!SameText(tab.fields[g].name, fi.name), Format("Duplicate field name '%s'", fi.name.c_str()));
      Check(IsKnownType(fi.type), Format("Invalid field type %d of field '%s'", fi.type, fi.name.c_str()));
      if (IsStringType(fi.type))
        Check(fi.size >= 1 && fi.size <= 8192, Format("Invalid size of field '%s'", fi.name.c_str()));
      if (fi.type == cftAutoInc) ++autoIncs;
    }
    Check(autoIncs <= 1, Format("Table '%s' has more than one auto-increment field", tab.name.c_str()));
    for (const IndexItem& x : tab.indexes) {
      Check(!x.name.empty() && x.name.size() < size_t(kNameSize), Format("Invalid index name '%s'", x.name.c_str()));
      Check(!x.fields.empty() && x.fields.size() <= size_t(kMaxKeyFields),
            Format("Invalid key of index '%s'", x.name.c_str()));
      for (int32_t f : x.fields)
        Check(f >= 0 && f < int32_t(tab.fields.size()) && !IsBlobType(tab.fields[size_t(f)].type),
              Format("Invalid key of index '%s'", x.name.c_str()));
    }
  }
}
}  // namespace

std::vector<uint8_t> BuildStoreImage(const StoreDescription& description) {
  Validate(description);
  // The image has the fixed part plus one header per table: two tables give 3821 + 2 * 4821 =
  // 13463 zeroed bytes to fill.
  std::vector<uint8_t> image(size_t(kFixedPartSize) + description.tables.size() * kTableHeaderSize, 0);
  std::memcpy(image.data(), "CoveDB", 7);  // with its NUL
  PutText(image.data() + kVersionOffset, kVersionSize, kFormatVersion);

  DBOptions o;
  o.compress = description.compress;
  o.compressLevel = description.compressLevel;
  // Algorithm names, the mode and the password check are stored only when their flag is set;
  // otherwise those bytes stay zero.
  o.compressAlgo = description.compress ? description.compressAlgo : "";
  o.encrypt = description.encrypt;
  o.encryptMode = description.encrypt ? description.encryptMode : 0;
  o.encryptAlgo = description.encrypt ? description.encryptAlgo : "";
  o.crcVerify = description.crcVerify;
  o.passwordCheck = description.encrypt ? PasswordCheckText(description.password) : "";
  o.Encode(image.data() + kDBOptionsOffset);

  uint8_t* dir = image.data() + kTableDirOffset;
  // The table count goes at the start of the directory, the positions from offset 8, and bytes 4
  // to 7 stay zero.
  PutI32(dir, int32_t(description.tables.size()));
  for (size_t t = 0; t < description.tables.size(); ++t) {
    // Headers follow the fixed part back to back, so table 1 starts at 3821 + 4821 = 8642.
    const int32_t pos = kFixedPartSize + int32_t(t) * kTableHeaderSize;
    PutI32(dir + 8 + 4 * t, pos);
    TableHeader h;
    h.name = description.tables[t].name;
    h.fields = description.tables[t].fields;
    h.indexes = description.tables[t].indexes;
    // Any chain position or head given in the description is discarded; firstBlock and recordTotal
    // also stay at their default of 0.
    for (IndexItem& x : h.indexes) {
      x.chainPos = 0;
      x.head = 0;  // record 0 will head the chain
    }
    h.Encode(image.data() + pos);
  }
  return image;
}

// The image is written under a temporary name and takes the store's name
// only when it is whole on disk: a store it replaces stays as it was when
// the disk fills up, and no half-written store is left.
void CreateStoreFile(const std::string& path, const StoreDescription& description) {
  std::vector<uint8_t> image = BuildStoreImage(description);
  const std::string target = os::ResolvePath(path);
  // The temporary sits beside the resolved target, so the replace stays within one directory.
  const std::string temporary = target + ".new";
  int error = 0;
  try {
    os::File f =
        os::File::Open(temporary, os::FileAccess::ReadWrite, os::FileShare::Exclusive, os::FileCreate::CreateAlways);
    f.WriteAt(0, image.data(), image.size());
    f.Flush();
    f.Close();
    // errno is cleared so that a value left from an earlier call is not mistaken for ReplaceFile's
    // own error.
    errno = 0;
    // A refusal without a system error: the store is open or read-only.
    if (!os::ReplaceFile(temporary, target)) error = errno ? errno : EBUSY;
  } catch (const EOSError& e) {
    // A system error from opening, writing or flushing takes the same cleanup and message path as
    // a refused replace.
    error = e.Code();
  }
  if (error != 0) {
    // On every failure, including a failed open, the temporary is deleted before the error is
    // raised.
    os::DeleteFile(temporary);
    DatabaseError(Format("Cannot create file %s. %s", path.c_str(), std::strerror(error)));
  }
}

}  // namespace duz::cove
