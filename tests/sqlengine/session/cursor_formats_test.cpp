// Files the storage layer writes, in every cipher and both page sizes, read
// and edited through a session and a cursor; the file checks clean after.
#include "session_fixture.h"

#include "support/pseudo_random_bytes.h"

namespace duz {
namespace {

using test::IntValue;
using test::OpenTable;
using test::TextValue;

TEST(CursorFormats, EveryCipherAndPageSizeWalkedEditedAndChecked) {
  std::vector<test::ParamRow> rows;
  for (int i = 0; i < 150; ++i)
    rows.push_back({i, "n" + std::to_string(149 - i), "v" + std::to_string(i % 10),
                    i % 10 ? "" : test::PseudoRandomBytes(i % 20 ? 500 : 20000, static_cast<uint32_t>(i))});
  for (uint16_t pageSize : {4096, 16224}) {
    for (uint8_t cipher = 0; cipher <= 8; ++cipher) {
      // 8 stands for no encryption at all.
      const bool encrypted = cipher < 8;
      SCOPED_TRACE(std::to_string(pageSize) + " cipher " + std::to_string(cipher));
      test::TempDir dir;
      const std::string path = dir / "f.fdb";
      TORQDatabaseCreateParams p;
      p.PageSize = pageSize;
      if (encrypted) p.Password = {"Pass word", cipher};
      test::CreateParamsFile(path, rows, p);
      {
        OpenTable t(test::FileSettings(path, true, encrypted ? "Pass word" : ""), "Params");
        TORQCursor& c = *t.Cursor;
        EXPECT_EQ(t.Session->CipherId(), encrypted ? cipher : 0);
        // Walk in physical order: every row as written.
        c.SetToBegin();
        int n = 0;
        while (c.GetRecord(t.Buf(), nmNext) == nrOk) {
          const test::ParamRow& r = rows[static_cast<size_t>(n)];
          ASSERT_EQ(t.Id(), r.Id);
          EXPECT_EQ(t.Text(1), r.Name);
          EXPECT_EQ(c.GetFieldValue(t.Buf(), 3).AsBytes(), r.Memo);
          ++n;
        }
        EXPECT_EQ(n, 150);
        c.SetIndexByName("ByName");  // names run backwards of the ids, as text
        c.SetFilter("Value2 = 'v3'", {});
        EXPECT_EQ(c.GetRecordCount(), 15);
        c.ClearFilter();
        // Edit one, add one, delete one.
        t.GoTo(40);
        c.PrepareEdit(t.Buf());
        c.SetFieldValue(t.Buf(), 2, TextValue("edited"));
        TORQVariant memo(bftClob);
        memo.SetAsBytes(std::string(3000, 'm'), bftClob);
        c.SetFieldValue(t.Buf(), 3, memo);
        c.Post(t.Buf(), nullptr, false);
        c.InitRecordBuffer(t.Buf());
        c.SetFieldValue(t.Buf(), 0, IntValue(1000));
        c.SetFieldValue(t.Buf(), 1, TextValue("new"));
        c.Post(t.Buf(), nullptr, true);
        t.GoTo(0);
        c.Delete(t.Buf());
      }
      TORQPassword pw;
      if (encrypted) pw = {"Pass word", cipher};
      EXPECT_EQ(test::CheckFile(path, pw), std::vector<std::string>{});
      OpenTable t(test::FileSettings(path, false, pw.Password), "Params");
      EXPECT_EQ(t.Cursor->GetRecordCount(), 150);
      ASSERT_TRUE(t.Cursor->Locate("ID_Prm", {IntValue(40)}, {}));
      ASSERT_EQ(t.Cursor->GetRecord(t.Buf(), nmCurrent), nrOk);
      EXPECT_EQ(t.Text(2), "edited");
      EXPECT_EQ(t.Cursor->GetFieldValue(t.Buf(), 3).AsBytes(), std::string(3000, 'm'));
      EXPECT_TRUE(t.Cursor->Locate("ID_Prm", {IntValue(1000)}, {}));
      EXPECT_FALSE(t.Cursor->Locate("ID_Prm", {IntValue(0)}, {}));
    }
  }
}

}  // namespace
}  // namespace duz
