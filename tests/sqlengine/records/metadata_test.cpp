// Metadata blocks byte for byte, loading back, and refused content.
#include <gtest/gtest.h>

#include "support/native_error.h"
#include "sqlengine/table/constraint_manager.h"
#include "sqlengine/table/table_metadata.h"
#include "sqlengine/orq_exception.h"

namespace duz {
namespace {

// Serialises defs through a TORQMetaWriter into an in-memory stream and returns the bytes.
std::vector<uint8_t> Save(const auto& defs) {
  TORQMemoryByteStream s;
  TORQMetaWriter w(s);
  defs.SaveToStream(w);
  return s.Bytes();
}

// Reads defs back from bytes; LoadFromStream throws on content it refuses.
template <typename Defs>
void Load(Defs& defs, std::vector<uint8_t> bytes) {
  TORQMemoryByteStream s(std::move(bytes));
  TORQMetaReader r(s);
  defs.LoadFromStream(r);
}

using test::NativeErrorOf;

// Builds a byte vector from ints, each cast to uint8_t.
std::vector<uint8_t> B(std::initializer_list<int> b) {
  std::vector<uint8_t> v;
  for (int x : b) v.push_back(static_cast<uint8_t>(x));
  return v;
}
void Append(std::vector<uint8_t>& v, const std::vector<uint8_t>& more) { v.insert(v.end(), more.begin(), more.end()); }
// Writes x as 8 little-endian bytes, low byte first: 1 becomes 01 followed by seven zeros.
std::vector<uint8_t> I64(int64_t x) {
  std::vector<uint8_t> v;
  for (int i = 0; i < 8; ++i) v.push_back(static_cast<uint8_t>(static_cast<uint64_t>(x) >> (8 * i)));
  return v;
}

// An empty list saves as a 4-byte zero count. A temporary index is left out of the block, so the
// count stays 0.
TEST(Metadata, NoIndexesIsOneZeroInt) {
  TORQIndexDefs none;
  EXPECT_EQ(Save(none), B({0, 0, 0, 0}));
  // A temporary index is not stored.
  TORQIndexDefs temp;
  auto def = std::make_unique<TORQIndexDef>();
  def->Name = "TMP";
  def->Temporary = true;
  temp.Add(std::move(def));
  EXPECT_EQ(Save(temp), B({0, 0, 0, 0}));
}

TEST(Metadata, FieldDefinitionBytes) {
  TORQFieldDefs f;
  f.Add("ID", aftAutoInc).ObjectId = 7;
  TORQFieldDef& memo = f.Add("M", aftMemo);
  memo.ObjectId = 8;
  memo.BlobCompression = 1;
  memo.BlobCompressionMode = 6;
  memo.Default.SetAsString("x");
  // The block starts with the count 2 as 4 little-endian bytes. Each field then starts with its
  // name as a length byte and its characters, followed by its 4-byte ObjectId.
  std::vector<uint8_t> want = B({2, 0, 0, 0, 2, 'I', 'D', 7, 0, 0, 0, bftSignedInt32, aftAutoInc, 0, 0, 0, 0});
  Append(want, I64(1));
  Append(want, I64(0));
  Append(want, I64(0));
  Append(want, I64(INT64_MAX));
  Append(want, B({0, 0, 255}));  // not cycled; default: no type, NULL
  Append(want, B({1, 'M', 8, 0, 0, 0, bftClob, aftMemo, 0, 0, 0, 0, 1, 6, 0x00, 0x90, 0x01, 0x00}));
  Append(want, I64(1));
  Append(want, I64(0));
  Append(want, I64(0));
  Append(want, I64(INT64_MAX));
  Append(want, B({0, bftVarchar, 0, 2, 0, 0, 0, 'x', 0}));
  EXPECT_EQ(Save(f), want);

  TORQFieldDefs back;
  // Loading the exact expected bytes must bring back the memo field, its object id and its
  // default.
  Load(back, want);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back[1].Name, "M");
  EXPECT_EQ(back[1].ObjectId, 8);
  EXPECT_EQ(back[1].BlobBlockSize, 102400);
  EXPECT_EQ(back[1].Default.AsString(), "x");
  EXPECT_EQ(back[1].Offset, 5) << "derived: bitmap 1 + INTEGER 4";
  EXPECT_EQ(back[1].DataSize, 10);
}

TEST(Metadata, IndexDefinitionBytesAndOptions) {
  TORQFieldDefs f;
  f.Add("A", aftInteger);
  f.Add("B", aftString, 60);
  TORQIndexDefs ix;
  TORQIndexOptions o;
  o.Unique = true;
  o.Descending = true;
  o.CaseInsensitive = true;
  // The column list "a;B" is matched against the field names without regard to case. The fifth
  // argument "B" makes only column B descending, while CaseInsensitive applies to both columns.
  TORQIndexDef& d = ix.Add("IX", "a;B", o, f, "B", "");
  d.ObjectId = 3;
  EXPECT_FALSE(d.Columns[0].Descending);
  EXPECT_TRUE(d.Columns[1].Descending);
  EXPECT_TRUE(d.Columns[0].CaseInsensitive && d.Columns[1].CaseInsensitive);
  EXPECT_EQ(d.Columns[0].FieldName, "A") << "the field's own spelling";
  EXPECT_EQ(Save(ix), B({1, 0, 0, 0, 2, 'I', 'X', 3, 0, 0, 0, 0, 0xFF, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                         1, 'A', 0, 0xFF, 20, 0, 0, 0, 1, 'B', 0xFF, 0xFF, 20, 0, 0, 0}));
  // An index over the unknown field C and an index with an empty name are each refused with their
  // own error.
  EXPECT_EQ(NativeErrorOf([&] { ix.Add("IY", "C", o, f); }), 31393);
  EXPECT_EQ(NativeErrorOf([&] { ix.Add("", "A", o, f); }), 31392);
}

TEST(Metadata, ConstraintBytes) {
  TORQConstraintDefs c;
  auto& nn = c.CreateAndAdd(ctNotNull);
  nn.Name = "N";
  nn.ObjectId = 9;
  nn.Ids = {-1, -1, 4};
  nn.Names = {"", "", "AB"};
  TORQIndexDef pk;
  pk.Name = "PK";
  pk.ObjectId = 5;
  pk.Primary = true;
  pk.Columns = {{"A"}, {"B"}};
  // Builds a primary key constraint from the index. Its name is "C_" plus the index name and each
  // column, joined by '$', which gives "C_PK$A$B".
  TORQConstraintDef* p = c.AddFromIndex(pk);
  ASSERT_NE(p, nullptr);
  p->ObjectId = 6;
  EXPECT_EQ(p->Name, "C_PK$A$B");
  std::vector<uint8_t> want = B({2, 0, 0, 0, ctNotNull, 1, 'N', 9, 0, 0, 0});
  Append(want, B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0}));
  Append(want, B({1, 0, 1, 0, 3, 2, 'A', 'B'}));
  Append(want, B({ctPrimary, 8, 'C', '_', 'P', 'K', '$', 'A', '$', 'B', 6, 0, 0, 0}));
  Append(want, B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0}));
  Append(want, B({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 3, 0, 0, 0, 2, 'P', 'K'}));
  Append(want, B({2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 1, 'A', 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 1, 'B'}));
  EXPECT_EQ(Save(c), want);

  TORQConstraintDefs back;
  // The NOT NULL names, including "AB", and the primary key columns come back from the saved
  // block.
  Load(back, want);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back[0].Names[2], "AB");
  EXPECT_EQ(back[1].Type, ctPrimary);
  EXPECT_EQ(static_cast<TORQConstraintDefUnique&>(back[1]).Columns[1].Name, "B");
}

TEST(Metadata, CheckConstraintRoundTripAndLongNames) {
  TORQConstraintDefs c;
  auto& ck = static_cast<TORQConstraintDefCheck&>(c.CreateAndAdd(ctCheck));
  ck.Names = {std::string(255, 'x'), "", "F"};
  ck.MinValue.SetAsInt32(1);
  TORQConstraintDefs back;
  Load(back, Save(c));
  auto& b = static_cast<TORQConstraintDefCheck&>(back[0]);
  EXPECT_EQ(b.Names[0], std::string(255, 'x')) << "a 255-character name survives its wrapped length byte";
  EXPECT_EQ(b.MinValue.AsInt32(), 1);
  // A MaxValue that was never set stays NULL after the round trip.
  EXPECT_TRUE(b.MaxValue.IsNull());
}

TEST(Metadata, RefusedContent) {
  TORQConstraintDefs c;
  try {
    // A block declaring one constraint of type 1 is refused with that type named in the message.
    Load(c, B({1, 0, 0, 0, 1}));
    FAIL();
  } catch (const EORQException& e) {
    EXPECT_NE(std::string(e.what()).find("Unknown Constraint Type: '1'"), std::string::npos);
  }
  // Every truncation of a valid block fails cleanly.
  TORQFieldDefs f;
  f.Add("NAME", aftString, 10).Default.SetAsString("abc");
  auto bytes = Save(f);
  // Every proper prefix of the saved block, from empty up to one byte short, must throw instead of
  // reading past its end.
  for (size_t n = 0; n < bytes.size(); ++n) {
    TORQFieldDefs back;
    EXPECT_THROW(Load(back, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n))), Exception) << n;
  }
  TORQFieldDefs dup;
  dup.Add("A", aftInteger);
  dup.Add("a", aftInteger);
  TORQFieldDefs target;
  // Names that differ only in case collide when the list is assigned into another list.
  EXPECT_EQ(NativeErrorOf([&] { target.Assign(dup); }), 31366);
  // Add refuses field type 0.
  EXPECT_EQ(NativeErrorOf([&] { dup.Add("X", 0); }), 31290);
}

TEST(Metadata, CreateChecks) {
  struct Case {
    uint8_t type;
    int32_t size;
    std::function<void(TORQFieldDef&)> tweak;
    int error;
  };
  const Case cases[] = {
      {aftString, 0, [](TORQFieldDef&) {}, 31370},
      {aftBytes, -1, [](TORQFieldDef&) {}, 31370},
      {aftBlob, 0, [](TORQFieldDef& d) { d.BlobCompression = 1; }, 31371},
      {aftBlob, 0, [](TORQFieldDef& d) { d.BlobBlockSize = 0; }, 10421},
      {aftInteger, 0, [](TORQFieldDef& d) { d.Name.clear(); }, 31369},
      {aftInteger, 0, [](TORQFieldDef&) {}, 0},
  };
  // Each case changes one field before validating. 0 means ValidateForCreate passes, and a failure
  // reports the field type.
  for (const auto& c : cases) {
    TORQFieldDefs f;
    c.tweak(f.Add("F", c.type, c.size));
    EXPECT_EQ(NativeErrorOf([&] { f.ValidateForCreate("T"); }), c.error) << int(c.type);
  }
}

TEST(Constraints, NamingBindingAndChecking) {
  TORQTableMetadata m;
  m.Fields.Add("A", aftInteger).ObjectId = 11;
  m.Fields.Add("B", aftString, 5).ObjectId = 12;
  auto& nn = m.Constraints.CreateAndAdd(ctNotNull);
  nn.Names[2] = "A";
  auto& nn2 = m.Constraints.CreateAndAdd(ctNotNull);
  nn2.Names[2] = "A";
  auto& ck = static_cast<TORQConstraintDefCheck&>(m.Constraints.CreateAndAdd(ctCheck));
  ck.Names[2] = "b";
  ck.MinValue.SetAsString("b");
  ck.MaxValue.SetAsString("d");
  TORQBaseConstraintManager cm(m);
  // Both NOT NULL constraints on A get the same base name, so the second one gets a suffix from
  // RandomBelow65535, fixed here at 42.
  cm.RandomBelow65535 = [] { return 42; };
  cm.NameConstraints();
  // Binding stores the named field's ObjectId in Ids[2], matching names without regard to case, so
  // "b" resolves to B's 12.
  cm.BindConstraints();
  EXPECT_EQ(m.Constraints[0].Name, "$C_NotNull$$A");
  EXPECT_EQ(m.Constraints[1].Name, "$C_NotNull$$A42");
  EXPECT_EQ(m.Constraints[2].Name, "$C_Check$$b");
  EXPECT_EQ(m.Constraints[0].Ids[2], 11);
  EXPECT_EQ(m.Constraints[2].Ids[2], 12);

  TORQRecordLayout layout = m.Fields.Layout();
  auto rec = layout.NewMemoryRecord();
  TORQConstraintCheck k;
  k.Record = rec.data();
  k.Raise = false;
  // A new record leaves A NULL, so the NOT NULL check fails. With Raise false, Check returns false
  // instead of throwing.
  EXPECT_FALSE(cm.Check(k, layout, nullptr));
  k.Raise = true;
  try {
    cm.Check(k, layout, nullptr);
    FAIL();
  } catch (const EORQException& e) {
    EXPECT_EQ(e.NativeError(), 30026);
    EXPECT_NE(std::string(e.what()).find("Constraint '$C_NotNull$$A' violated. Value in field 'A' cannot be null"),
              std::string::npos);
  }
  TORQVariant v;
  v.SetAsInt32(1);
  layout.SetValue(rec.data(), 0, v);
  EXPECT_TRUE(cm.Check(k, layout, nullptr)) << "a NULL is not range-checked";
  struct Case {
    const char* text;
    int error;
  };
  // The range runs from "b" to "d" in string order, with both ends included. "a" is below it, "cz"
  // is inside it and "da" is above it.
  for (const Case& c : {Case{"a", 30029}, Case{"b", 0}, Case{"cz", 0}, Case{"d", 0}, Case{"da", 30030}}) {
    v.Clear();
    v.SetAsString(c.text);
    layout.SetValue(rec.data(), 1, v);
    EXPECT_EQ(NativeErrorOf([&] { cm.Check(k, layout, nullptr); }), c.error) << c.text;
  }

  auto& bad = m.Constraints.CreateAndAdd(ctNotNull);
  bad.Names[2] = "Z";
  // A NOT NULL naming the missing field Z makes binding fail.
  EXPECT_EQ(NativeErrorOf([&] { cm.BindConstraints(); }), 30027);
}

// A stub key checker. It records the last index id asked about and answers with allow.
class FakeKeys : public TORQKeyChecker {
 public:
  bool allow = true;
  int32_t asked = -1;
  bool CanInsertKey(int32_t, int32_t indexId, const uint8_t*) override {
    asked = indexId;
    return allow;
  }
  bool CanChangeKey(int32_t, int32_t indexId, const uint8_t*, const uint8_t*, const TORQRecordId&) override {
    asked = indexId;
    return allow;
  }
};

TEST(Constraints, KeyConstraintsAskTheirIndex) {
  TORQTableMetadata m;
  m.Fields.Add("A", aftInteger).ObjectId = 1;
  m.Fields.Add("B", aftInteger).ObjectId = 2;
  TORQIndexOptions o;
  o.Primary = true;
  // A primary key over A;B, bound to the index whose ObjectId is 50.
  TORQIndexDef& pk = m.Indexes.Add("PK", "A;B", o, m.Fields);
  pk.ObjectId = 50;
  m.Constraints.AddFromIndex(pk);
  TORQBaseConstraintManager cm(m);
  cm.BindConstraints();
  TORQRecordLayout layout = m.Fields.Layout();
  auto rec = layout.NewMemoryRecord();
  FakeKeys keys;
  TORQConstraintCheck k;
  k.Record = rec.data();
  k.CheckKeys = true;
  k.RecordCount = 5;
  // When both key columns are NULL the check fails before the checker is asked.
  EXPECT_EQ(NativeErrorOf([&] { cm.Check(k, layout, &keys); }), 30330) << "all key columns NULL";
  TORQVariant v;
  v.SetAsInt32(3);
  // Setting B to 3 makes the key not all NULL. A refusing checker then gives 30319, and asked
  // shows index 50 was consulted.
  layout.SetValue(rec.data(), 1, v);
  keys.allow = false;
  EXPECT_EQ(NativeErrorOf([&] { cm.Check(k, layout, &keys); }), 30319);
  EXPECT_EQ(keys.asked, 50);
  k.RecordCount = 0;
  // With RecordCount 0, or with CheckKeys false, Check passes even though the checker still
  // refuses.
  EXPECT_TRUE(cm.Check(k, layout, &keys)) << "no duplicate in an empty table";
  k.CheckKeys = false;
  k.RecordCount = 5;
  EXPECT_TRUE(cm.Check(k, layout, &keys));
  // Deleting the index leaves the primary constraint nothing to bind to, so binding fails.
  m.Indexes.Delete(0);
  EXPECT_EQ(NativeErrorOf([&] { cm.BindConstraints(); }), 30325);
}

}  // namespace
}  // namespace duz
