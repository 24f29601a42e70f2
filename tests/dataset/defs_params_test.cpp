/*
 * Tests the metadata that datasets rely on: field type numbers, names and storage sizes, lookups
 * in TFieldDefs and TIndexDefs, and SQL parameter parsing with TParams. Name lookups in these
 * three lists ignore case. Adding a duplicate field or index name raises an EDatabaseError that
 * quotes the rejected name.
 */
#include <gtest/gtest.h>

#include "dataset/db_error.h"
#include "dataset/field_defs.h"
#include "dataset/index_defs.h"
#include "dataset/params.h"

namespace duz {
namespace {

TEST(FieldType, NumbersAndNativeSizes) {
  EXPECT_EQ(ftString, 1);
  EXPECT_EQ(ftAutoInc, 14);
  EXPECT_EQ(ftGraphic, 17);
  EXPECT_EQ(ftFixedChar, 23);
  EXPECT_EQ(ftLargeint, 25);
  EXPECT_EQ(ftOraClob, 31);
  EXPECT_EQ(ftGuid, 35);
  EXPECT_EQ(ftTimeStamp, 36);
  EXPECT_STREQ(FieldTypeName(ftAutoInc), "AutoInc");
  // A type outside the known range is named "Unknown".
  EXPECT_STREQ(FieldTypeName(static_cast<TFieldType>(99)), "Unknown");
  // Sizes for a declared size of 10: a string adds a byte (11), a wide string takes two bytes for
  // each of those 11 (22), VarBytes adds two (12), and ftMemo and ftADT take 0.
  const std::pair<TFieldType, int> sizes[] = {{ftString, 11}, {ftWideString, 22}, {ftSmallint, 2}, {ftBoolean, 2},
                                              {ftInteger, 4}, {ftDate, 4},        {ftTime, 4},     {ftDateTime, 8},
                                              {ftFloat, 8},   {ftCurrency, 8},    {ftLargeint, 8}, {ftBytes, 10},
                                              {ftVarBytes, 12}, {ftMemo, 0},      {ftADT, 0}};
  for (const auto& [type, size] : sizes) EXPECT_EQ(FieldDataSize(type, 10), size) << FieldTypeName(type);
  for (TFieldType t : {ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftOraBlob, ftOraClob})
    EXPECT_TRUE(IsBlobType(t)) << FieldTypeName(t);
  EXPECT_FALSE(IsBlobType(ftCursor));
  EXPECT_TRUE(IsMemoType(ftOraClob));
  EXPECT_FALSE(IsMemoType(ftGraphic));
}

TEST(FieldDefs, NumbersNamesAndRefusesDuplicates) {
  TFieldDefs defs;
  defs.Add("Id", ftAutoInc);
  TFieldDef& name = defs.Add("Name", ftString, 30, true);
  EXPECT_EQ(name.FieldNo(), 2);
  // A string of 30 characters needs 31 bytes.
  EXPECT_EQ(name.DataSize(), 31);
  EXPECT_TRUE(name.Required());
  // IndexOf counts from 0, while FieldNo counts from 1.
  EXPECT_EQ(defs.IndexOf("NAME"), 1);
  EXPECT_EQ(defs.Find("nope"), nullptr);
  try {
    // Names match without regard to case, so "id" collides with "Id".
    defs.Add("id", ftInteger);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Duplicate field name 'id'");
  }
  EXPECT_THROW(defs.Add("", ftInteger), EDatabaseError);
  EXPECT_THROW(defs.FindOrRaise("x"), EDatabaseError);
  EXPECT_EQ(defs.Names(), (std::vector<std::string>{"Id", "Name"}));
}

TEST(IndexDefs, FieldListsAndSearch) {
  // Both ';' and ',' separate names; blanks around a name are trimmed, and empty entries are
  // dropped.
  EXPECT_EQ(SplitFieldNames(" A ;B;; C,D"), (std::vector<std::string>{"A", "B", "C", "D"}));
  TIndexDefs defs;
  defs.Add("", "Id", {.Primary = true, .Unique = true});
  defs.Add("ByName", "Name;Town", {.CaseInsensitive = true});
  defs.Add("ByNameCS", "Name");
  EXPECT_EQ(defs.FindPrimary()->Fields(), "Id");
  // Given a leading part of an index's fields, "name" with the flag set finds the case-insensitive
  // ByName, and "Name" without it finds ByNameCS.
  EXPECT_EQ(defs.GetIndexForFields("name", true)->Name(), "ByName");
  EXPECT_EQ(defs.GetIndexForFields("NAME;town", true)->Name(), "ByName");
  EXPECT_EQ(defs.GetIndexForFields("Name", false)->Name(), "ByNameCS");
  // Town is not the leading field of any index, and no index covers three fields.
  EXPECT_EQ(defs.GetIndexForFields("Town", true), nullptr);
  EXPECT_EQ(defs.GetIndexForFields("Name;Town;Zip", true), nullptr);
  try {
    defs.Add("byname", "X");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Duplicate index name 'byname'");
  }
  try {
    defs.FindOrRaise("Other");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Index 'Other' not found");
  }
}

TEST(Params, ParseSQLFindsEveryOccurrence) {
  TParams params;
  const std::string sql = params.ParseSQL(
      "SELECT ':x', \"a:b\" FROM T WHERE ID_Vente = :ID_Vente OR P = :\"odd name\" AND Q = :ID_Vente::int", true);
  EXPECT_EQ(sql, "SELECT ':x', \"a:b\" FROM T WHERE ID_Vente = ? OR P = ? AND Q = ?:int");
  ASSERT_EQ(params.Count(), 3);
  EXPECT_EQ(params[0].Name(), "ID_Vente");
  EXPECT_EQ(params[1].Name(), "odd name");
  // A repeated name gets a parameter of its own rather than reusing the first one.
  EXPECT_EQ(params[2].Name(), "ID_Vente");
  // ParamByName ignores case and returns the first of the duplicates.
  EXPECT_EQ(&params.ParamByName("id_vente"), &params[0]);
  try {
    params.ParamByName("ID_Achat");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Parameter 'ID_Achat' not found");
  }
  params.ParseSQL("SELECT 1 WHERE a = :b", false);  // without creating: the list stays
  EXPECT_EQ(params.Count(), 3);
}

TEST(Params, ValuesAndTypes) {
  TParams params;
  TParam& p = params.CreateParam(ftUnknown, "P");
  EXPECT_TRUE(p.IsNull());
  EXPECT_FALSE(p.Bound());
  EXPECT_EQ(p.AsInteger(), 0);
  EXPECT_EQ(p.AsString(), "");
  p.SetValue(Variant(12));
  EXPECT_EQ(p.DataType(), ftInteger);  // taken from the first value
  EXPECT_TRUE(p.Bound());
  EXPECT_EQ(p.AsString(), "12");
  p.SetValue(Variant("13"));
  EXPECT_EQ(p.DataType(), ftInteger);  // kept
  EXPECT_EQ(p.AsInteger(), 13);
  p.SetAsDateTime(2.5);
  EXPECT_EQ(p.DataType(), ftDateTime);
  p.SetAsMemo("text");
  EXPECT_EQ(p.DataType(), ftMemo);
  p.Clear();
  EXPECT_TRUE(p.IsNull());
  // Clear empties the value but keeps the type.
  EXPECT_EQ(p.DataType(), ftMemo);
  p.SetValue(Variant());
  EXPECT_TRUE(p.Value().IsNull());

  TParams copy;
  copy.CreateParam(ftUnknown, "p");
  params.ParamByName("P").SetAsCurrency(2.5);
  // AssignValues copies value and type into the parameter of the same name, whatever its case.
  copy.AssignValues(params);
  EXPECT_EQ(copy[0].DataType(), ftCurrency);
  EXPECT_EQ(copy[0].AsFloat(), 2.5);
  TParams all;
  // Assign replaces the whole list with copies of params, names included.
  all.Assign(params);
  EXPECT_EQ(all.Count(), 1);
  EXPECT_EQ(all[0].Name(), "P");
}

}  // namespace
}  // namespace duz
