// Reading a table through a cursor: physical and index order in both
// directions, record numbers, filters, locate, key search, positions and
// bookmarks, projections, and the errors of a cursor used wrongly.
#include "session_fixture.h"

#include "sqlengine/storage/records/record_page.h"

namespace duz {
namespace {

using test::ErrorOf;
using test::OpenTable;
using test::TextValue;
using test::IntValue;

// Each test gets its own temporary directory and a new file holding the fixture's sample Params
// rows, so one test's edits never reach another.
class CursorNavigation : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir / "nav.fdb";
    test::CreateParamsFile(path, test::SomeParams());
  }
  test::TempDir dir;
  std::string path;
};

TEST_F(CursorNavigation, PhysicalAndIndexOrderInBothDirections) {
  OpenTable t(test::FileSettings(path), "Params");
  // Index is the order to set, where empty means physical order; Order holds the ids expected when
  // reading forward.
  struct Case {
    std::string Index;
    std::vector<int> Order;
  };
  const std::vector<Case> cases = {
      {"", {3, 1, 5, 2, 4, 6}},          // insertion order in the record pages
      {"PK", {1, 2, 3, 4, 5, 6}},        // by ID_Prm
      {"ByName", {1, 2, 4, 5, 3, 6}},    // Alpha beta Delta epsilon gamma zeta, case ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Index);
    t.Cursor->SetIndexByName(c.Index);
    EXPECT_EQ(t.Ids(), c.Order);
    std::vector<int> backward(c.Order.rbegin(), c.Order.rend());
    EXPECT_EQ(t.IdsBackward(), backward);
    EXPECT_EQ(t.Cursor->GetRecordCount(), 6);
    // Record numbers follow the order, and setting one reads that record.
    for (size_t i = 0; i < c.Order.size(); ++i) {
      // Record numbers are 1-based: record number i + 1 is Order[i], and setting it then reading
      // nmCurrent gives that record back.
      t.Cursor->SetRecNo(static_cast<int64_t>(i + 1));
      ASSERT_EQ(t.Cursor->GetRecord(t.Buf(), nmCurrent), nrOk);
      EXPECT_EQ(t.Id(), c.Order[i]);
      EXPECT_EQ(t.Cursor->GetRecNo(), static_cast<int64_t>(i + 1));
    }
    // Stepping on from a record number continues in the same order.
    t.Cursor->SetRecNo(3);
    // After SetRecNo(3) the cursor is on Order[2]. Next reads Order[3], and two Priors step back
    // through Order[2] to Order[1].
    ASSERT_EQ(t.Cursor->GetRecord(t.Buf(), nmNext), nrOk);
    EXPECT_EQ(t.Id(), c.Order[3]);
    ASSERT_EQ(t.Cursor->GetRecord(t.Buf(), nmPrior), nrOk);
    ASSERT_EQ(t.Cursor->GetRecord(t.Buf(), nmPrior), nrOk);
    EXPECT_EQ(t.Id(), c.Order[1]);
  }
  // The loop ends with ByName still set, and its object id matches the second index definition.
  EXPECT_EQ(t.Cursor->IndexObjectId(), t.Cursor->IndexDefs()[1].ObjectId);
  // An unknown index name does not throw. The cursor drops to no index, shown by object id -1 and
  // an empty name.
  t.Cursor->SetIndexByName("NoSuchIndex");
  EXPECT_EQ(t.Cursor->IndexObjectId(), -1);
  EXPECT_EQ(t.Cursor->IndexName(), "");
  // With six records, record number 7 is out of range and raises error 20113.
  EXPECT_EQ(ErrorOf([&] { t.Cursor->SetRecNo(7); }).first, 20113);
}

TEST_F(CursorNavigation, EndsOfTheTable) {
  OpenTable t(test::FileSettings(path), "Params");
  t.Cursor->SetToBegin();
  // Before the first record, both Prior and Current report nrBof, and the record number is 0.
  EXPECT_EQ(t.Cursor->GetRecord(t.Buf(), nmPrior), nrBof);
  EXPECT_EQ(t.Cursor->GetRecord(t.Buf(), nmCurrent), nrBof);
  EXPECT_EQ(t.Cursor->GetRecNo(), 0);
  t.Cursor->SetToEnd();
  EXPECT_EQ(t.Cursor->GetRecord(t.Buf(), nmNext), nrEof);
  // From past the end, Prior reads the last record in physical order (3 1 5 2 4 6), which is id 6.
  ASSERT_EQ(t.Cursor->GetRecord(t.Buf(), nmPrior), nrOk);
  EXPECT_EQ(t.Id(), 6);
  // The buffer carries the record's position and the current flag.
  EXPECT_EQ(t.Buf()[t.Cursor->BookmarkFlagOffset()], bfCurrent);
  EXPECT_EQ(TORQCursor::PositionOf(t.Buf() + t.Cursor->BookmarkOffset()), t.Cursor->CurrentId());
}

TEST_F(CursorNavigation, FilterSelectsRecordsInEveryOrder) {
  OpenTable t(test::FileSettings(path), "Params");
  struct Case {
    std::string Filter;
    TORQFilterOptions Options;
    std::string Index;
    std::vector<int> Ids;
  };
  TORQFilterOptions ci;
  ci.CaseInsensitive = true;
  // Text filters compare case-sensitively unless CaseInsensitive is set, so 'alpha' misses Alpha
  // until ci is used. Matching records come back in the order of whichever index is current.
  const std::vector<Case> cases = {
      {"ID_Prm = 1", {}, "", {1}},
      {"ID_Prm = 2", {}, "PK", {2}},
      {"ID_Prm >= 3", {}, "", {3, 5, 4, 6}},
      {"ID_Prm >= 3", {}, "ByName", {4, 5, 3, 6}},
      {"Name = 'alpha'", {}, "", {}},
      {"Name = 'alpha'", ci, "", {1}},
      {"Memo IS NULL AND ID_Prm < 5", {}, "PK", {3, 4}},
      {"Value2 = 'none'", {}, "ByName", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Filter + " / " + c.Index);
    t.Cursor->SetIndexByName(c.Index);
    t.Cursor->SetFilter(c.Filter, c.Options);
    EXPECT_TRUE(t.Cursor->Filtered());
    EXPECT_EQ(t.Ids(), c.Ids);
    std::vector<int> backward(c.Ids.rbegin(), c.Ids.rend());
    EXPECT_EQ(t.IdsBackward(), backward);
    // Under a filter, the record count and record numbers cover only the records that pass it.
    EXPECT_EQ(t.Cursor->GetRecordCount(), static_cast<int64_t>(c.Ids.size()));
    for (size_t i = 0; i < c.Ids.size(); ++i) {
      t.Cursor->SetRecNo(static_cast<int64_t>(i + 1));
      ASSERT_EQ(t.Cursor->GetRecord(t.Buf(), nmCurrent), nrOk);
      EXPECT_EQ(t.Id(), c.Ids[i]);
      EXPECT_EQ(t.Cursor->GetRecNo(), static_cast<int64_t>(i + 1));
    }
  }
  // The bitmap holds one bit per record in physical order.
  t.Cursor->SetIndexByName("");
  t.Cursor->SetFilter("ID_Prm >= 5", {});
  EXPECT_EQ(t.Cursor->GetRecordCount(), 2);
  // In physical order 3 1 5 2 4 6, ids 5 and 6 sit at slots 2 and 5. Those are the only two set
  // bits among six.
  const TORQBitsArray& bits = t.Cursor->RecordBitmap().Bits();
  ASSERT_EQ(bits.Size(), 6);
  EXPECT_EQ(bits.SetCount(), 2);
  EXPECT_TRUE(bits.Get(2));
  EXPECT_TRUE(bits.Get(5));
  t.Cursor->ClearFilter();
  EXPECT_FALSE(t.Cursor->Filtered());
  EXPECT_EQ(t.Cursor->GetRecordCount(), 6);
  // A filter that does not parse or names no field is refused.
  EXPECT_NE(ErrorOf([&] { t.Cursor->SetFilter("ID_Prm = ", {}); }).first, 0);
  // A filter that names an unknown field fails with error 30199, and the message carries the field
  // name.
  EXPECT_EQ(ErrorOf([&] { t.Cursor->SetFilter("Nope = 1", {}); }).second,
            "Field 'Nope' not found - Native error: 30199");
}

TEST_F(CursorNavigation, LocateFindKeyAndPositions) {
  OpenTable t(test::FileSettings(path), "Params");
  TORQLocateOptions plain;
  TORQLocateOptions ci;
  ci.CaseInsensitive = true;
  TORQLocateOptions prefix;
  prefix.PartialKey = true;
  prefix.CaseInsensitive = true;
  struct Case {
    std::string Fields;
    std::vector<TORQVariant> Values;
    TORQLocateOptions Options;
    int Found;  // 0 = none
  };
  // Found is the id that Locate should land on. Name is matched case-sensitively unless
  // CaseInsensitive is set, and PartialKey lets 'EPS' match epsilon as a prefix. With two fields,
  // every value must match, so beta/one fails.
  const std::vector<Case> cases = {
      {"ID_Prm", {IntValue(4)}, plain, 4},
      {"Name", {TextValue("delta")}, plain, 0},
      {"Name", {TextValue("delta")}, ci, 4},
      {"Name", {TextValue("EPS")}, prefix, 5},
      {"Name;Value2", {TextValue("beta"), TextValue("two")}, plain, 2},
      {"Name;Value2", {TextValue("beta"), TextValue("one")}, plain, 0},
      {"Memo", {TORQVariant(bftClob)}, plain, 3},  // NULL matches a NULL field
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Fields);
    // Each case starts on id 6, which no expected hit uses, so a failed Locate shows as the cursor
    // staying put.
    t.GoTo(6);
    const bool found = t.Cursor->Locate(c.Fields, c.Values, c.Options);
    EXPECT_EQ(found, c.Found != 0);
    ASSERT_EQ(t.Cursor->GetRecord(t.Buf(), nmCurrent), nrOk);
    EXPECT_EQ(t.Id(), c.Found ? c.Found : 6);  // not found: the position stays
  }
  // An unknown field in Locate is error 30606, not the 30199 that filters report.
  EXPECT_EQ(ErrorOf([&] { t.Cursor->Locate("Nope", {IntValue(1)}, plain); }).second,
            "Cannot find field Nope - Native error: 30606");

  t.Cursor->SetIndexByName("ByName");
  // FindKey searches the current index, ByName, and finds gamma for 'GAMMA' regardless of case.
  // With the third argument true, 'c' lands on the next key, Delta. With the second true, 'ze'
  // matches zeta as a prefix.
  EXPECT_TRUE(t.Cursor->FindKey({TextValue("GAMMA")}, false, false));
  ASSERT_EQ(t.Cursor->GetRecord(t.Buf(), nmCurrent), nrOk);
  EXPECT_EQ(t.Id(), 3);
  EXPECT_FALSE(t.Cursor->FindKey({TextValue("c")}, false, false));
  EXPECT_TRUE(t.Cursor->FindKey({TextValue("c")}, false, true));  // nearest: Delta
  ASSERT_EQ(t.Cursor->GetRecord(t.Buf(), nmCurrent), nrOk);
  EXPECT_EQ(t.Id(), 4);
  EXPECT_TRUE(t.Cursor->FindKey({TextValue("ze")}, true, false));
  ASSERT_EQ(t.Cursor->GetRecord(t.Buf(), nmCurrent), nrOk);
  EXPECT_EQ(t.Id(), 6);

  // Bookmarks: positions compare by the current index, and moving to one
  // makes it current.
  t.GoTo(5);  // epsilon
  // The bytes from BookmarkOffset to the end of the buffer (position plus flag) are copied out,
  // because the next read overwrites the buffer.
  std::vector<uint8_t> eps(t.Buf() + t.Cursor->BookmarkOffset(), t.Buf() + t.Cursor->RecordBufferSize());
  t.GoTo(3);  // gamma
  std::vector<uint8_t> gam(t.Buf() + t.Cursor->BookmarkOffset(), t.Buf() + t.Cursor->RecordBufferSize());
  // Under ByName, epsilon sorts before gamma, so the comparison gives -1, the reverse gives 1, and
  // a position against itself gives 0.
  EXPECT_EQ(t.Cursor->ComparePositions(eps.data(), gam.data()), -1);
  EXPECT_EQ(t.Cursor->ComparePositions(gam.data(), eps.data()), 1);
  EXPECT_EQ(t.Cursor->ComparePositions(gam.data(), gam.data()), 0);
  t.Cursor->SetIndexByName("");  // physically gamma (3) comes first
  EXPECT_EQ(t.Cursor->ComparePositions(eps.data(), gam.data()), 1);
  // MoveToRecordId makes the record at the saved position current, whatever index is set.
  ASSERT_TRUE(t.Cursor->MoveToRecordId(TORQCursor::PositionOf(eps.data())));
  ASSERT_EQ(t.Cursor->GetRecord(t.Buf(), nmCurrent), nrOk);
  EXPECT_EQ(t.Id(), 5);
  t.Cursor->SetFilter("ID_Prm < 5", {});
  // It returns false when the filter hides the record (5 fails ID_Prm < 5) and when the position
  // names no record.
  EXPECT_FALSE(t.Cursor->MoveToRecordId(TORQCursor::PositionOf(eps.data())));
  EXPECT_FALSE(t.Cursor->MoveToRecordId(TORQRecordId{9999, 3}));
}

TEST_F(CursorNavigation, SetIndexByFieldListUsesAnIndexOrBuildsOne) {
  OpenTable t(test::FileSettings(path), "Params");
  // The field list is matched without regard to case, and an existing index on that field is
  // chosen by name.
  t.Cursor->SetIndexByFields("name");
  EXPECT_EQ(t.Cursor->IndexName(), "ByName");
  EXPECT_EQ(t.Ids(), (std::vector<int>{1, 2, 4, 5, 3, 6}));
  // No index on Value2: a temporary one orders by it (five four one six three two).
  t.Cursor->SetIndexByFields("Value2");
  // The temporary index has no object id, yet record numbers follow its order: record number 2 is
  // id 4.
  EXPECT_EQ(t.Cursor->IndexObjectId(), -1);
  EXPECT_EQ(t.Ids(), (std::vector<int>{5, 4, 1, 6, 3, 2}));
  t.Cursor->SetRecNo(2);
  ASSERT_EQ(t.Cursor->GetRecord(t.Buf(), nmCurrent), nrOk);
  EXPECT_EQ(t.Id(), 4);
  EXPECT_EQ(t.Cursor->GetRecNo(), 2);
  // An empty field list returns the cursor to physical order.
  t.Cursor->SetIndexByFields("");
  EXPECT_EQ(t.Ids(), (std::vector<int>{3, 1, 5, 2, 4, 6}));
}

TEST_F(CursorNavigation, FieldsDefinitionsAndProjection) {
  OpenTable t(test::FileSettings(path), "Params");
  TORQCursor& c = *t.Cursor;
  ASSERT_EQ(c.FieldCount(), 5);
  // Layout: null bitmap (1 byte for 5 fields), fields at their offsets, then
  // 6 bytes of position and the flag byte.
  EXPECT_EQ(c.VisibleFieldDefs()[0].Offset, 1);
  EXPECT_EQ(c.VisibleFieldDefs()[1].Offset, 1 + 4);
  EXPECT_EQ(c.RecordSize(), c.VisibleFieldDefs()[4].Offset + 8);
  EXPECT_EQ(c.RecordBufferSize(), c.RecordSize() + 7);
  t.GoTo(2);
  EXPECT_EQ(t.Text(1), "beta");
  EXPECT_EQ(t.Text(3), "second");
  // The projection narrows and reorders the visible fields. Field 0 becomes Value2, field 1
  // becomes ID_Prm, and TableFieldOf(1) maps back to table column 0.
  c.SetProjection({"Value2", "ID_Prm"});
  ASSERT_EQ(c.FieldCount(), 2);
  EXPECT_EQ(c.VisibleFieldDefs()[0].Name, "Value2");
  EXPECT_EQ(c.TableFieldOf(1), 0);
  EXPECT_EQ(t.Text(0), "two");
  EXPECT_EQ(t.Text(1), "2");
  // Expressions see every field of the table, so a condition may name a
  // field the projection leaves out.
  ASSERT_EQ(c.ColumnCount(), 5);
  // Columns keep table order, so column 0 is ID_Prm, while visible field 0 leads to column Value2.
  EXPECT_EQ(c.Column(0).Name, "ID_Prm");
  EXPECT_EQ(c.Column(c.TableFieldOf(0)).Name, "Value2");
  c.SetFilter("Value2 = 'six'", {});
  EXPECT_EQ(c.GetRecordCount(), 1);
  c.ClearFilter();
  // An empty projection fails with 30605 and an unknown name with 30606. Field numbers are checked
  // against the two projected fields, so field 2 fails with 30602.
  EXPECT_EQ(ErrorOf([&] { c.SetProjection({}); }).second,
            "No fields were specified while setting projection - Native error: 30605");
  EXPECT_EQ(ErrorOf([&] { c.SetProjection({"Nope"}); }).second, "Cannot find field Nope - Native error: 30606");
  EXPECT_EQ(ErrorOf([&] { c.GetFieldValue(t.Buf(), 2); }).second,
            "Invalid field number - FieldNo = 2, FieldCount = 2 - Native error: 30602");
  // Clearing the projection brings back all five table fields.
  c.ClearProjection();
  EXPECT_EQ(c.FieldCount(), 5);
}

TEST_F(CursorNavigation, RepairModeReadsRecordPagesThatFailTheOwnershipCheck) {
  {
    // The table's record page claims another table.
    TORQDiskDatabaseData db;
    // The file is opened below the session layer so that a record page header can be rewritten
    // directly.
    db.OpenDatabase(path, {}, false, false, false);
    const int32_t s = db.ConnectSession(false);
    {
      TORQDiskTable t(db, s, "Params");
      // The table's first record page gets an owner id 1000 past its own. It is marked dirty so
      // the change is written, then released and committed before the session ends.
      const int32_t pageNo = t.Records().PageIndex().FirstPage(s);
      TORQPage* page = db.Pages().GetPage(s, pageNo, true, kRecordPageType);
      page->Header().SetTableId(t.TableId() + 1000);
      page->Dirty = true;
      db.Pages().ReleasePage(page);
      db.CommitSession(s);
    }
    db.DisconnectSession(s);
    db.CloseDatabase();
  }
  TORQCursorSettings repair;
  repair.Repair = true;
  // With Repair set, the cursor still reads all six rows in physical order.
  OpenTable t(test::FileSettings(path), "Params", repair);
  EXPECT_EQ(t.Ids(), (std::vector<int>{3, 1, 5, 2, 4, 6}));
  TORQCursorSettings plain;
  plain.TableName = "Params";
  // A second cursor on the same session without Repair refuses that page, so its first Next does
  // not return nrOk.
  TORQLocalCursor checked(*t.Session, plain);
  checked.OpenTable();
  std::vector<uint8_t> buf(static_cast<size_t>(checked.RecordBufferSize()));
  checked.SetToBegin();
  EXPECT_NE(checked.GetRecord(buf.data(), nmNext), nrOk);
}

TEST_F(CursorNavigation, ClosedCursorRefusesWork) {
  TORQLocalSession session(test::FileSettings(path));
  session.Connect();
  TORQCursorSettings cs;
  cs.TableName = "Params";
  // The cursor is constructed, but OpenTable is never called.
  TORQLocalCursor c(session, cs);
  std::vector<uint8_t> buf(64);
  // On this unopened cursor, reads and counts fail with 30600, while locking and the table counter
  // fail with 30601.
  EXPECT_EQ(ErrorOf([&] { c.GetRecord(buf.data(), nmNext); }).second, "Nil pointer occured - Native error: 30600");
  EXPECT_EQ(ErrorOf([&] { c.GetRecordCount(); }).first, 30600);
  EXPECT_EQ(ErrorOf([&] { c.LockTable(2, 1, 0); }).second, "Pointer is nil - Native error: 30601");
  EXPECT_EQ(ErrorOf([&] { c.GetTableCounter(); }).first, 30601);
  // An unknown disk table fails where the file lists its tables.
  TORQCursorSettings missing;
  missing.TableName = "Nope";
  TORQLocalCursor m(session, missing);
  // Opening a table the file does not list fails with 30396 and leaves the cursor closed.
  EXPECT_EQ(ErrorOf([&] { m.OpenTable(); }).second, "Table 'Nope' not exists. - Native error: 30396");
  EXPECT_FALSE(m.IsOpen());
}

}  // namespace
}  // namespace duz
