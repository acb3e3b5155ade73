// SPDX-License-Identifier: MIT
#include "common/files/paths.h"

// tail must not point into out, which is cleared before tail is read. Drive 0x0161 gives "a:".
void BuildPath(std::string& out, std::uint16_t drive, std::string_view tail) {
  out.clear();
  if (drive != 0) {
    out += static_cast<char>(drive & 0xFF);
    out += ':';
  }
  out.append(tail);
}

void BuildFilePath(std::string& out, std::uint16_t drive, std::string_view dir,
                   std::string_view name) {
  BuildPath(out, drive, dir);
  out.append(name);
}
