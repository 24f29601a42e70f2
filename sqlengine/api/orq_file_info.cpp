/*
 * Opens a database file read-only in shared mode and copies its main header's fields into a
 * TORQDatabaseFileInfo, together with a few values the open database reports: repair state,
 * cipher, connection limit, next object id and table names. It then closes the file again.
 */
#include "sqlengine/api/orq_file_info.h"

#include "platform/byte_order.h"
#include "sqlengine/storage/disk_database_data.h"
#include "sqlengine/storage/page_cipher.h"

namespace duz {

TORQDatabaseFileInfo ReadDatabaseFileInfo(const std::string& fileName, const std::string& password, int cipherId) {
  TORQDiskDatabaseData db;
  // Read-only and multi-user: nothing is written and no slot is taken.
  db.OpenDatabase(fileName, TORQPassword{password, uint8_t(cipherId)}, true, false, true);
  TORQDiskPageManager& pm = db.Pages();
  const TORQMainHeader& h = pm.Header();
  uint8_t idBytes[4];
  // The next object id is read straight from the file as four raw bytes and decoded with
  // le::GetI32 below, rather than taken from the header struct.
  pm.ReadDirect(kNextObjectIdByte, idBytes, 4, 30400);
  TORQDatabaseFileInfo info;
  info.BaseOffset = pm.BaseOffset();
  info.Signature = h.Signature;
  info.FormatVersion = h.FormatVersion;
  info.PageSize = h.PageSize;
  info.PagesPerExtent = h.PagesPerExtent;
  info.TotalPageCount = h.TotalPageCount;
  info.HighestPageInUse = h.HighestPageInUse;
  info.CommitCounter = h.CommitCounter;
  info.State = h.State;
  info.NeedsRepair = db.NeedsRepair();
  info.Encrypted = h.IsEncrypted();
  // Cipher id and name are filled only for an encrypted file; otherwise CipherId stays 0 and
  // CipherName empty.
  if (info.Encrypted) {
    info.CipherId = pm.SessionCipherId();
    info.CipherName = CipherName(uint8_t(info.CipherId));
  }
  info.MaxConnections = db.MaxConnections();
  info.NextObjectId = le::GetI32(idBytes);
  info.Tables = db.TableNames();
  // Every value is copied out before closing, because the header and page manager belong to db.
  db.CloseDatabase();
  return info;
}

}  // namespace duz
