// SPDX-License-Identifier: MIT
// Path composition: an optional drive prefix ("a:") and the rest as given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// out := drive letter and ":" (when drive is not 0; its low 8 bits), then tail.
void BuildPath(std::string& out, std::uint16_t drive, std::string_view tail);
// As BuildPath with dir, then name directly after it (no separator added).
void BuildFilePath(std::string& out, std::uint16_t drive, std::string_view dir,
                   std::string_view name);
