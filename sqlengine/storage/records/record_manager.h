// Records of one table in fixed-size slots of record pages, listed in the
// table's record-page index. Works on any page manager (disk, temporary,
// memory) inside a session, so changes commit or roll back with it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sqlengine/storage/record_id.h"
#include "sqlengine/storage/records/record_layout.h"
#include "sqlengine/storage/records/record_page_index.h"
#include "sqlengine/storage/records/table_counters.h"

namespace duz {

class TORQPageManager;
class TORQPage;

enum TORQNavigationMode : int { nmCurrent = 0, nmNext = 1, nmPrior = 2 };
enum TORQNavigationResult : int { nrOk = 0, nrBof = 1, nrEof = 2, nrNoRecord = 3 };

struct TORQNavigationRequest {
  int Mode = nmCurrent;
  bool GoFirst = false;
  bool GoLast = false;
  TORQRecordId Current;            // updated to the delivered record
  uint8_t* Record = nullptr;       // memory record to fill, optional
};

class TORQBaseRecordManager {
 public:
  virtual ~TORQBaseRecordManager() = default;
  virtual void EmptyTable(int32_t sessionId) = 0;
  virtual bool InsertRecord(int32_t sessionId, const uint8_t* memoryRecord, TORQRecordId& id) = 0;
  virtual bool UpdateRecord(int32_t sessionId, const uint8_t* memoryRecord, const TORQRecordId& id) = 0;
  virtual bool DeleteRecord(int32_t sessionId, const TORQRecordId& id) = 0;
  virtual int GetRecord(int32_t sessionId, TORQNavigationRequest& request) = 0;
  static int CompareRecordIds(const TORQRecordId& a, const TORQRecordId& b) { return a < b ? -1 : (b < a ? 1 : 0); }
  virtual int64_t GetApproximateRecNo(int32_t sessionId, const TORQRecordId& id) = 0;
};

class TORQDiskRecordManager : public TORQBaseRecordManager {
 public:
  // "Cannot create table. Record is too large..." (20174) when a stored
  // record does not fit the page's data area.
  TORQDiskRecordManager(TORQPageManager& pages, int32_t tableId, const TORQRecordLayout& layout,
                        TORQRecordPageIndex& index, TORQTableCounters& counters);

  // Pages are checked to carry type 10, a live change counter and the table
  // id; off for files of old formats and in repair mode.
  void SetCheckOwnership(bool value) { checkOwnership_ = value; }
  // While on, the pages reads found listed in the index are remembered for
  // the reads after them as long as the table's counters are the same
  // committed image (SetCountersStamp): every committed change of the list
  // writes the counters anew. Nothing is remembered while the session
  // reads changes of its own, and a change made here (or undone:
  // ForgetListedPages) empties the memory. For the statements that read a
  // table in one state, again and again.
  void RememberListedPages(bool on);
  void ForgetListedPages();
  // The stamp of the counters' committed image the session now reads (none
  // while it reads a copy of its own), set whenever the counters are read.
  void SetCountersStamp(std::optional<int32_t> stamp) { countersStamp_ = stamp; }
  // Whether a page is marked used in the allocation map (used by repair).
  std::function<bool(int32_t pageNo)> IsPageUsed;

  int32_t RecordsPerPage() const { return r_; }
  const TORQRecordLayout& Layout() const { return layout_; }
  TORQTableCounters& Counters() { return counters_; }
  TORQRecordPageIndex& PageIndex() { return index_; }
  // The message of the last failed InsertRecord.
  const std::string& LastError() const { return lastError_; }

  void EmptyTable(int32_t sessionId) override;
  bool InsertRecord(int32_t sessionId, const uint8_t* memoryRecord, TORQRecordId& id) override;
  bool UpdateRecord(int32_t sessionId, const uint8_t* memoryRecord, const TORQRecordId& id) override;
  bool DeleteRecord(int32_t sessionId, const TORQRecordId& id) override;
  int GetRecord(int32_t sessionId, TORQNavigationRequest& request) override;
  int64_t GetApproximateRecNo(int32_t sessionId, const TORQRecordId& id) override;

  // 1-based, in page and slot order. "Cannot set RecNo greater than
  // RecordCount" (20113) beyond the last record.
  TORQRecordId GetRecordByRecNo(int32_t sessionId, int64_t recNo);
  int64_t GetRecNo(int32_t sessionId, const TORQRecordId& id);
  // Reads the record at id into a memory record; false when the slot is empty.
  bool ReadRecord(int32_t sessionId, const TORQRecordId& id, uint8_t* memoryRecord);

  // Rebuilds the index from the pages of the file that carry the table id;
  // the record count becomes the sum.
  // listed: pages a (possibly damaged) stored index names; they are taken
  // when readable, used and of the record page type even if they carry
  // another table id.
  void RepairRecordPageIndex(int32_t sessionId, const std::string& tableName,
                             const std::vector<int32_t>& listed = {});
  // "Invalid table RecordPageIndex or MostUpdated..." (20292) when the
  // index's sum differs from the record count.
  void CheckRecordCount(int32_t sessionId);

 private:
  // A record page of the table, or nullptr when it fails the ownership check.
  TORQPage* ReadOwnedPage(int32_t sessionId, int32_t pageNo);
  bool Owned(TORQPage& page) const;
  // The page is listed in the index with records on it.
  bool Listed(int32_t sessionId, int32_t pageNo);
  int Deliver(TORQPage* page, int32_t slot, TORQNavigationRequest& request);

  TORQPageManager& pages_;
  int32_t tableId_;
  const TORQRecordLayout& layout_;
  TORQRecordPageIndex& index_;
  TORQTableCounters& counters_;
  int32_t d_;
  int32_t s_;
  int32_t r_;
  bool checkOwnership_ = true;
  // Pages found listed (slot pageNo % size), under the session and counters
  // they were found with.
  static constexpr size_t kListedSlots = 256;
  bool remember_ = false;
  std::vector<int32_t> listed_;
  int32_t listedSession_ = -1;
  std::optional<int32_t> countersStamp_;
  int32_t listedStamp_ = 0;
  int32_t listedChange_ = 0;
  int64_t listedCount_ = 0;
  std::string lastError_;
};

}  // namespace duz
