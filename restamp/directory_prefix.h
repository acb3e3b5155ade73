// SPDX-License-Identifier: MIT
// Turning restamp's directory argument into the prefix its tables are found
// under: ending in "\", or a bare drive such as "C:".
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The longest prefix the 128-byte search paths leave room for.
constexpr std::size_t kMaxPrefixLength = 115;

struct PrefixResult {
  std::optional<std::string> prefix;  // none when the argument is refused
  std::string shownArgument;          // the argument as the refusal names it
  bool tooLong = false;               // refused only for its length
};

// currentDrive is "C:" or the like. Tests the candidate with the platform.
PrefixResult DirectoryPrefix(std::string_view argument, std::string_view currentDrive);
