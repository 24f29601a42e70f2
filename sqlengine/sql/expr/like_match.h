// SQL LIKE matching: "%" matches any run of characters (none included), "_"
// any one character, the escape character makes the next pattern character
// literal; other characters compare one by one with the locale-aware
// character comparison.
#pragma once

#include <string_view>

namespace duz {

// `escape` < 0: no escape character.
bool LikeMatch(std::string_view text, std::string_view pattern, int escape, bool caseInsensitive);

}  // namespace duz
