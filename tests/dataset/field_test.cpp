/*
 * Tests TField conversions on a MemDataSet whose SetUp defines one field of each native type and
 * appends a single record, left in insert state. Each setter converts a value to the field's
 * stored form and checks its range or syntax. When it cannot, the setter raises an EDatabaseError
 * naming the field and writes nothing. Getters convert back, and a null field reads as empty text
 * or zero. Blobs go through streams from CreateBlobStream, and any write needs the dataset to be
 * in edit or insert mode.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "dataset/convert.h"
#include "dataset/db_error.h"
#include "dataset/stream_error.h"
#include "fixture.h"

namespace duz::test {
namespace {

// One record with a field of every native type, in edit state.
class FieldTest : public ::testing::Test {
 protected:
  // Definitions are added before Open builds the fields; Append then leaves a new record in insert
  // state, so every test can write to it.
  void SetUp() override {
    auto& d = ds.FieldDefs();
    d.Add("S", ftString, 5);
    d.Add("FC", ftFixedChar, 4);
    d.Add("W", ftWideString, 3);
    d.Add("Sm", ftSmallint);
    d.Add("Wo", ftWord);
    d.Add("I", ftInteger);
    d.Add("AI", ftAutoInc);
    d.Add("L", ftLargeint);
    d.Add("B", ftBoolean);
    d.Add("F", ftFloat);
    d.Add("C", ftCurrency);
    d.Add("D", ftDate);
    d.Add("T", ftTime);
    d.Add("DT", ftDateTime);
    d.Add("By", ftBytes, 3);
    d.Add("VB", ftVarBytes, 4);
    d.Add("M", ftMemo);
    d.Add("G", ftGraphic);
    ds.Open();
    ds.Append();
  }
  // Looks up a field of ds by name.
  TField& F(const char* name) { return ds.FieldByName(name); }
  // Returns the message of the EDatabaseError that f throws, or "(no error)"; an exception of any
  // other type propagates.
  std::string Error(const std::function<void()>& f) {
    try {
      f();
    } catch (const EDatabaseError& e) {
      return e.what();
    }
    return "(no error)";
  }
  MemDataSet ds;
};

TEST_F(FieldTest, NewRecordFieldsAreNullAndReadAsZeroValues) {
  // Every field of the new record, whatever its type, is null and reads as empty text and as a
  // null Variant.
  for (int i = 0; i < ds.FieldCount(); ++i) {
    TField& f = ds.Fields()[i];
    EXPECT_TRUE(f.IsNull()) << f.FieldName();
    EXPECT_EQ(f.AsString(), "") << f.FieldName();
    EXPECT_TRUE(f.AsVariant().IsNull()) << f.FieldName();
  }
  EXPECT_EQ(F("I").AsInteger(), 0);
  EXPECT_EQ(F("F").AsFloat(), 0.0);
  EXPECT_FALSE(F("B").AsBoolean());
  EXPECT_EQ(F("D").AsDateTime(), 0.0);
}

TEST_F(FieldTest, TextIsCutToTheFieldSize) {
  F("S").SetAsString("abcdefgh");
  EXPECT_EQ(F("S").AsString(), "abcde");
  char raw[6];
  ASSERT_TRUE(F("S").GetData(raw));
  EXPECT_EQ(std::string(raw, 6), std::string("abcde\0", 6));  // NUL-terminated, Size + 1 bytes
  F("FC").SetAsString("ab  ");
  EXPECT_EQ(F("FC").AsString(), "ab");  // fixed-width text reads without its padding
  F("W").SetAsString("\xE9t\xE9s");     // Windows-1252 "étés"
  // The wide field holds three characters, so the fourth is cut off; AsString gives single-byte
  // text, and the Variant gives UTF-16.
  EXPECT_EQ(F("W").AsString(), "\xE9t\xE9");
  EXPECT_EQ(F("W").AsVariant().AsWideString(), u"été");
  F("W").SetAsVariant(Variant(u"\u0416\u20ac!?"));  // beyond Windows-1252, kept as UTF-16
  EXPECT_EQ(F("W").AsVariant().AsWideString(), u"\u0416\u20ac!");
  // AsString maps the text to single bytes, and a character that cannot be mapped becomes '?'.
  EXPECT_EQ(F("W").AsString(), "?\x80!");
  F("S").SetAsString("");
  EXPECT_FALSE(F("S").IsNull());  // empty text is a value for text fields
}

TEST_F(FieldTest, NativeFormsOfNumbersAndDates) {
  F("Sm").SetAsInteger(-2);
  F("B").SetAsBoolean(true);
  // A Date field keeps only the day, so the added hours are lost.
  F("D").SetAsDateTime(EncodeDate(2026, 12, 9) + EncodeTime(10, 0, 0, 0));
  F("T").SetAsDateTime(EncodeTime(1, 2, 3, 4));
  F("DT").SetAsDateTime(EncodeDate(1899, 12, 31) + 0.5);
  int16_t sm = 0;
  uint16_t b = 0;
  int32_t d = 0, t = 0;
  double dt = 0;
  ASSERT_TRUE(F("Sm").GetData(&sm));
  ASSERT_TRUE(F("B").GetData(&b));
  ASSERT_TRUE(F("D").GetData(&d));
  ASSERT_TRUE(F("T").GetData(&t));
  ASSERT_TRUE(F("DT").GetData(&dt));
  EXPECT_EQ(sm, -2);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(d, 693594 + 46365);  // day number: the time is dropped
  // Time is stored as milliseconds since midnight: 1*3600000 + 2*60000 + 3*1000 + 4 = 3723004.
  EXPECT_EQ(t, 3723004);
  // DateTime is stored in milliseconds: day 693595 times 86400000, plus 43200000 for the half day.
  EXPECT_EQ(dt, 693595.0 * 86400000 + 43200000);
  // Dates are formatted day first, as dd/mm/yyyy.
  EXPECT_EQ(F("D").AsString(), "09/12/2026");
  EXPECT_EQ(F("T").AsString(), "01:02:03");
  EXPECT_EQ(F("DT").AsString(), "31/12/1899 12:00:00");
  // AsFloat counts days so that 31/12/1899 is day 1, which makes noon on that day 1.5.
  EXPECT_EQ(F("DT").AsFloat(), 1.5);
}

TEST_F(FieldTest, TextConvertsToEachType) {
  struct Case {
    const char* field;
    const char* text;
    std::string readBack;
  };
  // Integers accept leading blanks and a '$' hex prefix, Booleans accept a leading part of True or
  // False such as "t" or "FAL", and times accept AM/PM.
  const Case cases[] = {
      {"Sm", " -12", "-12"},
      {"Wo", "65535", "65535"},
      {"I", "$FF", "255"},
      {"L", "-9223372036854775808", "-9223372036854775808"},
      {"F", "1.5e3", "1500"},
      {"C", "12.3456", "12.3456"},
      {"B", "t", "True"},
      {"B", "FAL", "False"},
      {"D", "1/2/2026", "01/02/2026"},
      {"T", "10:30 PM", "22:30:00"},
      {"DT", "24/12/2026 18:00", "24/12/2026 18:00:00"},
      {"By", "ab", std::string("ab\0", 3)},  // fixed size, zero-filled
      {"VB", "xyz", "xyz"},                   // its own length
      {"M", "memo text", "memo text"},
  };
  for (const Case& c : cases) {
    F(c.field).SetAsString(c.text);
    EXPECT_EQ(F(c.field).AsString(), c.readBack) << c.field;
  }
  F("I").SetAsString("");
  EXPECT_TRUE(F("I").IsNull());  // empty text clears a non-text field
}

TEST_F(FieldTest, BadTextAndOutOfRangeValuesAreRefused) {
  // Each refusal raises before anything is stored, as the null check at the end confirms.
  EXPECT_EQ(Error([&] { F("I").SetAsString("12a"); }), "'12a' is not a valid integer value for field 'I'");
  EXPECT_EQ(Error([&] { F("F").SetAsString("1,5"); }), "'1,5' is not a valid floating point value for field 'F'");
  EXPECT_EQ(Error([&] { F("B").SetAsString("yes"); }), "'yes' is not a valid boolean value for field 'B'");
  EXPECT_EQ(Error([&] { F("D").SetAsString("31/02/2026"); }), "'31/02/2026' is not a valid date");
  EXPECT_EQ(Error([&] { F("T").SetAsString("25:00"); }), "'25:00' is not a valid time");
  // The allowed ranges follow the stored width: Smallint is 16-bit signed, Word is 16-bit
  // unsigned, and Integer is 32-bit signed.
  EXPECT_EQ(Error([&] { F("Sm").SetAsInteger(40000); }),
            "40000 is not a valid value for field 'Sm'. The allowed range is -32768 to 32767");
  EXPECT_EQ(Error([&] { F("Wo").SetAsInteger(-1); }),
            "-1 is not a valid value for field 'Wo'. The allowed range is 0 to 65535");
  EXPECT_EQ(Error([&] { F("I").SetAsLargeInt(1LL << 40); }),
            "1099511627776 is not a valid value for field 'I'. The allowed range is -2147483648 to 2147483647");
  // 2^63 does not fit in a Largeint, and the message shows the value in its floating-point text
  // form.
  EXPECT_EQ(Error([&] { F("L").SetAsFloat(9223372036854775808.0); }),
            "9.22337203685478E18 is not a valid value for field 'L'. The allowed range is -9223372036854775808 to "
            "9223372036854775807");
  EXPECT_EQ(Error([&] { F("I").SetAsFloat(1e12); }),
            "1000000000000 is not a valid value for field 'I'. The allowed range is -2147483648 to 2147483647");
  EXPECT_TRUE(F("I").IsNull());  // nothing was written
}

TEST_F(FieldTest, ImpossibleConversionsNameTheFieldAndType) {
  F("B").SetAsBoolean(true);
  F("D").SetAsDateTime(1);
  F("S").SetAsString("x");
  // A read the type cannot serve names the field and the asked type, but text that fails to parse
  // gives the parse message instead.
  EXPECT_EQ(Error([&] { (void)F("B").AsInteger(); }), "Cannot access field 'B' as type Integer");
  EXPECT_EQ(Error([&] { (void)F("D").AsBoolean(); }), "Cannot access field 'D' as type Boolean");
  EXPECT_EQ(Error([&] { (void)F("I").AsDateTime(); }), "Cannot access field 'I' as type DateTime");
  EXPECT_EQ(Error([&] { F("M").SetAsInteger(1); }), "Cannot access field 'M' as type Integer");
  EXPECT_EQ(Error([&] { (void)F("S").AsInteger(); }), "'x' is not a valid integer value for field 'S'");
  EXPECT_EQ(Error([&] { F("S").CreateBlobStream(bmRead); }), "Cannot access field 'S' as type Blob");
}

TEST_F(FieldTest, NumbersConvertBetweenFieldKinds) {
  F("F").SetAsFloat(2.5);
  EXPECT_EQ(F("F").AsInteger(), 2);  // half to even
  F("F").SetAsFloat(3.5);
  EXPECT_EQ(F("F").AsInteger(), 4);
  F("I").SetAsFloat(-7.5);
  // Written to an Integer, -7.5 rounds to the even value -8, so it reads back as -8.0.
  EXPECT_EQ(F("I").AsInteger(), -8);
  EXPECT_EQ(F("I").AsFloat(), -8.0);
  F("S").SetAsFloat(0.25);
  EXPECT_EQ(F("S").AsString(), "0.25");
  EXPECT_EQ(F("S").AsFloat(), 0.25);
  F("S").SetAsBoolean(true);
  // A Boolean written to a text field is stored as "T".
  EXPECT_EQ(F("S").AsString(), "T");
  EXPECT_TRUE(F("S").AsBoolean());
  F("C").SetAsCurrency(1.25);
  EXPECT_EQ(F("C").AsCurrency(), 1.25);
}

TEST_F(FieldTest, VariantsCarryTheFieldsKind) {
  F("S").SetAsString("txt");
  F("Sm").SetAsInteger(5);
  F("I").SetAsInteger(6);
  F("L").SetAsLargeInt(7);
  F("B").SetAsBoolean(false);
  F("F").SetAsFloat(1.5);
  F("D").SetAsDateTime(2);
  F("M").SetAsString("m");
  F("G").SetAsString(std::string("\x00\x01", 2));
  // AsVariant keeps the storage kind: Smallint gives int16_t, Largeint gives int64_t, Date gives a
  // DateTime, Graphic gives raw bytes, and Memo gives text.
  EXPECT_EQ(F("S").AsVariant(), Variant("txt"));
  EXPECT_EQ(F("Sm").AsVariant(), Variant(int16_t{5}));
  EXPECT_EQ(F("I").AsVariant(), Variant(6));
  EXPECT_EQ(F("L").AsVariant(), Variant(int64_t{7}));
  EXPECT_EQ(F("B").AsVariant(), Variant(false));
  EXPECT_EQ(F("F").AsVariant(), Variant(1.5));
  EXPECT_EQ(F("D").AsVariant(), Variant::DateTime(2));
  EXPECT_EQ(F("M").AsVariant(), Variant("m"));
  EXPECT_EQ(F("G").AsVariant(), Variant::Bytes(std::string("\x00\x01", 2)));
}

TEST_F(FieldTest, VariantsConvertOnWrite) {
  F("I").SetAsVariant(Variant("42"));
  EXPECT_EQ(F("I").AsInteger(), 42);
  // 2.5 rounds half to even, to 2.
  F("I").SetAsVariant(Variant(2.5));
  EXPECT_EQ(F("I").AsInteger(), 2);
  F("S").SetAsVariant(Variant(12));
  EXPECT_EQ(F("S").AsString(), "12");
  F("D").SetAsVariant(Variant("02/01/2026"));
  EXPECT_EQ(F("D").AsDateTime(), EncodeDate(2026, 1, 2));
  // Zero converts to False.
  F("B").SetAsVariant(Variant(0));
  EXPECT_FALSE(F("B").AsBoolean());
  F("I").SetAsVariant(Variant::Null());
  EXPECT_TRUE(F("I").IsNull());
  // A Boolean Variant cannot go into a Date field, and the message names both types.
  EXPECT_EQ(Error([&] { F("D").SetAsVariant(Variant(true)); }),
            "Could not convert variant of type (Boolean) into type (Date)");
  EXPECT_EQ(Error([&] { F("I").SetAsVariant(Variant("x")); }), "'x' is not a valid integer value for field 'I'");
}

TEST_F(FieldTest, BlobsGoThroughStreams) {
  {
    auto out = F("G").CreateBlobStream(bmWrite);
    out->WriteBuffer("abc", 3);
    out->WriteBuffer("def", 3);
  }  // the stream hands its content over when it goes
  EXPECT_EQ(F("G").AsString(), "abcdef");
  EXPECT_EQ(F("G").BlobSize(), 6);
  {
    // bmReadWrite starts with the current six bytes, so seeking to the end and writing appends to
    // them.
    auto rw = F("G").CreateBlobStream(bmReadWrite);
    EXPECT_EQ(rw->Size(), 6);
    rw->Seek(0, TSeekOrigin::soEnd);
    rw->WriteBuffer("!", 1);
    rw->Flush();
  }
  EXPECT_EQ(F("G").AsString(), "abcdef!");
  {
    auto reader = F("G").CreateBlobStream(bmRead);
    char buf[3];
    reader->ReadBuffer(buf, 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
    EXPECT_THROW(reader->WriteBuffer("zz", 2), EStreamError);  // a read stream changes nothing
  }
  EXPECT_EQ(F("G").AsString(), "abcdef!");
  F("G").CreateBlobStream(bmWrite);  // opening for writing empties it
  EXPECT_TRUE(F("G").IsNull());
  TMemoryStream source("loaded");
  // LoadFromStream and SaveToStream copy the whole content into and out of the field.
  F("M").LoadFromStream(source);
  TMemoryStream target;
  F("M").SaveToStream(target);
  EXPECT_EQ(target.Data(), "loaded");
  ds.Post();
  // Post writes the blob to storage along with the record.
  EXPECT_EQ(ds.StoredBlob(0, "M"), "loaded");
}

TEST_F(FieldTest, BlobWritesNeedEditModeAndMarkTheRecordModified) {
  ds.Cancel();
  // Cancel drops the appended record, and AppendRecord with no values adds and posts an empty one,
  // leaving browse state.
  ds.AppendRecord({});
  // In browse state, opening a blob for writing raises, but opening it for reading is allowed.
  EXPECT_EQ(Error([&] { F("M").CreateBlobStream(bmWrite); }), "Dataset not in edit or insert mode");
  EXPECT_NO_THROW(F("M").CreateBlobStream(bmRead));
  ds.Edit();
  EXPECT_FALSE(ds.Modified());
  F("M").SetAsString("note");
  // A blob write marks the record as modified, like any other field write.
  EXPECT_TRUE(ds.Modified());
  ds.Next();  // posted by the move
  EXPECT_EQ(ds.StoredBlob(0, "M"), "note");
  ds.Edit();
  F("M").SetReadOnly(true);
  // Even Clear is refused on a read-only field.
  EXPECT_EQ(Error([&] { F("M").Clear(); }), "Field 'M' cannot be modified");
}

TEST(FieldList, FindsFieldsByNameAndNumber) {
  MemDataSet ds;
  FillPeople(ds, {"Ann"});
  EXPECT_EQ(ds.FindField("AGE"), &ds.FieldByName("Age"));
  EXPECT_EQ(ds.FindField("nope"), nullptr);
  try {
    ds.FieldByName("nope");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field 'nope' not found");
  }
  // FieldByNumber counts from 1, while Index counts from 0.
  EXPECT_EQ(ds.Fields().FieldByNumber(2)->FieldName(), "Name");
  EXPECT_EQ(ds.FieldByName("Notes").Index(), 6);
  // Names are split and trimmed, and the list keeps the order in which they were asked for.
  const auto list = ds.GetFieldList("Name; Id");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1]->FieldName(), "Id");
  // Several names give an array of values in the order listed.
  EXPECT_EQ(ds.FieldValue("Id;Name"), Variant::Array({Variant(1), Variant("Ann")}));
  ds.Edit();
  // The array's values go to the listed fields in order.
  ds.SetFieldValue("Age;Name", Variant::Array({Variant(50), Variant("Zoe")}));
  EXPECT_EQ(ds.FieldValue("Name"), Variant("Zoe"));
  // A single non-array Variant for two fields raises.
  EXPECT_THROW(ds.SetFieldValue("Age;Name", Variant(1)), EDatabaseError);
}

}  // namespace
}  // namespace duz::test
