// The consistency walk over a table with indexes and BLOBs: files the engine
// writes (inserts, updates, deletes) check clean; an index or BLOB damaged in
// one place, or a page linked into two structures, is reported.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>

#include "check_fixture.h"
#include "support/pseudo_random_bytes.h"
#include "platform/byte_order.h"
#include "sqlengine/storage/blob/blob_header.h"
#include "sqlengine/storage/blob/blob_record_hooks.h"
#include "sqlengine/storage/btree/btree_page.h"
#include "sqlengine/storage/btree/btree_page_index.h"

namespace duz {
namespace {

using test::CheckedFile;
using test::PseudoRandomBytes;
using Lines = std::vector<std::string>;

// Formats a record id as "(page,slot)", the form the checker uses in its messages.
std::string Rid(const TORQRecordId& rid) {
  return "(" + std::to_string(rid.PageNo) + "," + std::to_string(rid.Slot) + ")";
}

// Id INTEGER, Name VARCHAR(30), Data BLOB, Memo MEMO; "PK" primary on Id,
// "ByName" descending and case-insensitive on Name.
TORQTableMetadata IndexedTable() {
  TORQTableMetadata m;
  m.Fields.Add("Id", SQLNameToAdvancedType("INTEGER"));
  m.Fields.Add("Name", SQLNameToAdvancedType("VARCHAR"), 30);
  m.Fields.Add("Data", SQLNameToAdvancedType("BLOB"));
  m.Fields.Add("Memo", SQLNameToAdvancedType("MEMO"));
  TORQIndexOptions pk;
  pk.Primary = true;
  m.Indexes.Add("PK", "Id", pk, m.Fields);
  TORQIndexOptions byName;
  byName.Descending = true;
  byName.CaseInsensitive = true;
  m.Indexes.Add("ByName", "Name", byName, m.Fields);
  return m;
}

// Stores the bytes uncompressed through the table's BLOB store and puts the resulting reference
// into field of the record buffer.
void SetBlob(TORQDiskTable& t, std::vector<uint8_t>& rec, int field, const std::string& bytes) {
  TORQBlobRecordHooks::SetValue(*t.Blobs(), t.Layout(), rec.data(), field, TORQBlobValue::Uncompressed(bytes));
}

// Every fifth record a large BLOB, the others small ones; a memo on odd ones.
void FillIndexed(CheckedFile& f, int n, uint16_t pageSize) {
  // Runs for each record before it is inserted: i % 5 == 0 gets 3 * pageSize + 17 bytes (3089 at
  // 1024), the others 20 + i bytes, with i as the byte seed.
  f.onRecord = [pageSize](TORQDiskTable& t, std::vector<uint8_t>& rec, int i) {
    SetBlob(t, rec, 2, PseudoRandomBytes(i % 5 == 0 ? 3 * pageSize + 17u : 20u + static_cast<size_t>(i), static_cast<uint32_t>(i)));
    if (i % 2) SetBlob(t, rec, 3, "memo of record " + std::to_string(i));
  };
  f.Fill(n, IndexedTable());
}

// The reference a stored record holds for a BLOB field.
TORQBlobReference ReferenceOf(CheckedFile& f, const TORQRecordId& rid, int field) {
  // Reads the stored record in its own session and loads the reference from the field's in-memory
  // offset.
  TORQBlobReference ref;
  f.Session([&](TORQDiskDatabaseData& db, int32_t session) {
    TORQDiskTable t(db, session, "T");
    std::vector<uint8_t> rec;
    t.Read(rid, rec);
    ref = TORQBlobReference::Load(rec.data() + t.Layout().MemoryOffset(field));
  });
  return ref;
}

// Runs fn on the opened table inside its session and commits.
void WithTable(CheckedFile& f, const std::function<void(TORQDiskTable& t, TORQDiskDatabaseData& db)>& fn) {
  // Commits after fn, so the changes are on disk before the next walk opens the file.
  f.Session([&](TORQDiskDatabaseData& db, int32_t session) {
    TORQDiskTable t(db, session, "T");
    fn(t, db);
    db.CommitSession(session);
  });
}

// A single field's value as a one-column key list for index lookups.
std::vector<TORQVariant> Values(TORQDiskTable& t, const TORQRecordId& rid, int field) {
  std::vector<uint8_t> rec;
  t.Read(rid, rec);
  return {t.Layout().GetValue(rec.data(), field)};
}

TEST(IndexBlobCheck, TablesWithIndexesAndBlobsCheckClean) {
  // 1024-byte pages unencrypted, 4096-byte pages with a password.
  for (uint16_t pageSize : {1024, 4096}) {
    SCOPED_TRACE("page size " + std::to_string(pageSize));
    CheckedFile f(pageSize, pageSize == 4096 ? TORQPassword{"pw", 3} : TORQPassword{});
    FillIndexed(f, 120, pageSize);
    EXPECT_EQ(f.Problems(), "");
    // Updates that move BLOBs between small and large, change keys, delete.
    WithTable(f, [&](TORQDiskTable& t, TORQDiskDatabaseData&) {
      // Every third live record alternates between a BLOB of 2 * pageSize and one of 10 bytes, and
      // gets a new name, which moves its ByName entry.
      for (size_t i = 0; i < f.rids.size(); i += 3) {
        std::vector<uint8_t> rec;
        ASSERT_TRUE(t.Read(f.rids[i], rec));
        SetBlob(t, rec, 2, PseudoRandomBytes(i % 2 ? 2 * pageSize : 10, 1000 + static_cast<uint32_t>(i)));
        TORQVariant name;
        name.SetAsString("renamed " + std::to_string(i));
        t.Layout().SetValue(rec.data(), 1, name);
        ASSERT_TRUE(t.Update(f.rids[i], rec.data()));
      }
      // Deletes every seventh from position 1, which includes some records just updated, for
      // example position 15.
      for (size_t i = 1; i < f.rids.size(); i += 7) ASSERT_TRUE(t.Delete(f.rids[i]));
    });
    EXPECT_EQ(f.Problems(), "");
    // Emptying the table must also leave the file clean.
    WithTable(f, [](TORQDiskTable& t, TORQDiskDatabaseData&) { t.EmptyTable(); });
    EXPECT_EQ(f.Problems(), "");
  }
}

// Random inserts, updates and deletes, BLOBs growing and shrinking across
// the small/large threshold and keys changing, committed in rounds: the file
// checks clean after every commit.
TEST(IndexBlobCheck, RandomWritesCheckCleanAfterEveryCommit) {
  CheckedFile f(1024, {"pw", 1});
  FillIndexed(f, 40, 1024);
  std::vector<TORQRecordId> live = f.rids;
  uint32_t x = 12345;
  // A linear congruential generator with a fixed seed; next(n) takes bits from 8 upward modulo n,
  // so runs repeat exactly.
  auto next = [&x](uint32_t n) {
    x = x * 1103515245u + 12345u;
    return (x >> 8) % n;
  };
  int id = 1000;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    WithTable(f, [&](TORQDiskTable& t, TORQDiskDatabaseData&) {
      t.InTransaction = true;
      for (int op = 0; op < 60; ++op) {
        // 0 inserts, 1 updates, 2 deletes; with no live record left it always inserts.
        const uint32_t kind = live.empty() ? 0 : next(3);
        std::vector<uint8_t> rec = t.NewRecord();
        if (kind == 2) {
          const size_t at = next(static_cast<uint32_t>(live.size()));
          ASSERT_TRUE(t.Delete(live[at]));
          live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
          continue;
        }
        const TORQRecordId target = kind == 1 ? live[next(static_cast<uint32_t>(live.size()))] : TORQRecordId{};
        if (kind == 1) {
          ASSERT_TRUE(t.Read(target, rec));
        }
        TORQVariant key, name;
        // Ids count up from 1000, past the fill's 0..39, so each insert or update gives the
        // primary index a key not yet used.
        key.SetAsInt32(id++);
        t.Layout().SetValue(rec.data(), 0, key);
        // Half the names are "Same", making long runs of equal keys in the descending,
        // case-insensitive ByName index.
        name.SetAsString(next(2) ? "Same" : "name " + std::to_string(next(50)));
        t.Layout().SetValue(rec.data(), 1, name);
        // One write in four gets 1500 to 4499 bytes, more than a 1024-byte page; the rest stay
        // under 300.
        const size_t size = next(4) == 0 ? 1500 + next(3000) : next(300);
        // Seeded with the generator's current state, so the contents differ from write to write.
        SetBlob(t, rec, 2, PseudoRandomBytes(size, x));
        // Half the writes also set a memo of 0 to 39 bytes.
        if (next(2)) SetBlob(t, rec, 3, std::string(next(40), 'm'));
        if (kind == 0) {
          live.push_back(t.Insert(rec.data()));
        } else {
          ASSERT_TRUE(t.Update(target, rec.data()));
        }
      }
      t.InTransaction = false;
      t.Commit();
    });
    // ASSERT stops at the first round whose file does not check clean.
    ASSERT_EQ(f.Problems(), "");
  }
}

TEST(IndexBlobCheck, DamagedIndexesAndBlobsAreReported) {
  // Record 2 of the fill (Id 2) has a small BLOB and no memo; record 0 a
  // large BLOB; Id 3 was deleted.
  struct Case {
    const char* name;
    // Each damage function changes a fresh 60-record file and returns lines that the report must
    // contain.
    std::function<Lines(CheckedFile&)> damage;  // returns the lines expected
  };
  const Case cases[] = {
      {"an index entry deleted",
       [](CheckedFile& f) -> Lines {
         // Removing only the ByName entry of a live record gives both a missing-entry line and a
         // count one short.
         const TORQRecordId rid = f.rids[5];
         WithTable(f, [&](TORQDiskTable& t, TORQDiskDatabaseData&) {
           t.Indexes().Find("ByName")->DeleteKey(t.SessionId(), Values(t, rid, 1), rid);
         });
         return {"table 'T' index 'ByName': record " + Rid(rid) + " has no entry",
                 "table 'T' index 'ByName': holds " + std::to_string(f.liveRecords - 1) + " entries for " +
                     std::to_string(f.liveRecords) + " records"};
       }},
      {"an index entry pointing to a deleted record",
       [](CheckedFile& f) -> Lines {
         // gone is the next slot on Id 2's page; the primary entry of Id 2 is redirected there.
         const TORQRecordId rid = f.rids[2], gone{f.rids[2].PageNo, static_cast<uint16_t>(f.rids[2].Slot + 1)};
         WithTable(f, [&](TORQDiskTable& t, TORQDiskDatabaseData&) {
           TORQBTreeRecordIndex* ix = t.Indexes().Find("PK");
           TORQKeyPath path;
           ASSERT_TRUE(ix->FindRecord(t.SessionId(), Values(t, rid, 0), rid, path));
           uint8_t value[kRecordIdSize];
           PutRecordId(value, gone);
           // Rewrites only the value part of the entry, the record id, so the key and its position
           // stay as they were.
           ix->Tree().WriteValue(t.SessionId(), path, value);
         });
         return {"table 'T' index 'PK': an entry points to record " + Rid(gone) + ", which does not exist",
                 "table 'T' index 'PK': record " + Rid(rid) + " has no entry"};
       }},
      {"an index key altered",
       [](CheckedFile& f) -> Lines {
         // rids skips only Ids ending in 3, so rids[2] is Id 2.
         const TORQRecordId rid = f.rids[2];  // Id 2 becomes 3, which keeps the order
         int32_t leaf = -1;
         int entry = -1;
         uint16_t keySize = 0;
         WithTable(f, [&](TORQDiskTable& t, TORQDiskDatabaseData&) {
           TORQBTreeRecordIndex* ix = t.Indexes().Find("PK");
           TORQKeyPath path;
           ASSERT_TRUE(ix->FindRecord(t.SessionId(), Values(t, rid, 0), rid, path));
           leaf = path.Leaf().PageNo;
           entry = path.Leaf().Index;
           keySize = ix->Keys().KeySize();
         });
         f.EditPage(leaf, [&](uint8_t* data) {
           // Entry i of the leaf starts at kBtEntries + i * (key size + record id size); the
           // integer 3 is written one byte into its key.
           uint8_t* key = data + kBtEntries + static_cast<size_t>(entry) * (keySize + kRecordIdSize);
           le::PutI32(key + 1, 3);
         });
         return {"table 'T' index 'PK': the entry of record " + Rid(rid) + " holds a key the record does not give"};
       }},
      {"an index page's extra size beyond the page",
       [](CheckedFile& f) -> Lines {
         const int32_t root = f.Metadata().Indexes[0].RootPageNo;  // a lone leaf
         // The root of PK is a lone leaf holding all liveRecords entries, and the message names
         // that count.
         f.EditPage(root, [](uint8_t* data) { le::PutU16(data + kBtExtraSize, 0xFFFF); });
         return {"table 'T' index 'PK': Index integrity error. PageNo=" + std::to_string(root) +
                 " EntryNo=" + std::to_string(f.liveRecords) + ": more entries than the page holds"};
       }},
      {"a BLOB reference to a missing slot",
       [](CheckedFile& f) -> Lines {
         const TORQRecordId rid = f.rids[2];
         const TORQBlobReference ref = ReferenceOf(f, rid, 2);
         int32_t offset = 0;
         WithTable(f, [&](TORQDiskTable& t, TORQDiskDatabaseData&) {
           // (RecordsPerPage + 7) / 8 bytes, e.g. 2 for 9 to 16 records per page, precede the
           // slots, each StoredSize long, and the field's stored offset points into the slot.
           offset = (t.Records().RecordsPerPage() + 7) / 8 + rid.Slot * t.Layout().StoredSize() +
                    t.Layout().StoredOffset(2);
         });
         // The slot number in the reference, 4 bytes in, becomes 777, so the real BLOB in the old
         // slot is left referenced by no record.
         f.EditPage(rid.PageNo, [&](uint8_t* data) { le::PutU16(data + offset + 4, 777); });
         return {"table 'T' record " + Rid(rid) + " BLOB field 'Data': refers to BLOB 777 of shared BLOB page " +
                     std::to_string(ref.PageNo) + ", which holds none",
                 "table 'T' shared BLOB page " + std::to_string(ref.PageNo) + ": BLOB " + std::to_string(ref.Slot) +
                     " is referenced by no record"};
       }},
      {"a large BLOB's page list cut short",
       [](CheckedFile& f) -> Lines {
         const TORQRecordId rid = f.rids[0];
         const TORQBlobReference ref = ReferenceOf(f, rid, 2);
         f.EditPage(ref.PageNo, [](uint8_t* data) {
           uint8_t* count = data + kBlobHeaderSize + 6;
           // One page is taken off the list, and it no longer matches the 3 * 1024 + 17 = 3089
           // bytes stored for record 0.
           le::PutI32(count, le::GetI32(count) - 1);
         });
         return {"table 'T' record " + Rid(rid) + " BLOB field 'Data': stored size 3089 does not match its list of 3 pages"};
       }},
      {"used bytes of a shared BLOB page",
       [](CheckedFile& f) -> Lines {
         const TORQBlobReference ref = ReferenceOf(f, f.rids[2], 2);
         uint16_t used = 0;
         WithTable(f, [&](TORQDiskTable& t, TORQDiskDatabaseData& db) {
           TORQBTreePageIndex index(db.Pages(), t.Metadata().BlobPageIndexRoot);
           // used is the byte count the BLOB page index holds for the page; writing one more makes
           // it disagree with the page itself.
           ASSERT_TRUE(index.Find(t.SessionId(), ref.PageNo, &used));
           index.SetCount(t.SessionId(), ref.PageNo, static_cast<uint16_t>(used + 1));
         });
         return {"table 'T' shared BLOB page " + std::to_string(ref.PageNo) + ": uses " + std::to_string(used) +
                 " bytes, the BLOB page index says " + std::to_string(used + 1)};
       }},
      {"a record page listed as a shared BLOB page",
       [](CheckedFile& f) -> Lines {
         const int32_t page = f.rids[0].PageNo;
         WithTable(f, [&](TORQDiskTable& t, TORQDiskDatabaseData& db) {
           // Listing a record page in the BLOB page index puts it in two structures and under the
           // wrong page type.
           TORQBTreePageIndex(db.Pages(), t.Metadata().BlobPageIndexRoot).SetCount(t.SessionId(), page, 100);
         });
         return {"Page " + std::to_string(page) + " belongs to both table 'T' record pages and table 'T' shared BLOB pages",
                 "table 'T' shared BLOB page " + std::to_string(page) + ": page type is TableRecord Page"};
       }},
      {"an index page marked free in the maps",
       [](CheckedFile& f) -> Lines {
         const int32_t root = f.Metadata().Indexes[0].RootPageNo;
         // MarkFree edits raw file bytes, which works here because these files have no password.
         f.MarkFree(root);
         return {"Page " + std::to_string(root) + " of table 'T' index 'PK' is marked free in the allocation maps"};
       }},
      {"a used page no structure reaches",
       [](CheckedFile& f) -> Lines {
         int32_t page = -1;
         f.Session([&](TORQDiskDatabaseData& db, int32_t) {
           // A newly allocated page that is committed but that no table structure refers to.
           TORQPage* p = db.Pages().AddPage(kSystemSessionId, ptTableBlob);
           page = p->PageNo;
           db.Pages().ReleasePage(p);
           db.CommitSession(kSystemSessionId);
         });
         return {"Page " + std::to_string(page) + " (TableBlob Page) is marked used but no structure reaches it"};
       }},
  };
  {
    // Confirms on an undamaged file what the cases rely on: it checks clean, record 0 has a large
    // BLOB and record 2 a small one.
    CheckedFile healthy(1024, {});
    FillIndexed(healthy, 60, 1024);
    ASSERT_EQ(healthy.Problems(), "");
    ASSERT_EQ(ReferenceOf(healthy, healthy.rids[0], 2).Slot, kLargeBlobSlot);
    ASSERT_NE(ReferenceOf(healthy, healthy.rids[2], 2).Slot, kLargeBlobSlot);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CheckedFile f(1024, {});
    FillIndexed(f, 60, 1024);
    const Lines expected = c.damage(f);
    const std::string problems = f.Problems();
    for (const std::string& line : expected)
      EXPECT_NE(problems.find(line + "\n"), std::string::npos) << "expected: " << line << "\n" << problems;
    // Setting SHOW prints the full report for each case.
    if (std::getenv("SHOW")) std::cout << c.name << ":\n" << problems;
    // orqtool check must also exit with status 1 on each damaged file.
    EXPECT_EQ(f.RunOrqtoolCheck(), 1);
  }
}

}  // namespace
}  // namespace duz
