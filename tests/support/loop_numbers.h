// SPDX-License-Identifier: MIT
// The numbers of the loop devices the tests may add: DEVARO_LOOP_DEVICES as
// FIRST-LAST (a shared build machine gives each build a range of its own),
// 200-999 when unset.
#pragma once

#include <cstdlib>
#include <string>

struct LoopNumbers {
  int first = 200;
  int last = 999;
  std::string why;  // why the variable cannot be used, or ""
};

inline LoopNumbers LoopNumbersToUse() {
  LoopNumbers range;
  const char* value = std::getenv("DEVARO_LOOP_DEVICES");
  if (value == nullptr || *value == '\0') return range;
  const std::string text = value;
  const std::size_t dash = text.find('-');
  const auto number = [](const std::string& s) {
    if (s.empty() || s.size() > 7 || s.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::atoi(s.c_str());
  };
  const int first = dash == std::string::npos ? -1 : number(text.substr(0, dash));
  const int last = dash == std::string::npos ? -1 : number(text.substr(dash + 1));
  if (first < 0 || last < first || last > 1048575) {
    range.why = "DEVARO_LOOP_DEVICES must be FIRST-LAST, such as 200-299, not '" + text + "'";
    return range;
  }
  range.first = first;
  range.last = last;
  return range;
}
