// Random creates, overwrites and deletes of BLOBs of random sizes and
// algorithms against an in-memory model, checked after every commit and
// after reopening the file; plain and encrypted.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "blob_fixture.h"
#include "sqlengine/storage/blob/compressed_blob_stream.h"
#include "sqlengine/storage/buffer_compression.h"

namespace duz {
namespace {

struct Stored {
  std::string Data;
  uint8_t Algorithm = 0;
  uint8_t Ref[6];
};

// (encrypted, page index in memory instead of the file's B-tree)
class BlobRandom : public ::testing::TestWithParam<std::tuple<bool, bool>> {};

TEST_P(BlobRandom, MatchesModelAcrossCommits) {
  const auto [encrypted, memoryIndex] = GetParam();
  test::BlobDatabase db(encrypted ? TORQPassword{"secret", 0} : TORQPassword{}, 4096, memoryIndex);
  std::mt19937 rng(encrypted ? 1234 : 4321);
  std::map<int, Stored> model;
  auto randomSize = [&]() -> size_t {
    switch (rng() % 6) {
      case 0: return 0;
      case 1: return 1 + rng() % 40;
      case 2: return 3990 + rng() % 80;  // around the threshold
      case 3: return 8000 + rng() % 20000;
      default: return rng() % 3000;
    }
  };
  auto verify = [&](const char* when) {
    for (auto& [key, s] : model) {
      SCOPED_TRACE(std::string(when) + " key " + std::to_string(key));
      TORQBlobCacheEntry entry;
      db.blobs().ReadField(0, s.Ref, entry);
      ASSERT_EQ(DecodeBlobValue(s.Algorithm, entry.Value), s.Data);
    }
  };
  for (int round = 0; round < 25; ++round) {
    for (int op = 0; op < 12; ++op) {
      const int key = static_cast<int>(rng() % 30);
      auto it = model.find(key);
      if (it != model.end() && rng() % 3 == 0) {
        db.blobs().DeleteField(0, it->second.Ref);
        EXPECT_EQ(TORQBlobReference::Load(it->second.Ref), (TORQBlobReference{-1, -1}));
        model.erase(it);
        continue;
      }
      Stored& s = model[key];
      if (it == model.end()) TORQBlobReference().Store(s.Ref);
      const size_t n = randomSize();
      s.Data = test::Pattern(n, rng());
      if (rng() % 2) s.Data.replace(0, n / 2, std::string(n / 2, 'a'));  // some compressible
      s.Algorithm = static_cast<uint8_t>(rng() % 3);
      TORQBlobCacheEntry entry;
      entry.Value = EncodeBlobValue(s.Algorithm, 1 + rng() % 9, 1000 + rng() % 20000, s.Data);
      entry.Modified = true;
      db.blobs().WriteField(0, s.Ref, entry);
    }
    db.Commit();
    verify("after commit");
    if (HasFatalFailure()) return;
  }
  db.Reopen();
  verify("after reopen");
  // Deleting everything empties the BLOB page index.
  // Shared pages listed in the index are exactly those of live small BLOBs.
  std::map<int32_t, int> sharedPages;
  for (auto& [key, s] : model) {
    TORQBlobReference ref = TORQBlobReference::Load(s.Ref);
    if (!ref.Empty() && ref.Slot != -1) sharedPages[ref.PageNo] += 1;
  }
  const auto listed = db.IndexedPages();
  EXPECT_EQ(listed.size(), sharedPages.size());
  for (const auto& [page, count] : sharedPages) EXPECT_TRUE(listed.count(page)) << page;
  for (auto& [key, s] : model) db.blobs().DeleteField(0, s.Ref);
  db.Commit();
  EXPECT_TRUE(db.IndexedPages().empty());
}

INSTANTIATE_TEST_SUITE_P(PlainAndEncrypted, BlobRandom, ::testing::Combine(::testing::Bool(), ::testing::Bool()));

}  // namespace
}  // namespace duz
