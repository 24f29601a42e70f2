// The type catalogue: each lookup direction takes the first matching row.
#include <gtest/gtest.h>

#include "sqlengine/orq_exception.h"
#include "sqlengine/storage/records/field_type_catalogue.h"

namespace duz {
namespace {

// Name lookup ignores letter case ("char", "WideVarchar"), and several names lead to one advanced
// type. Each advanced type then gives its base type and dataset number.
TEST(TypeCatalogue, NamesMapToAdvancedBaseAndDataset) {
  struct Case {
    const char* name;
    int advanced, base, dataset;
  };
  const Case cases[] = {
      {"char", aftChar, bftChar, 23},          {"VARCHAR2", aftString, bftVarchar, 1},
      {"WideVarchar", aftWideString, bftWideVarchar, 24}, {"SIGNEDINT8", aftShortint, bftSignedInt8, 2},
      {"INT64", aftLargeint, bftSignedInt64, 25}, {"UNSIGNEDINT32", aftCardinal, bftUnsignedInt32, 25},
      {"AUTOINC", aftAutoInc, bftSignedInt32, 14}, {"AUTOINCLARGEINT", aftAutoIncLargeint, bftSignedInt64, 25},
      {"FLOAT", aftDouble, bftDouble, 6},      {"EXTENDED", aftExtended, bftExtended, 6},
      {"BIT", aftBoolean, bftBoolean, 5},      {"MONEY", aftCurrency, bftCurrency, 7},
      {"TIMESTAMP", aftTimeStamp, bftDateTime, 36}, {"VARBYTES", aftVarBytes, bftVarBytes, 13},
      {"GRAPHIC", aftGraphic, bftBlob, 17},    {"CLOB", aftMemo, bftClob, 16},
      {"WIDECLOB", aftWideMemo, bftWideClob, 15}, {"GUID", aftGuid, bftChar, 35},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t adv = SQLNameToAdvancedType(c.name);
    EXPECT_EQ(adv, c.advanced);
    EXPECT_EQ(AdvancedToBaseType(adv), c.base);
    EXPECT_EQ(AdvancedToDatasetType(adv), c.dataset);
  }
  // An unknown name gives 0 rather than throwing.
  EXPECT_EQ(SQLNameToAdvancedType("NUMBER"), 0);
}

TEST(TypeCatalogue, ReverseLookupsTakeTheFirstRow) {
  // Several advanced types share a base type; the first row wins.
  EXPECT_EQ(BaseToAdvancedType(bftSignedInt32), aftInteger);
  EXPECT_EQ(BaseToAdvancedType(bftChar), aftChar);
  EXPECT_EQ(BaseToAdvancedType(bftBlob), aftBlob);
  EXPECT_EQ(BaseToAdvancedType(bftDateTime), aftDateTime);
  // Reverse lookups take the first row with the number. WIDECLOB has dataset 15 above, yet 15 maps
  // back to aftBlob, so an earlier row with 15 belongs to aftBlob.
  EXPECT_EQ(DatasetToAdvancedType(6), aftDouble);
  EXPECT_EQ(DatasetToAdvancedType(8), aftDouble);  // BCD surfaces as FLOAT
  EXPECT_EQ(DatasetToAdvancedType(14), aftAutoInc);
  EXPECT_EQ(DatasetToAdvancedType(24), aftWideChar);
  for (int blobLike : {15, 19, 20, 21, 30, 31}) EXPECT_EQ(DatasetToAdvancedType(blobLike), aftBlob) << blobLike;
  // Names also come from the first row: aftDouble is named FLOAT, and bftClob is named MEMO even
  // though CLOB also maps to it. Unknown numbers give the text "Unknown" instead of throwing.
  EXPECT_EQ(AdvancedTypeName(aftDouble), "FLOAT");
  EXPECT_EQ(AdvancedTypeName(aftString), "STRING");
  EXPECT_EQ(BaseTypeCatalogueName(bftClob), "MEMO");
  EXPECT_EQ(AdvancedTypeName(99), "Unknown");
  EXPECT_EQ(BaseTypeCatalogueName(0), "Unknown");
}

TEST(TypeCatalogue, UnknownTypesAreRefused) {
  try {
    // Unlike the name functions, this lookup throws for a dataset number no row has, with native
    // error 30289.
    DatasetToAdvancedType(22);
    FAIL();
  } catch (const EORQException& e) {
    EXPECT_EQ(e.NativeError(), 30289);
    EXPECT_NE(std::string(e.what()).find("Unknown DataType: '22'"), std::string::npos);
  }
  // RequireBaseType throws when no base type exists (here for 0) and otherwise returns it, as with
  // GUID's CHAR.
  EXPECT_THROW(RequireBaseType(0), EORQException);
  EXPECT_EQ(RequireBaseType(aftGuid), bftChar);
}

TEST(TypeCatalogue, EveryRowIsConsistentWithItsFirstAdvancedRow) {
  // Rows of one advanced type never disagree on the base type.
  for (const auto& row : SQLFieldTypes()) EXPECT_EQ(AdvancedToBaseType(row.AdvancedType), row.BaseType) << row.Name;
}

}  // namespace
}  // namespace duz
