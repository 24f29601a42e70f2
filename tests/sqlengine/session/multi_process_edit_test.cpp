// Two processes editing one table through their sessions and cursors: the
// record-operation codes each sees when the other got there first, record
// and table locks held by the other process, and concurrent appends.
#include <chrono>
#include <fstream>

#include "session_child.h"
#include "session_fixture.h"

namespace duz {
namespace {

using test::EngineErrorOf;
using test::OpenTable;
using test::SessionChild;
using test::TextValue;

class MultiProcessEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir / "shared.fdb";
    test::CreateParamsFile(path, test::SomeParams());
  }
  void TearDown() override { TORQLocalCursor::SetLockWaitsForTesting(nullptr); }
  std::unique_ptr<SessionChild> Child() {
    auto c = std::make_unique<SessionChild>();
    EXPECT_EQ(c->Call("open " + path + " Params").substr(0, 3), "ok ");
    return c;
  }
  std::unique_ptr<OpenTable> Mine() { return std::make_unique<OpenTable>(test::FileSettings(path, true), "Params"); }

  test::TempDir dir;
  std::string path;
};

TEST_F(MultiProcessEdit, RecordChangedOrDeletedByTheOtherProcess) {
  auto child = Child();
  auto me = Mine();
  TORQCursor& c = *me->Cursor;

  // Both read record 2; the other process posts first: my edit is -4, and
  // so is a post of the image I started from.
  me->GoTo(2);
  std::vector<uint8_t> image(me->Buffer);
  EXPECT_EQ(child->Call("edit 2"), "ok");
  EXPECT_EQ(child->Call("set 2 theirs"), "ok");
  EXPECT_EQ(child->Call("post"), "ok");
  EXPECT_EQ(EngineErrorOf([&] { c.PrepareEdit(me->Buf()); }),
            std::make_pair(-4, std::string("Orqstone Engine Error # -4 Error updating record - record was modified by "
                                           "other process")));
  c.SetFieldValue(me->Buf(), 2, TextValue("mine"));
  EXPECT_EQ(EngineErrorOf([&] { c.Post(me->Buf(), image.data(), false); }).first, -4);
  ASSERT_TRUE(c.RefreshRecord(me->Buf()));
  EXPECT_EQ(me->Text(2), "theirs");

  // I edit record 3; the other process deletes it meanwhile: my post is -6.
  me->GoTo(3);
  c.PrepareEdit(me->Buf());
  EXPECT_EQ(child->Call("delete 3"), "ok");
  c.SetFieldValue(me->Buf(), 2, TextValue("mine"));
  EXPECT_EQ(EngineErrorOf([&] { c.Post(me->Buf(), nullptr, false); }),
            std::make_pair(-6, std::string("Orqstone Engine Error # -6 Error updating record - record was deleted by "
                                           "other process")));
  c.Cancel();

  // Record 4 read here, deleted there: my delete is -7.
  me->GoTo(4);
  EXPECT_EQ(child->Call("delete 4"), "ok");
  EXPECT_EQ(EngineErrorOf([&] { c.Delete(me->Buf()); }),
            std::make_pair(-7, std::string("Orqstone Engine Error # -7 Error deleting record - record was deleted by "
                                           "other process")));
  EXPECT_EQ(c.GetRecordCount(), 4);
  EXPECT_EQ(child->Call("count"), "ok 4");
}

TEST_F(MultiProcessEdit, RecordLockHeldByTheOtherProcess) {
  auto child = Child();
  auto me = Mine();
  EXPECT_EQ(child->Call("edit 5"), "ok");
  me->GoTo(5);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(EngineErrorOf([&] { me->Cursor->PrepareEdit(me->Buf()); }),
            std::make_pair(-12, std::string("Orqstone Engine Error # -12 Record is locked")));
  // The product's waits: 15 attempts 100 ms apart.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1300));
  // Another record of the table can be edited meanwhile.
  me->GoTo(6);
  me->Cursor->PrepareEdit(me->Buf());
  me->Cursor->Cancel();
  // Once the other process posted, the record is free again.
  EXPECT_EQ(child->Call("set 2 done"), "ok");
  EXPECT_EQ(child->Call("post"), "ok");
  me->GoTo(5);
  me->Cursor->PrepareEdit(me->Buf());
  me->Cursor->SetFieldValue(me->Buf(), 2, TextValue("after"));
  me->Cursor->Post(me->Buf(), nullptr, false);
}

TEST_F(MultiProcessEdit, TableLockHeldPastTheAttempts) {
  static const TORQCursorLockWaits shortWaits{4, 10, 4, 10, 3, 10};
  TORQLocalCursor::SetLockWaitsForTesting(&shortWaits);
  auto child = Child();
  auto me = Mine();
  // Kind 4 (a post) held there: my post cannot have its lock.
  ASSERT_EQ(child->Call("lock 4"), "ok");
  me->Cursor->InitRecordBuffer(me->Buf());
  me->Cursor->SetFieldValue(me->Buf(), 0, test::IntValue(50));
  EXPECT_EQ(EngineErrorOf([&] { me->Cursor->Post(me->Buf(), nullptr, true); }),
            std::make_pair(-13, std::string("Orqstone Engine Error # -13 Table is locked")));
  EXPECT_EQ(child->Call("unlock 4"), "ok");
  me->Cursor->Post(me->Buf(), nullptr, true);
  // Kind 3 (an edit inside a transaction) held there: my edit is refused.
  ASSERT_EQ(child->Call("lock 3"), "ok");
  me->GoTo(1);
  EXPECT_EQ(EngineErrorOf([&] { me->Cursor->PrepareEdit(me->Buf()); }).first, -13);
  EXPECT_EQ(child->Call("unlock 3"), "ok");
  me->Cursor->PrepareEdit(me->Buf());
  me->Cursor->Cancel();
  EXPECT_EQ(me->Cursor->GetRecordCount(), 7);
}

TEST_F(MultiProcessEdit, TwoProcessesAppendingLoseNoRow) {
  auto a = Child();
  auto b = Child();
  // A cursor of this process open all along sees what they added.
  auto me = Mine();
  EXPECT_EQ(me->Cursor->GetRecordCount(), 6);
  const std::string go = dir / "go";
  ASSERT_TRUE(a->Send("await " + go));
  ASSERT_TRUE(a->Send("insert 1000 150"));
  ASSERT_TRUE(b->Send("await " + go));
  ASSERT_TRUE(b->Send("insert 2000 150"));
  std::ofstream(go).put('\n');
  EXPECT_EQ(a->Answer(), "ok");
  EXPECT_EQ(b->Answer(), "ok");
  EXPECT_EQ(a->Answer(), "ok");
  EXPECT_EQ(b->Answer(), "ok");
  a.reset();
  b.reset();
  std::vector<int> expected = {1, 2, 3, 4, 5, 6};
  for (int i = 0; i < 150; ++i) expected.push_back(1000 + i);
  for (int i = 0; i < 150; ++i) expected.push_back(2000 + i);
  EXPECT_EQ(me->Cursor->GetRecordCount(), 306);
  me->Cursor->SetIndexByName("PK");
  EXPECT_EQ(me->Ids(), expected);
  me->Cursor->SetIndexByName("");
  EXPECT_EQ(me->Ids().size(), 306u);
  me.reset();
  {
    OpenTable t(test::FileSettings(path), "Params");
    t.Cursor->SetIndexByName("PK");
    EXPECT_EQ(t.Ids(), expected);
    EXPECT_EQ(t.Cursor->GetRecordCount(), 306);
  }
  EXPECT_EQ(test::CheckFile(path), std::vector<std::string>{});
}

}  // namespace
}  // namespace duz
