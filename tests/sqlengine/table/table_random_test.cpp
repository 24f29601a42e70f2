// Thousands of random inserts, updates and deletes on a table with three
// indexes (unique case-insensitive string, composite, descending), checked
// after every commit against a model: record contents, every index walked
// in order against the model sorted by that index's rules, each tree's
// integrity. Refused writes (unique violations) roll the session back to the
// last commit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <random>

#include "table_fixture.h"

namespace duz {
namespace {

using test::ErrorOf;
using test::IndexOrder;
using test::TableDb;

struct Config {
  uint16_t pageSize;
  bool encrypted;
};

class RandomIndexedTable : public ::testing::TestWithParam<Config> {};

// NAME varchar(30), A integer, B varchar(10), C double, PAD varchar(60).
struct Row {
  std::optional<std::string> name;
  std::optional<int32_t> a;
  std::optional<std::string> b;
  std::optional<double> c;
  std::string pad;
};
using Model = std::map<TORQRecordId, Row>;

TORQTableMetadata Metadata() {
  TORQTableMetadata m;
  m.Fields.Add("NAME", aftString, 30);
  m.Fields.Add("A", aftInteger);
  m.Fields.Add("B", aftString, 10);
  m.Fields.Add("C", aftDouble);
  m.Fields.Add("PAD", aftString, 60);
  TORQIndexOptions unique;
  unique.Unique = true;
  unique.CaseInsensitive = true;
  m.Indexes.Add("BYNAME", "NAME", unique, m.Fields);
  m.Indexes.Add("BYAB", "A;B", {}, m.Fields);
  TORQIndexOptions desc;
  desc.Descending = true;
  m.Indexes.Add("BYC", "C", desc, m.Fields);
  return m;
}

Row RandomRow(std::mt19937& rng) {
  auto pick = [&](unsigned n) { return rng() % n; };
  Row r;
  if (pick(300) != 0) {
    std::string s;
    const unsigned len = 3 + pick(6);
    for (unsigned i = 0; i < len; ++i) s += "abcdefghABCDEFGH"[pick(16)];
    r.name = s;
  }
  if (pick(8) != 0) r.a = static_cast<int32_t>(pick(20)) - 10;
  if (pick(8) != 0) r.b = std::string(1 + pick(3), static_cast<char>('k' + pick(4)));
  if (pick(8) != 0) r.c = static_cast<double>(pick(50)) / 4.0;
  r.pad = std::string(pick(60), static_cast<char>('p' + pick(3)));
  return r;
}

std::vector<uint8_t> ToRecord(TORQDiskTable& t, const Row& r) {
  auto rec = t.NewRecord();
  const TORQRecordLayout& l = t.Layout();
  // A fresh value per field: setters keep a value's type once it has one.
  auto set = [&](int field, const auto& assign) {
    TORQVariant v;
    assign(v);
    l.SetValue(rec.data(), field, v);
  };
  if (r.name) set(0, [&](TORQVariant& v) { v.SetAsString(*r.name); });
  if (r.a) set(1, [&](TORQVariant& v) { v.SetAsInt32(*r.a); });
  if (r.b) set(2, [&](TORQVariant& v) { v.SetAsString(*r.b); });
  if (r.c) set(3, [&](TORQVariant& v) { v.SetAsDouble(*r.c); });
  set(4, [&](TORQVariant& v) { v.SetAsString(r.pad); });
  return rec;
}

Row FromRecord(TORQDiskTable& t, const std::vector<uint8_t>& rec) {
  const TORQRecordLayout& l = t.Layout();
  Row r;
  if (!l.IsNull(rec.data(), 0)) r.name = l.GetValue(rec.data(), 0).AsString();
  if (!l.IsNull(rec.data(), 1)) r.a = l.GetValue(rec.data(), 1).AsInt32();
  if (!l.IsNull(rec.data(), 2)) r.b = l.GetValue(rec.data(), 2).AsString();
  if (!l.IsNull(rec.data(), 3)) r.c = l.GetValue(rec.data(), 3).AsDouble();
  r.pad = l.IsNull(rec.data(), 4) ? "" : l.GetValue(rec.data(), 4).AsString();
  return r;
}

bool SameRow(const Row& x, const Row& y) {
  return x.name == y.name && x.a == y.a && x.b == y.b && x.c == y.c && x.pad == y.pad;
}

// Nulls first; strings through the engine's value comparison (the index
// compares with it), numbers as numbers.
int CompareText(const std::optional<std::string>& x, const std::optional<std::string>& y, bool caseInsensitive) {
  if (!x || !y) return x ? 1 : y ? -1 : 0;
  TORQVariant vx, vy;
  vx.SetAsString(*x);
  vy.SetAsString(*y);
  const int c = vx.Compare(vy, false, false, caseInsensitive);
  return c == crLess ? -1 : c == crGreater ? 1 : 0;
}
template <typename T>
int CompareNumber(const std::optional<T>& x, const std::optional<T>& y) {
  if (!x || !y) return x ? 1 : y ? -1 : 0;
  return *x < *y ? -1 : *y < *x ? 1 : 0;
}

using KeyOrder = std::function<int(const Row&, const Row&)>;
const std::map<std::string, KeyOrder>& Orders() {
  static const std::map<std::string, KeyOrder> orders{
      {"BYNAME", [](const Row& x, const Row& y) { return CompareText(x.name, y.name, true); }},
      {"BYAB",
       [](const Row& x, const Row& y) {
         const int r = CompareNumber(x.a, y.a);
         return r != 0 ? r : CompareText(x.b, y.b, false);
       }},
      {"BYC", [](const Row& x, const Row& y) { return -CompareNumber(x.c, y.c); }},
  };
  return orders;
}

// Whether the model already holds another record whose name is an equal key.
bool NameTaken(const Model& model, const Row& row, const TORQRecordId* self) {
  for (const auto& [id, r] : model)
    if ((!self || id != *self) && CompareText(r.name, row.name, true) == 0) return true;
  return false;
}

void Verify(TORQDiskTable& t, const Model& model) {
  ASSERT_EQ(t.RecordCount(), static_cast<int64_t>(model.size()));
  std::vector<uint8_t> rec;
  for (const auto& [id, row] : model) {
    ASSERT_TRUE(t.Read(id, rec));
    ASSERT_TRUE(SameRow(FromRecord(t, rec), row));
  }
  for (const auto& [name, order] : Orders()) {
    std::vector<TORQRecordId> expected;
    for (const auto& entry : model) expected.push_back(entry.first);
    // Equal keys stay in record-id order (the model's map order).
    std::stable_sort(expected.begin(), expected.end(), [&](const TORQRecordId& x, const TORQRecordId& y) {
      return order(model.at(x), model.at(y)) < 0;
    });
    ASSERT_EQ(IndexOrder(t, name), expected) << name;
    const TORQBTreeCheckResult check = t.Indexes().Find(name)->Check(t.SessionId());
    ASSERT_TRUE(check.Ok()) << name << ": " << check.Problems.front();
  }
}

TEST_P(RandomIndexedTable, MatchesModelAfterEveryCommit) {
  const Config c = GetParam();
  const unsigned seed = 20261212u + c.pageSize + (c.encrypted ? 1 : 0);
  std::printf("seed %u\n", seed);
  std::mt19937 rng(seed);
  TableDb db(c.pageSize, c.encrypted ? TORQPassword{"Random key", 2} : TORQPassword{});
  TORQDiskTable::Create(db.data, "R", Metadata());
  auto table = std::make_unique<TORQDiskTable>(db.data, db.session, "R");
  TORQDiskTable& t = *table;
  t.InTransaction = true;
  Model model;
  int refused = 0;
  for (int op = 0; op < 2500; ++op) {
    const unsigned kind = rng() % 10;
    Row row = RandomRow(rng);
    // Now and then the name of a stored record with its case flipped: equal
    // keys for the case-insensitive unique index.
    if (!model.empty() && rng() % 60 == 0) {
      auto other = model.begin();
      std::advance(other, static_cast<long>(rng() % model.size()));
      row.name = other->second.name;
      if (row.name)
        for (char& ch : *row.name) ch = static_cast<char>(std::isupper(ch) ? std::tolower(ch) : std::toupper(ch));
    }
    auto rec = ToRecord(t, row);
    if (kind < 5 || model.empty()) {
      if (NameTaken(model, row, nullptr)) {
        ASSERT_EQ(ErrorOf([&] { t.Insert(rec.data()); }).first, 30320);
        ++refused;  // nothing was written: the transaction goes on
      } else {
        const TORQRecordId id = t.Insert(rec.data());
        ASSERT_EQ(model.count(id), 0u);
        model[id] = row;
      }
    } else {
      auto it = model.begin();
      std::advance(it, static_cast<long>(rng() % model.size()));
      const TORQRecordId id = it->first;
      if (kind < 8) {
        if (NameTaken(model, row, &id)) {
          ASSERT_EQ(ErrorOf([&] { t.Update(id, rec.data()); }).first, 30320);
          ++refused;
        } else {
          ASSERT_TRUE(t.Update(id, rec.data()));
          it->second = row;
        }
      } else {
        ASSERT_TRUE(t.Delete(id));
        model.erase(it);
      }
    }
    if (op % 25 == 24) {
      t.Commit();
      ASSERT_NO_FATAL_FAILURE(Verify(t, model)) << "after operation " << op;
    }
  }
  t.Commit();
  EXPECT_GT(refused, 0);
  table.reset();
  db.Reopen();
  TORQDiskTable again(db.data, db.session, "R");
  Verify(again, model);
}

INSTANTIATE_TEST_SUITE_P(PageSizesAndCiphers, RandomIndexedTable,
                         ::testing::Values(Config{4096, false}, Config{4096, true}, Config{16224, false},
                                           Config{16224, true}));

}  // namespace
}  // namespace duz
