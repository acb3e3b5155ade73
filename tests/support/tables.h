// SPDX-License-Identifier: MIT
// Tables for the restamp tests: a sort-order file's name field and table
// files with a known pattern, whose five stamp bytes start at offset 41.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/support/run_program.h"

// The quoted name "intl" sums to 439: mark 0xB7.
inline const std::string kIntl = "\"intl\"" + std::string(44, ' ');

inline std::string Table(std::uint8_t byte4, std::size_t size = 64) {
  std::string t(size, '\0');
  for (std::size_t i = 0; i < size; ++i) t[i] = static_cast<char>(i * 7 + 1);
  if (size > 45) t[45] = static_cast<char>(byte4);
  return t;
}

inline std::string Stamp(const std::filesystem::path& file) { return ReadFile(file).substr(41, 5); }
