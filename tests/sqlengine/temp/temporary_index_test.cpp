// Temporary indexes of a disk table: B-trees in one memory page manager,
// built from the records the table supplies, stale once the table changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sqlengine/storage/temp/temporary_index.h"

namespace duz {
namespace {

TORQIndexField Column(const std::string& name, uint8_t baseType, int32_t size, bool caseInsensitive = false) {
  TORQIndexField f;
  f.Name = name;
  f.BaseType = baseType;
  f.Size = size;
  f.CaseInsensitive = caseInsensitive;
  return f;
}

TORQVariant Str(const std::string& s) {
  TORQVariant x(bftVarchar);
  x.SetAsString(s);
  return x;
}
TORQVariant Int(int32_t v) {
  TORQVariant x;
  x.SetAsInt32(v);
  return x;
}

std::vector<TORQRecordId> InOrder(TORQTemporaryIndex& index) {
  std::vector<TORQRecordId> ids;
  TORQKeyPath path;
  for (bool ok = index.First(path); ok; ok = index.Next(path)) ids.push_back(index.RecordId(path));
  return ids;
}

TEST(TemporaryIndexes, BuildOrderSearchAndRebuild) {
  TORQTemporaryIndexes indexes;
  TORQTemporaryIndex& byName = indexes.Add({Column("NAME", bftVarchar, 10, true)});
  TORQTemporaryIndex& byNumber = indexes.Add({Column("N", bftSignedInt32, 4)});
  EXPECT_EQ(byName.Name().rfind("TEMPORARY_INDEX_", 0), 0u);
  EXPECT_NE(byName.Name(), byNumber.Name());
  EXPECT_EQ(indexes.Find(byNumber.Name()), &byNumber);

  // Many records on several record pages, names repeated without regard to case.
  std::vector<TORQTemporaryIndexRow> names, numbers;
  const std::vector<std::string> words = {"pear", "Apple", "fig", "APPLE", "kiwi"};
  for (int i = 0; i < 2500; ++i) {
    const TORQRecordId id{3 + i / 40, static_cast<uint16_t>(i % 40)};
    names.push_back({id, {Str(words[static_cast<size_t>(i) % words.size()])}});
    numbers.push_back({id, {Int(2500 - i)}});
  }
  EXPECT_TRUE(byName.IsStale(0));
  byName.Build(names, 17);
  byNumber.Build(numbers, 17);
  EXPECT_FALSE(byName.IsStale(17));
  EXPECT_TRUE(byName.IsStale(18));
  int supplied = 0;
  auto supply = [&] {
    ++supplied;
    return names;
  };
  EXPECT_FALSE(byName.RebuildIfStale(17, supply));
  EXPECT_EQ(supplied, 0) << "a current index asks for no records";
  EXPECT_EQ(byName.Count(), 2500);

  // Equal keys (apple / APPLE) in record-id order, before fig.
  TORQKeyPath path;
  ASSERT_TRUE(byName.Find({Str("apple")}, false, path));
  EXPECT_EQ(byName.RecordId(path), (TORQRecordId{3, 1}));
  ASSERT_TRUE(byName.Next(path));
  EXPECT_EQ(byName.RecordId(path), (TORQRecordId{3, 3}));
  const std::vector<TORQRecordId> byNumberOrder = InOrder(byNumber);
  ASSERT_EQ(byNumberOrder.size(), 2500u);
  EXPECT_EQ(byNumberOrder.front(), numbers.back().Id);
  EXPECT_EQ(byNumberOrder.back(), numbers.front().Id);
  EXPECT_TRUE(byNumber.Index().Check(TORQTemporaryIndex::kSession).Ok());

  // A rebuild replaces the entries and gives the pages back.
  const int32_t pagesBefore = indexes.Pages().PagesInUse();
  EXPECT_TRUE(byNumber.RebuildIfStale(18, [] {
    return std::vector<TORQTemporaryIndexRow>{{TORQRecordId{9, 0}, {Int(1)}}};
  }));
  EXPECT_EQ(InOrder(byNumber), std::vector<TORQRecordId>{(TORQRecordId{9, 0})});
  EXPECT_LT(indexes.Pages().PagesInUse(), pagesBefore);

  // Dropping an index frees its pages; the other one is untouched.
  const std::string name = byName.Name();
  EXPECT_TRUE(indexes.Drop(name));
  EXPECT_FALSE(indexes.Drop(name));
  EXPECT_EQ(indexes.Find(name), nullptr);
  EXPECT_EQ(indexes.Pages().PagesInUse(), 1);
  EXPECT_EQ(InOrder(byNumber).size(), 1u);
}

}  // namespace
}  // namespace duz
