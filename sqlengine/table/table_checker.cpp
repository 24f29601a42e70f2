/*
 * Checks one table's stored structures against its metadata and reports each inconsistency as a
 * text to the database checker rather than stopping at the first. Check parses the metadata and
 * counters, then reads the record pages into records_, reads the shared BLOB pages into blobPages_
 * and smallBlobs_, follows each record's BLOB references, and finally compares each non-temporary
 * index with records_. That order is needed because later steps work only from what earlier ones
 * collected. Pages reached are claimed with the database checker under an owner name, and a
 * refused claim skips that page. Step turns any exception into a problem so one broken structure
 * does not hide the others.
 */
#include "sqlengine/table/table_checker.h"

#include <algorithm>
#include <set>

#include "platform/byte_order.h"
#include "platform/error.h"
#include "sqlengine/storage/blob/blob_header.h"
#include "sqlengine/table/index_record_hooks.h"
#include "sqlengine/table/table_checker_blob.h"
#include "sqlengine/storage/blob/large_blob.h"
#include "sqlengine/storage/blob/shared_blob_page.h"
#include "sqlengine/storage/btree/btree_page_index.h"
#include "sqlengine/storage/btree/btree_record_index.h"
#include "sqlengine/storage/disk_database_data.h"
#include "sqlengine/storage/page_hold.h"
#include "sqlengine/storage/page_types.h"
#include "sqlengine/storage/records/record_page.h"

namespace duz {

namespace {

// Every page read in the check runs in the system session.
constexpr int32_t kSession = kSystemSessionId;
// A page whose header change counter is above this value is reported as freed.
constexpr int32_t kLastLiveChangeCounter = 0x7FFFFFFD;

// Types above ptTableIndex are not looked up by name and are printed as a number.
std::string TypeName(uint16_t type) {
  return type <= ptTableIndex ? PageTypeName(type) : Format("unknown page type %d", type);
}

// Formats a record id as "(page,slot)", e.g. "(12,3)".
std::string Rid(const TORQRecordId& rid) { return Format("(%d,%u)", rid.PageNo, static_cast<unsigned>(rid.Slot)); }

// Walks every entry of a page-index B-tree whose structure checked sound,
// stopping after `limit` entries whatever the leaf links say.
void ForEachBounded(TORQBTreePageIndex& index, int64_t limit, std::map<int32_t, uint16_t>& out) {
  int64_t n = 0;
  // A local type thrown only to leave ForEach early; other exceptions still reach the caller's
  // Step.
  struct Stop {};
  try {
    index.ForEach(kSession, [&](int32_t pageNo, uint16_t count) {
      // limit is the entry count the structure check found, so a leaf chain that loops back cannot
      // run forever.
      if (++n > limit) throw Stop{};
      out[pageNo] = count;
    });
  } catch (const Stop&) {
  }
}

}  // namespace

// who_ prefixes every problem, e.g. "table 'T' record page 5: text".
TORQTableChecker::TORQTableChecker(TORQDatabaseChecker& checker, const TORQTableListEntry& entry)
    : checker_(checker), pages_(checker.Database().Pages()), entry_(entry), who_("table '" + entry.Name + "'") {}

std::vector<std::string> TORQTableChecker::CheckDatabase(TORQDiskDatabaseData& db) {
  // Runs one fresh table checker per table entry through the database checker's callback and
  // returns all problems it collected.
  return TORQDatabaseChecker(db, [](TORQDatabaseChecker& checker, const TORQTableListEntry& entry,
                                    const std::string& metadata, const std::string& mostUpdated) {
           TORQTableChecker(checker, entry).Check(metadata, mostUpdated);
         }).Check();
}

void TORQTableChecker::Problem(const std::string& structure, const std::string& text) {
  checker_.Problem(who_ + " " + structure + ": " + text);
}

// Returns whether fn finished, so callers can skip checks that depend on what fn should have
// built.
template <typename Fn>
bool TORQTableChecker::Step(const std::string& structure, Fn&& fn) {
  try {
    fn();
    return true;
  } catch (const std::exception& e) {
    Problem(structure, e.what());
    return false;
  }
}

void TORQTableChecker::Check(const std::string& metadata, const std::string& mostUpdated) {
  // Without parsed metadata and a layout nothing else can be read, so a failure ends the table's
  // check.
  if (!Step("metadata", [&] {
        meta_ = TORQTableMetadata::Parse(metadata);
        layout_ = meta_.Fields.Layout();
      }))
    return;
  // A counters failure is only reported; countersRead_ then gates every later comparison with the
  // counters.
  countersRead_ = Step("most-updated data", [&] { counters_ = TORQTableCounters::Parse(mostUpdated); });
  // One autoincrement value per field is expected.
  if (countersRead_ && counters_.LastAutoinc.size() != static_cast<size_t>(meta_.Fields.Count()))
    Problem("most-updated data", Format("holds %zu autoincrement values for %d fields", counters_.LastAutoinc.size(),
                                        meta_.Fields.Count()));
  // A result of zero or less means no record fits in a page's data, so no page view would make
  // sense and the check stops.
  recordsPerPage_ = RecordsPerPage(static_cast<int32_t>(pages_.DataSize()), layout_.StoredSize());
  if (recordsPerPage_ <= 0) {
    Problem("metadata", Format("a record of %d bytes does not fit a page", layout_.StoredSize()));
    return;
  }
  RecordPages();
  BlobPages();
  Blobs();
  Indexes();
}

// ---- record pages ----

void TORQTableChecker::RecordPages() {
  const std::string structure = "record-page index";
  std::map<int32_t, uint16_t> listed;
  // With a root page the record-page index is a tree on disk; its pages are claimed even when its
  // check finds problems.
  if (meta_.RecordPageIndexRoot >= 0) {
    TORQBTreeRecordPageIndex index(pages_, meta_.RecordPageIndexRoot);
    TORQBTreeCheckResult r;
    if (!Step(structure, [&] { r = index.Check(kSession); })) return;
    for (const std::string& p : r.Problems) Problem(structure, p);
    for (int32_t p : r.PageNos) checker_.Claim(p, who_ + " " + structure);
    if (!r.Ok()) return;  // its pages cannot be listed reliably
    // Only as many entries as the structure check counted are listed.
    if (!Step(structure, [&] { ForEachBounded(index, r.Entries, listed); })) return;
  } else {
    // Kept in memory: the table's pages are those that carry its id.
    for (int32_t p = 0; p < checker_.PageLimit(); ++p) {
      if (pages_.FreeSpace().Map().IsMapPage(p)) continue;
      try {
        if (!pages_.FreeSpace().IsPageUsed(p)) continue;
        // Asked for with kAnyPageType; the type and table id are then tested from the header.
        TORQPageHold page(pages_, pages_.GetPage(kSession, p, true, kAnyPageType));
        auto h = page->Header();
        if (h.PageType() != kRecordPageType || h.TableId() != entry_.TableId) continue;
        const int32_t used = TORQRecordPageView(page->Data(), static_cast<int32_t>(pages_.DataSize()),
                                                layout_.StoredSize(), recordsPerPage_)
                                 .UsedCount();
        // An emptied page is freed; one left over is reached by nothing.
        if (used > 0) listed[p] = static_cast<uint16_t>(used);
      } catch (const std::exception&) {
        // the database walk reports unreadable pages
      }
    }
  }
  // The per-page counts must add up to the stored record count: pages listing 3 and 5 records need
  // a count of 8.
  int64_t sum = 0;
  // std::map walks the pages in page-number order.
  for (const auto& [pageNo, count] : listed) {
    sum += count;
    RecordPage(pageNo, count);
  }
  if (countersRead_ && sum != counters_.RecordCount)
    Problem("most-updated data", Format("record count is %lld, the record-page index counts %lld",
                                        static_cast<long long>(counters_.RecordCount), static_cast<long long>(sum)));
}

void TORQTableChecker::RecordPage(int32_t pageNo, uint16_t listed) {
  const std::string structure = Format("record page %d", pageNo);
  // A page whose claim is refused is not read again here.
  if (!checker_.Claim(pageNo, who_ + " record pages")) return;
  Step(structure, [&] {
    TORQPageHold page(pages_, pages_.GetPage(kSession, pageNo, true, kAnyPageType));
    auto h = page->Header();
    if (h.PageType() != kRecordPageType) {
      Problem(structure, "page type is " + TypeName(h.PageType()));
      return;
    }
    // Only reported: the page is still checked further.
    if (h.ChangeCounter() > kLastLiveChangeCounter) Problem(structure, "the page is marked freed");
    // Slots of another table's page would be decoded with the wrong layout, so the check stops
    // here.
    if (h.TableId() != entry_.TableId) {
      Problem(structure, Format("the page carries table id %d instead of %d", h.TableId(), entry_.TableId));
      return;
    }
    const int32_t s = layout_.StoredSize();
    TORQRecordPageView view(page->Data(), static_cast<int32_t>(pages_.DataSize()), s, recordsPerPage_);
    const int32_t used = view.UsedCount();
    if (used != listed)
      Problem(structure, Format("the slot bitmap marks %d records, the record-page index counts %d", used, listed));
    if (used == 0) Problem(structure, "the page holds no record but is still listed");
    // Bits past the last slot in the bitmap's last byte.
    const int32_t r = recordsPerPage_;
    // Slot k is bit k%8 of byte k/8: with 13 slots, byte 1 holds slots 8..12 in its low 5 bits,
    // and shifting right by 5 leaves only the bits for slots 13..15, which must be zero. With a
    // multiple of 8 there are no spare bits.
    if (r % 8 != 0 && (page->Data()[r / 8] >> (r % 8)) != 0)
      Problem(structure, Format("the slot bitmap marks slots beyond the page's %d", r));
    // slot < r keeps the walk inside the page even if the bitmap marks more.
    for (int32_t slot = view.FirstUsed(); slot >= 0 && slot < r; slot = view.NextUsed(slot)) {
      // Records are kept zero-filled in memory format, keyed by (page, slot); Blobs and Indexes
      // read only from this map.
      std::vector<uint8_t> record(static_cast<size_t>(layout_.MemorySize()), 0);
      layout_.StoredToMemory(view.Slot(slot), record.data());
      records_[TORQRecordId{pageNo, static_cast<uint16_t>(slot)}] = std::move(record);
    }
  });
}

// ---- BLOBs ----

void TORQTableChecker::BlobPages() {
  // Without this index no page is listed, so every shared BLOB reference found later is reported
  // as naming an unlisted page.
  if (meta_.BlobPageIndexRoot < 0) return;
  const std::string structure = "BLOB page index";
  TORQBTreePageIndex index(pages_, meta_.BlobPageIndexRoot);
  TORQBTreeCheckResult r;
  if (!Step(structure, [&] { r = index.Check(kSession); })) return;
  for (const std::string& p : r.Problems) Problem(structure, p);
  for (int32_t p : r.PageNos) checker_.Claim(p, who_ + " " + structure);
  // blobPages_ maps each listed page to the bytes it should have in use.
  if (!r.Ok() || !Step(structure, [&] { ForEachBounded(index, r.Entries, blobPages_); })) return;
  const size_t d = pages_.DataSize();
  for (const auto& [pageNo, listedUsed] : blobPages_) {
    const std::string page = Format("shared BLOB page %d", pageNo);
    if (!checker_.Claim(pageNo, who_ + " shared BLOB pages")) continue;
    // The structured bindings are copied into init-captures because a lambda cannot capture them
    // directly before C++20.
    Step(page, [&, pageNo = pageNo, listedUsed = listedUsed] {
      TORQPageHold held(pages_, pages_.GetPage(kSession, pageNo, true, kAnyPageType));
      if (held->Header().PageType() != ptTableBlob) {
        Problem(page, "page type is " + TypeName(held->Header().PageType()));
        return;
      }
      TORQSharedBlobPage shared(held->Data(), d);
      const size_t used = shared.Used();
      if (used != listedUsed)
        Problem(page, Format("uses %zu bytes, the BLOB page index says %u", used, static_cast<unsigned>(listedUsed)));
      if (shared.Count() == 0) Problem(page, "holds no BLOB but is still listed");
      // The first header follows two leading bytes; each next one follows the previous header and
      // its stored bytes, e.g. at 2 + kBlobHeaderSize + 100 after a BLOB of 100 stored bytes.
      size_t at = 2;
      for (uint16_t i = 0; i < shared.Count(); ++i) {
        const TORQBlobHeader h = TORQBlobHeader::Load(held->Data() + at);
        // Keyed by (page, id) with no references yet; SmallBlob counts them. On a duplicate id the
        // first entry is kept.
        auto [it, fresh] = smallBlobs_.emplace(std::make_pair(pageNo, static_cast<uint16_t>(h.Id)),
                                               StoredBlob{h.StoredSize, 0});
        if (!fresh) Problem(page, Format("BLOB id %u occurs twice", static_cast<unsigned>(static_cast<uint16_t>(h.Id))));
        at += kBlobHeaderSize + static_cast<size_t>(h.StoredSize);
      }
    });
  }
}

void TORQTableChecker::Blobs() {
  bool any = false;
  // Tables without a BLOB field skip the reference walk.
  for (int f = 0; f < layout_.FieldCount(); ++f) any = any || IsBlobType(layout_.BaseType(f));
  if (!any) return;
  // Each record's every BLOB field goes through Blob, which counts the shared BLOBs it reaches in
  // smallBlobs_.
  for (const auto& [rid, record] : records_)
    for (int f = 0; f < layout_.FieldCount(); ++f)
      // The reference owns its data whatever the null bit says: deleting
      // the record frees what it names.
      if (IsBlobType(layout_.BaseType(f))) Blob(rid, f);
  // After the walk every shared BLOB must be counted exactly once; zero and two or more are both
  // reported.
  for (const auto& [where, blob] : smallBlobs_) {
    const std::string page = Format("shared BLOB page %d", where.first);
    if (blob.References == 0)
      Problem(page, Format("BLOB %u is referenced by no record", static_cast<unsigned>(where.second)));
    else if (blob.References > 1)
      Problem(page, Format("BLOB %u is referenced by %d records", static_cast<unsigned>(where.second), blob.References));
  }
}

void TORQTableChecker::Blob(const TORQRecordId& rid, int field) {
  const std::string structure = "record " + Rid(rid) + " BLOB field '" + meta_.Fields[field].Name + "'";
  // The reference is read from the memory record at the field's memory offset.
  const uint8_t* bytes = records_.at(rid).data() + layout_.MemoryOffset(field);
  const TORQBlobReference ref = TORQBlobReference::Load(bytes);
  if (ref.Empty()) return;
  const uint16_t slot = static_cast<uint16_t>(ref.Slot);
  // kLargeBlobSlot means a large BLOB; kAmbiguousBlobSlot is taken as small only when the shared
  // BLOB pages hold a BLOB with that id on that page.
  bool large = ref.Slot == kLargeBlobSlot;
  if (slot == kAmbiguousBlobSlot) large = !smallBlobs_.count({ref.PageNo, slot});
  if (large)
    LargeBlob(structure, ref.PageNo, field);
  else
    SmallBlob(structure, ref.PageNo, slot, field);
}

void TORQTableChecker::SmallBlob(const std::string& structure, int32_t pageNo, uint16_t id, int field) {
  // A small BLOB must sit on a page the BLOB page index lists.
  if (!blobPages_.count(pageNo)) {
    Problem(structure, Format("refers to page %d, which the BLOB page index does not list", pageNo));
    return;
  }
  auto it = smallBlobs_.find({pageNo, id});
  if (it == smallBlobs_.end()) {
    Problem(structure, Format("refers to BLOB %u of shared BLOB page %d, which holds none", static_cast<unsigned>(id),
                              pageNo));
    return;
  }
  // Counted before the data is read, so a reference still counts if reading fails.
  it->second.References++;
  Step(structure, [&] {
    TORQPageHold held(pages_, pages_.GetPage(kSession, pageNo, true, ptTableBlob));
    std::string stored;
    const TORQBlobHeader h = TORQSharedBlobPage(held->Data(), pages_.DataSize()).Read(id, &stored);
    BlobLength(structure, field, h.BlockCount, h.UncompressedSize, stored);
  });
}

// A large BLOB: the first page's header and page-list locator, the list
// continued through linked pages, then every data page; the list must name
// exactly the pages the stored size needs, the first page first.
void TORQTableChecker::LargeBlob(const std::string& structure, int32_t firstPage, int field) {
  const std::string owner = who_ + " large BLOB at page " + std::to_string(firstPage);
  const size_t d = pages_.DataSize();
  const int32_t limit = checker_.PageLimit();
  if (firstPage < 0 || firstPage >= limit) {
    Problem(structure, Format("refers to page %d outside the file", firstPage));
    return;
  }
  // Reads a page header, reports a page that is not a BLOB page and returns whether it is one.
  auto blobPage = [&](int32_t pageNo) -> bool {
    TORQPageHold held(pages_, pages_.GetPage(kSession, pageNo, true, kAnyPageType));
    if (held->Header().PageType() == ptTableBlob) return true;
    Problem(structure, Format("page %d of the large BLOB has page type %s", pageNo,
                              TypeName(held->Header().PageType()).c_str()));
    return false;
  };
  Step(structure, [&] {
    if (!blobPage(firstPage)) return;
    TORQBlobHeader header;
    TORQBlobLocator locator;
    {
      // Held only in this block, so the hold is released before the list walk may take the same
      // page again.
      TORQPageHold first(pages_, pages_.GetPage(kSession, firstPage, true, ptTableBlob));
      header = TORQBlobHeader::Load(first->Data());
      locator = TORQBlobLocator::Load(first->Data() + kBlobHeaderSize);
    }
    // A page count larger than the file is refused before the list buffer is sized from it.
    if (locator.PageCount > limit || !TORQLargeBlob::ListMatchesSize(header, locator, d)) {
      Problem(structure, Format("stored size %lld does not match its list of %d pages",
                                static_cast<long long>(header.StoredSize), locator.PageCount));
      return;
    }
    // The list of data page numbers, through the linked list pages.
    std::string list(static_cast<size_t>(locator.PageCount) * 4, '\0');
    std::vector<int32_t> listPages;
    int32_t pageNo = locator.PageNo;
    // Only the first list page is read from the locator's offset; linked pages are read from 0.
    size_t offset = locator.Offset, pos = 0;
    // With d = 4000, an offset of 3996 and three pages (12 bytes), 4 bytes come from the first
    // list page and 8 from its NextPage.
    while (pos < list.size()) {
      if (pageNo < 0 || pageNo >= limit) {
        Problem(structure, Format("the page list runs to page %d outside the file", pageNo));
        return;
      }
      // Pages already visited are remembered so a loop in the links stops the walk.
      if (std::find(listPages.begin(), listPages.end(), pageNo) != listPages.end()) {
        Problem(structure, Format("the page list links back to page %d", pageNo));
        return;
      }
      if (!blobPage(pageNo)) return;
      TORQPageHold page(pages_, pages_.GetPage(kSession, pageNo, true, ptTableBlob));
      listPages.push_back(pageNo);
      const size_t chunk = std::min(d - offset, list.size() - pos);
      std::copy_n(page->Data() + offset, chunk, list.begin() + static_cast<std::ptrdiff_t>(pos));
      pos += chunk;
      pageNo = page->Header().NextPage();
      offset = 0;
    }
    std::vector<int32_t> dataPages;
    // Each data page number is 4 little-endian bytes.
    for (size_t i = 0; i < list.size(); i += 4)
      dataPages.push_back(le::GetI32(reinterpret_cast<const uint8_t*>(list.data()) + i));
    // The first data page must be the page the reference names, where the header lies.
    if (dataPages.front() != firstPage) {
      Problem(structure, Format("the page list starts with page %d instead of %d", dataPages.front(), firstPage));
      return;
    }
    std::set<int32_t> all;
    std::string stored;
    for (size_t i = 0; i < dataPages.size(); ++i) {
      const int32_t p = dataPages[i];
      if (p < 0 || p >= limit) {
        Problem(structure, Format("the page list names page %d outside the file", p));
        return;
      }
      // all holds each data page once and doubles as the duplicate test.
      if (!all.insert(p).second) {
        Problem(structure, Format("the page list names page %d twice", p));
        return;
      }
      if (!blobPage(p)) return;
      TORQPageHold page(pages_, pages_.GetPage(kSession, p, true, ptTableBlob));
      // The first page's data starts after kLargeBlobDataOffset; other pages use their whole data
      // area.
      const size_t from = i == 0 ? kLargeBlobDataOffset : 0;
      // Each chunk is limited to what the stored size still needs, so the last page adds only its
      // tail.
      const size_t chunk = std::min(d - from, static_cast<size_t>(header.StoredSize) - stored.size());
      stored.append(reinterpret_cast<const char*>(page->Data() + from), chunk);
    }
    // The list's first page is often the last data page.
    all.insert(listPages.begin(), listPages.end());
    // Pages are claimed only after the whole walk succeeded, each once under the BLOB's owner
    // name.
    for (int32_t p : all) checker_.Claim(p, owner);
    BlobLength(structure, field, header.BlockCount, header.UncompressedSize, stored);
  });
}

void TORQTableChecker::BlobLength(const std::string& structure, int field, int32_t blockCount, int64_t uncompressed,
                                  const std::string& stored) {
  // An empty text means the stored bytes agree with the block count and uncompressed size for the
  // field's compression.
  const std::string problem = StoredBlobProblem(meta_.Fields[field].BlobCompression, blockCount, uncompressed, stored);
  if (!problem.empty()) Problem(structure, problem);
}

// ---- indexes ----

void TORQTableChecker::Indexes() {
  // Temporary indexes are not checked.
  for (int i = 0; i < meta_.Indexes.Count(); ++i)
    if (!meta_.Indexes[i].Temporary) Index(i);
}

void TORQTableChecker::Index(int i) {
  const TORQIndexDef& def = meta_.Indexes[i];
  const std::string structure = "index '" + def.Name + "'";
  // Without a root page there is no tree to read.
  if (def.RootPageNo < 0) {
    Problem(structure, "the index has no root page");
    return;
  }
  std::vector<int> fieldNos;
  // Each column must name a field; the positions are used to take key values from the records.
  for (const TORQIndexColumn& c : def.Columns) {
    fieldNos.push_back(meta_.Fields.IndexOf(c.FieldName));
    if (fieldNos.back() < 0) {
      Problem(structure, "column '" + c.FieldName + "' is not a field of the table");
      return;
    }
  }
  std::unique_ptr<TORQBTreeRecordIndex> index;
  // Building the index raises for column definitions IndexFieldsOf cannot resolve; Step reports
  // that.
  if (!Step(structure, [&] {
        index = std::make_unique<TORQBTreeRecordIndex>(pages_, IndexFieldsOf(def, meta_.Fields), def.RootPageNo,
                                                       def.Unique, def.Primary);
      }))
    return;
  TORQBTreeCheckResult r;
  if (!Step(structure, [&] { r = index->Check(kSession); })) return;
  for (const std::string& p : r.Problems) Problem(structure, p);
  for (int32_t p : r.PageNos) checker_.Claim(p, who_ + " " + structure);
  // Entries of a tree that failed its check cannot be trusted, so the comparisons are skipped.
  if (!r.Ok()) return;

  // Entries in index order, at most as many as the walk counted.
  std::vector<std::pair<std::vector<uint8_t>, TORQRecordId>> entries;
  if (!Step(structure, [&] {
        TORQKeyPath path;
        std::vector<uint8_t> key, value;
        for (bool ok = index->First(kSession, path); ok && static_cast<int64_t>(entries.size()) < r.Entries;
             ok = index->Next(kSession, path)) {
          index->Tree().ReadEntry(kSession, path, &key, &value);
          // The entry's value holds the id of the record it points to.
          entries.emplace_back(key, GetRecordId(value.data()));
        }
      }))
    return;
  // One entry per record is expected.
  if (countersRead_ && r.Entries != counters_.RecordCount)
    Problem(structure, Format("holds %lld entries for %lld records", static_cast<long long>(r.Entries),
                              static_cast<long long>(counters_.RecordCount)));

  // The index column values of a memory record, in column order.
  auto valuesOf = [&](const std::vector<uint8_t>& record) {
    std::vector<TORQVariant> values;
    for (int f : fieldNos) values.push_back(layout_.GetValue(record.data(), f));
    return values;
  };
  const TORQRecordKeyRef& keys = index->Keys();
  // Groups each record's keys by pointing into entries, which stays unchanged from here on.
  std::map<TORQRecordId, std::vector<const std::vector<uint8_t>*>> byRecord;
  for (const auto& [key, rid] : entries) {
    if (!records_.count(rid))
      Problem(structure, "an entry points to record " + Rid(rid) + ", which does not exist");
    else
      byRecord[rid].push_back(&key);
  }
  // Each record needs exactly one entry, whose key equals the key rebuilt from the record's
  // values.
  for (const auto& item : records_) {
    const TORQRecordId& rid = item.first;
    const std::vector<uint8_t>& record = item.second;
    auto it = byRecord.find(rid);
    if (it == byRecord.end()) {
      Problem(structure, "record " + Rid(rid) + " has no entry");
      continue;
    }
    if (it->second.size() > 1) Problem(structure, Format("record %s has %zu entries", Rid(rid).c_str(), it->second.size()));
    std::vector<uint8_t> expected;
    // A key that cannot be built skips only this record.
    if (!Step(structure, [&] { expected = keys.MakeKey(valuesOf(record)); })) continue;
    for (const std::vector<uint8_t>* key : it->second)
      if (*key != expected) Problem(structure, "the entry of record " + Rid(rid) + " holds a key the record does not give");
  }
  // Duplicate keys are checked only for unique and primary indexes.
  if (!def.Unique && !def.Primary) return;
  // Entries are in index order, so equal keys are neighbours; three equal keys are reported as two
  // pairs.
  for (size_t e = 1; e < entries.size(); ++e) {
    const auto& [prevKey, prevRid] = entries[e - 1];
    const auto& [key, rid] = entries[e];
    if (keys.CompareKeys(prevKey.data(), key.data()) != 0) continue;
    // Equal prefixes are equal keys only when the full values are equal too.
    if (keys.HasPrefixColumn()) {
      auto a = records_.find(prevRid), b = records_.find(rid);
      // A missing record or differing full values mean the prefix match is not a duplicate.
      if (a == records_.end() || b == records_.end() ||
          keys.CompareValueLists(valuesOf(a->second), valuesOf(b->second)) != 0)
        continue;
    }
    Problem(structure, "records " + Rid(prevRid) + " and " + Rid(rid) + " have equal keys in a unique index");
  }
}

}  // namespace duz
