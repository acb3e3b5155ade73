// SPDX-License-Identifier: MIT
// Standard output and the error output in text mode: each "\n" is written
// as "\r\n". Standard output is buffered unless it is the console; the
// error output is written at once.
#pragma once

#include <string>
#include <string_view>

void PrintOut(std::string_view text);
void PrintError(std::string_view text);
// printf-style composition into a string of any length.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string ToTextMode(std::string_view text);
