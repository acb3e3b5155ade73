// SPDX-License-Identifier: MIT
// The banner screen and pages of text lines, printed through standard
// output after the cursor has been placed.
#pragma once

#include <span>
#include <string_view>

// A page of lines; the page ends at the first empty line (or the span's end).
using TextPage = std::span<const std::string_view>;

constexpr std::string_view ReleaseLabel = " Release 2.05 ";

void ShowBanner(std::string_view title);
void ShowTextPage(TextPage page);
