#include "platform/path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/file.h"
#include "support/temp_dir.h"

namespace duz::os {
namespace {

class ResolvePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_.path() / "Ex_Data");
    std::filesystem::create_directories(dir_.path() / "Common");
    for (const char* f : {"Quorvel.EXE", "Ex_Data/DBEX_2019.FDB", "Common/WrkData.FDB", "scg.fnc"})
      std::ofstream(dir_ / f) << "x";
  }
  test::TempDir dir_;
};

TEST_F(ResolvePathTest, FindsEachComponentWithoutRegardToCase) {
  const std::string base = dir_.str();
  struct Case {
    std::string in, out;
  } cases[] = {
      {base + "\\quorvel.exe", base + "/Quorvel.EXE"},
      {base + "\\Quorvel.EXE", base + "/Quorvel.EXE"},
      {base + "\\EX_DATA\\dbex_2019.fdb", base + "/Ex_Data/DBEX_2019.FDB"},
      {base + "/common\\wrkdata.FDB", base + "/Common/WrkData.FDB"},
      {base + "\\\\Ex_Data\\\\", base + "/Ex_Data/"},
      // Missing components stay as written, so the result can name a new file.
      {base + "\\ex_data\\New.FDB", base + "/Ex_Data/New.FDB"},
      {base + "\\NoSuch\\quorvel.exe", base + "/NoSuch/quorvel.exe"},
      {base + "\\Ex_Data\\..\\SCG.FNC", base + "/Ex_Data/../scg.fnc"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolvePath(c.in), c.out) << c.in;
}

TEST_F(ResolvePathTest, ResolvesRelativeNamesAgainstTheCurrentFolder) {
  std::string old = CurrentDir();
  ASSERT_EQ(::chdir(dir_.str().c_str()), 0);
  EXPECT_EQ(ResolvePath("Ex_Data\\dbex_2019.FDB"), "Ex_Data/DBEX_2019.FDB");
  EXPECT_EQ(ResolvePath("ex_data\\DBEX_2019.FDB"), "Ex_Data/DBEX_2019.FDB");
  EXPECT_EQ(ResolvePath(".\\QUORVEL.exe"), "./Quorvel.EXE");
  EXPECT_EQ(CurrentDir(), std::filesystem::canonical(dir_.path()).string());
  ASSERT_EQ(::chdir(old.c_str()), 0);
}

TEST_F(ResolvePathTest, PrefersTheExactNameWhenSeveralMatch) {
  std::ofstream(dir_ / "quorvel.exe") << "y";
  EXPECT_EQ(ResolvePath(dir_.str() + "\\quorvel.exe"), dir_ / "quorvel.exe");
  EXPECT_EQ(ResolvePath(dir_.str() + "\\Quorvel.EXE"), dir_ / "Quorvel.EXE");
  // Neither spelt as asked: the smallest in byte order. When the layer
  // deletes it, the folder's kept names lose that spelling only.
  EXPECT_EQ(ResolvePath(dir_.str() + "\\QUORVEL.exe"), dir_ / "Quorvel.EXE");
  ASSERT_TRUE(DeleteFile(dir_.str() + "\\Quorvel.EXE"));
  EXPECT_EQ(ResolvePath(dir_.str() + "\\QUORVEL.exe"), dir_ / "quorvel.exe");
}

// A folder's listing is kept between resolutions; it must follow every
// change, whether made through this layer or by anyone else.
TEST_F(ResolvePathTest, ListingsFollowChangesMadeHereAndElsewhere) {
  const std::string d = dir_.str() + "\\Ex_Data\\";
  const std::string real = dir_.str() + "/Ex_Data/";
  auto resolve = [&](const char* name) { return ResolvePath(d + name); };
  ASSERT_EQ(resolve("new.fdb"), real + "new.fdb");  // listed, not there

  // Through the layer: created, renamed, deleted, folders made and removed.
  File::Open(d + "New.FDB", FileAccess::Write, FileShare::Exclusive, FileCreate::CreateNew).Close();
  EXPECT_EQ(resolve("NEW.fdb"), real + "New.FDB");
  ASSERT_TRUE(RenameFile(d + "new.fdb", d + "Moved.FDB"));
  EXPECT_EQ(resolve("new.fdb"), real + "new.fdb");
  EXPECT_EQ(resolve("moved.fdb"), real + "Moved.FDB");
  ASSERT_TRUE(DeleteFile(d + "MOVED.FDB"));
  EXPECT_EQ(resolve("moved.fdb"), real + "moved.fdb");
  ASSERT_TRUE(ForceDirectories(d + "Sub\\Deep"));
  EXPECT_EQ(resolve("SUB\\deep"), real + "Sub/Deep");
  ASSERT_TRUE(RemoveDir(d + "sub\\deep"));
  EXPECT_EQ(resolve("sub\\DEEP"), real + "Sub/DEEP");

  // Elsewhere: the folder's time stamps move. Changes made within one tick
  // of the file system's clock after a listing cannot be told apart, so the
  // test waits longer than a tick first.
  const auto tick = std::chrono::milliseconds(30);
  std::this_thread::sleep_for(tick);
  std::ofstream(real + "Other.FDB") << "z";
  EXPECT_EQ(resolve("other.FDB"), real + "Other.FDB");
  std::this_thread::sleep_for(tick);
  std::filesystem::remove(real + "Other.FDB");
  EXPECT_EQ(resolve("other.FDB"), real + "other.FDB");
  // The folder replaced by another of the same name.
  std::filesystem::rename(real, dir_.str() + "/Old");
  std::filesystem::create_directories(real);
  std::ofstream(real + "Fresh.FDB") << "z";
  EXPECT_EQ(resolve("fresh.fdb"), real + "Fresh.FDB");
}

TEST(PathHelpers, SplitAndJoinLikeTheClassLibrary) {
  EXPECT_EQ(ExtractFileName("C:\\Quorvel\\Quorvel.exe"), "Quorvel.exe");
  EXPECT_EQ(ExtractFileName("C:Quorvel.exe"), "Quorvel.exe");
  EXPECT_EQ(ExtractFileName("/a/b"), "b");
  EXPECT_EQ(ExtractFilePath("C:\\Quorvel\\Quorvel.exe"), "C:\\Quorvel\\");
  EXPECT_EQ(ExtractFilePath("name"), "");
  EXPECT_EQ(ExtractFileDir("C:\\Quorvel\\Quorvel.exe"), "C:\\Quorvel");
  EXPECT_EQ(ExtractFileDir("C:\\x"), "C:\\");
  EXPECT_EQ(ExtractFileDir("/x"), "/");
  EXPECT_EQ(ExtractFileExt("Ex_Data\\DBEX_2019.FDB"), ".FDB");
  EXPECT_EQ(ExtractFileExt("a.b\\noext"), "");
  EXPECT_EQ(ExtractFileExt("Quorvel.bak.EXE"), ".EXE");
  EXPECT_EQ(ChangeFileExt("Quorvel.exe", ".bak.EXE"), "Quorvel.bak.EXE");
  EXPECT_EQ(ChangeFileExt("dir.x\\file", ".txt"), "dir.x\\file.txt");
  EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\Q"), "C:\\Q\\");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/q/"), "/q/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("C:\\Q\\"), "C:\\Q");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("C:\\Q"), "C:\\Q");
}

}  // namespace
}  // namespace duz::os
