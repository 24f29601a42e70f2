// BLOB fields of memory records written, replaced, copied and deleted around
// record operations.
#include <gtest/gtest.h>

#include "blob_fixture.h"
#include "sqlengine/storage/blob/blob_record_hooks.h"
#include "platform/byte_order.h"

namespace duz {
namespace {

using test::BlobDatabase;
using test::Pattern;
using test::Plain;

// The record layout has an int32 field, a BLOB field and a CLOB field. Members are built in
// declaration order, and the hooks need db and layout to exist already.
class BlobHooks : public ::testing::Test {
 protected:
  BlobHooks() : layout(std::vector<TORQRecordLayoutField>{{bftSignedInt32, 0}, {bftBlob, 0}, {bftClob, 0}}), hooks(db.blobs(), layout) {}
  uint8_t* Field(std::vector<uint8_t>& r, int i) { return r.data() + layout.MemoryOffset(i); }
  TORQBlobReference Ref(std::vector<uint8_t>& r, int i) { return TORQBlobReference::Load(Field(r, i)); }
  // Assigns a value to a BLOB field through a fresh cache entry.
  TORQBlobCacheEntry& Assign(std::vector<uint8_t>& r, int i, const std::string& bytes) {
    TORQBlobCacheEntry& e = db.blobs().NewCacheEntry();
    e.Value = Plain(bytes);
    e.Modified = true;
    le::PutU32(Field(r, i) + 6, e.Handle);
    return e;
  }
  std::string Value(std::vector<uint8_t>& r, int i) { return db.blobs().Read(0, Ref(r, i)).Stored; }

  BlobDatabase db;
  TORQRecordLayout layout;
  TORQBlobRecordHooks hooks;
};

TEST_F(BlobHooks, InsertUpdateCopyAndDelete) {
  // Both BLOB references start empty, then cache entries give field 1 a 9000-byte value and field
  // 2 a short memo.
  ASSERT_EQ(layout.MemoryFieldSize(1), 10);
  std::vector<uint8_t> rec = layout.NewMemoryRecord();
  TORQBlobReference().Store(Field(rec, 1));
  TORQBlobReference().Store(Field(rec, 2));
  TORQBlobCacheEntry& big = Assign(rec, 1, Pattern(9000, 1));
  Assign(rec, 2, "short memo");
  // BeforeInsert writes each modified cache entry to storage and stores the resulting reference.
  // The 9000-byte value goes to a large page chain (slot -1), and its entry is no longer marked
  // modified.
  hooks.BeforeInsert(0, rec.data());
  EXPECT_FALSE(big.Modified);
  EXPECT_EQ(Ref(rec, 1).Slot, -1);
  EXPECT_EQ(Value(rec, 1), Pattern(9000, 1));
  EXPECT_EQ(Value(rec, 2), "short memo");

  // A copy of the record (no cache entries) gets BLOB data of its own.
  std::vector<uint8_t> copy = rec;
  // With both handles zeroed, BeforeInsert copies the referenced data, so the copy owns separate
  // BLOBs with different references.
  le::PutU32(Field(copy, 1) + 6, 0);
  le::PutU32(Field(copy, 2) + 6, 0);
  hooks.BeforeInsert(0, copy.data());
  EXPECT_NE(Ref(copy, 1), Ref(rec, 1));
  EXPECT_NE(Ref(copy, 2), Ref(rec, 2));
  EXPECT_EQ(Value(copy, 1), Pattern(9000, 1));

  // Update: field 1 modified, field 2 untouched.
  db.Commit();
  std::vector<uint8_t> updated = rec;
  Assign(updated, 1, "now small");
  le::PutU32(Field(updated, 2) + 6, 0);
  // Field 1 has a new entry, so its old large BLOB is replaced and its first page is free after
  // the commit. Field 2 has a zero handle, so its reference is kept.
  hooks.BeforeUpdate(0, rec.data(), updated.data(), {});
  db.Commit();
  EXPECT_FALSE(db.pm().FreeSpace().IsPageUsed(Ref(rec, 1).PageNo));
  EXPECT_EQ(Value(updated, 1), "now small");
  EXPECT_EQ(Ref(updated, 2), Ref(rec, 2));

  // Deleting the updated record frees its BLOBs, including the memo reference it shares with rec,
  // which now fails with 20171. The copy's own BLOBs still read back.
  hooks.BeforeDelete(0, updated.data(), {});
  db.Commit();
  EXPECT_EQ(Value(copy, 1), Pattern(9000, 1));
  EXPECT_EQ(Value(copy, 2), "short memo");
  EXPECT_EQ(test::NativeErrorOf([&] { db.blobs().Read(0, Ref(updated, 2)); }), 20171);
}

}  // namespace
}  // namespace duz
