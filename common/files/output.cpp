// SPDX-License-Identifier: MIT
#include "common/files/output.h"

#include <cstdarg>
#include <cstdio>

#include "platform/process/std_streams.h"

// Each "\n" gains a "\r", so "a\nb" becomes "a\r\nb"; text that already holds "\r\n" would end up
// with "\r\r\n".
std::string ToTextMode(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

void PrintOut(std::string_view text) { StreamWrite(1, ToTextMode(text)); }

void PrintError(std::string_view text) { StreamWrite(2, ToTextMode(text)); }

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring pass uses up args, so the pass that writes needs its own copy.
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}
