// SPDX-License-Identifier: MIT
#include "platform/base/wildcard.h"

#include <cstddef>

#include "platform/base/case_fold.h"

namespace {

bool Glob(std::string_view p, std::string_view n) {
  std::size_t pi = 0, ni = 0;
  std::size_t starP = std::string_view::npos, starN = 0;
  while (ni < n.size() || pi < p.size()) {
    if (pi < p.size()) {
      const char c = p[pi];
      if (c == '*') {
        starP = pi++;
        starN = ni;
        continue;
      }
      if (c == '?') {
        if (ni < n.size() && n[ni] != '.') {
          ++pi;
          ++ni;
          continue;
        }
        // "?" may match nothing at the end of the name or before a dot.
        ++pi;
        continue;
      }
      if (ni < n.size() && FoldChar(c) == FoldChar(n[ni])) {
        ++pi;
        ++ni;
        continue;
      }
    }
    if (starP != std::string_view::npos && starN < n.size()) {
      pi = starP + 1;
      ni = ++starN;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  const bool nameHasDot = name.find('.') != std::string_view::npos;
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" && !nameHasDot) {
    return Glob(pattern.substr(0, pattern.size() - 2), name);
  }
  if (!pattern.empty() && pattern.back() == '.' && pattern != "." && pattern != "..") {
    return !nameHasDot && Glob(pattern.substr(0, pattern.size() - 1), name);
  }
  return Glob(pattern, name);
}

bool HasWildcard(std::string_view text) {
  for (const char c : text) {
    if (c == '*' || c == '?') return true;
  }
  return false;
}
