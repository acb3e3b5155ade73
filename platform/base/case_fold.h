// SPDX-License-Identifier: MIT
// ASCII case folding for file names.
#pragma once

#include <string>
#include <string_view>

inline char FoldChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

inline std::string FoldName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = FoldChar(c);
  return folded;
}
