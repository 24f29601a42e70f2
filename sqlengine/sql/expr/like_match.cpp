/*
 * Implements LIKE in two steps. It first compiles the pattern into items (a literal character, any
 * one character, or a run), then matches the text against them with backtracking to the last run
 * only.
 */
#include "sqlengine/sql/expr/like_match.h"

#include <vector>

#include "platform/text.h"

namespace duz {
namespace {

struct PatternItem {
  enum Kind { Literal, Any, Run } kind;
  char c;
};

bool SameChar(char a, char b, bool caseInsensitive) {
  if (a == b) return true;
  return LocaleCompare(std::string_view(&a, 1), std::string_view(&b, 1), caseInsensitive) == 0;
}

}  // namespace

bool LikeMatch(std::string_view text, std::string_view pattern, int escape, bool caseInsensitive) {
  std::vector<PatternItem> items;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    // An escape character in the pattern's last position has nothing to protect, so it is handled
    // like any other pattern character.
    if (escape >= 0 && static_cast<unsigned char>(c) == escape && i + 1 < pattern.size()) {
      items.push_back({PatternItem::Literal, pattern[++i]});
    } else if (c == '%') {
      // Adjacent '%' collapse into one run, because two runs match exactly what one does.
      if (items.empty() || items.back().kind != PatternItem::Run) items.push_back({PatternItem::Run, 0});
    } else if (c == '_') {
      items.push_back({PatternItem::Any, 0});
    } else {
      items.push_back({PatternItem::Literal, c});
    }
  }
  // Greedy matching that remembers the last "%" and retries from there: the
  // same outcome as trying every split, in time text x pattern at worst.
  size_t t = 0, p = 0;
  size_t starP = SIZE_MAX, starT = 0;
  while (t < text.size()) {
    if (p < items.size() && items[p].kind == PatternItem::Run) {
      starP = p++;
      starT = t;
    } else if (p < items.size() &&
               (items[p].kind == PatternItem::Any || SameChar(text[t], items[p].c, caseInsensitive))) {
      ++p;
      ++t;
    } else if (starP != SIZE_MAX) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < items.size() && items[p].kind == PatternItem::Run) ++p;
  return p == items.size();
}

}  // namespace duz
