/*
 * Tests FoldedNameSet, which holds exact name spellings and looks them up with ASCII letters
 * folded. Find reports one held spelling through an out-parameter: the smallest in byte order. Add
 * and Remove act on exact spellings, so a duplicate add or an absent name changes nothing. A long
 * pseudo-random run is checked against a std::map from folded name to a std::set of spellings.
 */
#include "platform/folded_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>

namespace duz::os::detail {
namespace {

std::string Found(const FoldedNameSet& set, const std::string& name) {
  std::string found;
  return set.Find(name, found) ? found : "<none>";
}

TEST(FoldedNameSet, FindsTheSmallestSpellingIgnoringAsciiCase) {
  FoldedNameSet set;
  for (const char* n : {"readme.TXT", "Readme.txt", "data", "\xC9t\xE9.txt", "caf\xC3\xA9"}) set.AddNew(n);
  const struct {
    const char* name;
    const char* found;
  } cases[] = {
      {"README.TXT", "Readme.txt"},  // two spellings: the smaller in byte order
      {"DATA", "data"},
      {"data ", "<none>"},
      {"dat", "<none>"},
      {"\xC9T\xC9.TXT", "<none>"},  // only ASCII letters fold
      {"\xC9T\xE9.txt", "\xC9t\xE9.txt"},
      {"CAF\xC3\xA9", "caf\xC3\xA9"},
      {"CAF\xC3\x89", "<none>"},
      {"", "<none>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Found(set, c.name), c.found) << c.name;
}

TEST(FoldedNameSet, AddAndRemoveTakeTheExactSpelling) {
  FoldedNameSet set;
  set.Add("Setup.ini");
  set.Add("Setup.ini");  // held already
  EXPECT_EQ(set.Size(), 1u);
  // A different spelling of the same folded name is held separately.
  set.Add("SETUP.INI");
  EXPECT_EQ(set.Size(), 2u);
  // "SETUP.INI" wins because 'E' (0x45) sorts before 'e' (0x65).
  EXPECT_EQ(Found(set, "setup.ini"), "SETUP.INI");
  set.Remove("setup.ini");  // no such spelling
  EXPECT_EQ(set.Size(), 2u);
  set.Remove("SETUP.INI");
  // With that spelling gone, lookup falls back to the remaining one.
  EXPECT_EQ(Found(set, "setup.ini"), "Setup.ini");
  set.Remove("Setup.ini");
  EXPECT_EQ(Found(set, "setup.ini"), "<none>");
  EXPECT_EQ(set.Size(), 0u);
  set.Clear();
  EXPECT_EQ(Found(set, "setup.ini"), "<none>");
}

// Thousands of names added and removed in a mixed order (the table grows and
// closes the gaps removals leave), against a plain map of folded names.
TEST(FoldedNameSet, AgreesWithAPlainMapThroughManyChanges) {
  auto fold = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  FoldedNameSet set;
  std::map<std::string, std::set<std::string>> model;
  auto name = [](int i) {
    std::string n = "File" + std::to_string(i % 4000) + ".txt";
    // When i % 3 == 1 the name is upper-cased, so a base name can have two spellings. For example,
    // i = 4001 gives "FILE1.TXT" and i = 8001 gives "File1.txt".
    if (i % 3 == 1) std::transform(n.begin(), n.end(), n.begin(), [](char c) { return std::toupper(c); });
    return n;
  };
  // A fixed seed makes every run repeat the same sequence of adds and removes.
  uint32_t state = 12345;
  for (int step = 0; step < 20000; ++step) {
    state = state * 1103515245u + 12345u;
    const std::string n = name(static_cast<int>(state >> 8) % 12000);
    // Roughly a third of the steps remove a name, which may already be absent.
    if ((state >> 4) % 3 == 0) {
      set.Remove(n);
      model[fold(n)].erase(n);
    } else {
      set.Add(n);
      model[fold(n)].insert(n);
    }
  }
  size_t held = 0;
  for (const auto& [folded, spellings] : model) {
    held += spellings.size();
    // std::set keeps spellings in byte order, so begin() is the spelling Find must report. A set
    // left empty by erase stands for an absent name.
    EXPECT_EQ(Found(set, folded), spellings.empty() ? "<none>" : *spellings.begin()) << folded;
  }
  EXPECT_EQ(set.Size(), held);
}

}  // namespace
}  // namespace duz::os::detail
