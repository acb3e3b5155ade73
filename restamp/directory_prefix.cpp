// SPDX-License-Identifier: MIT
#include "restamp/directory_prefix.h"

#include <cctype>

#include "platform/os2/dos_files.h"

namespace {

// Looks at the first two characters only, so "C:\DATA" passes as well as "C:". The 0x80 bound
// shuts out letters that isalpha may accept in some locales.
bool IsDrive(std::string_view text) {
  return text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) &&
         static_cast<unsigned char>(text[0]) < 0x80 && text[1] == ':';
}

// A status query that succeeds and reports a directory; a path holding a
// wildcard names nothing, so the query fails for it.
bool NamesDirectory(std::string_view path) {
  std::uint16_t attribute = 0;
  return DosQFileMode(path, &attribute, 0) == NO_ERROR && (attribute & FILE_DIRECTORY) != 0;
}

PrefixResult Accept(std::string prefix, std::string shown) {
  // A prefix of 115 characters passes, one of 116 is refused with tooLong set.
  if (prefix.size() > kMaxPrefixLength) return {std::nullopt, std::move(shown), true};
  return {std::move(prefix), std::move(shown)};
}

}  // namespace

PrefixResult DirectoryPrefix(std::string_view argument, std::string_view currentDrive) {
  std::string a(argument);
  const std::size_t n = a.size();
  if (n <= 1) return {std::nullopt, a};
  if (n == 2) {
    if (!IsDrive(a) || !NamesDirectory(a)) return {std::nullopt, a};
    return Accept(a, a);
  }
  // A root keeps its backslash, since "C:" alone means the drive's current directory. "C:X" is
  // refused here, while "AB\" goes on below.
  if (n == 3 && IsDrive(a)) {
    if (a[2] != '\\' || !NamesDirectory(a)) return {std::nullopt, a};
    return Accept(a, a);
  }
  if (a.find('\\') == std::string::npos) return {std::nullopt, a};
  if (a.back() == '\\') a.pop_back();
  // With current drive "C:", the argument "DATA\" is queried as "C:DATA", relative to that drive's
  // current directory, and yields "C:DATA\"; "\DATA\" yields "C:\DATA\". The refusal shows the
  // argument without its last backslash.
  std::string candidate = IsDrive(a) ? a : std::string(currentDrive) + a;
  if (!NamesDirectory(candidate)) return {std::nullopt, a};
  if (candidate.back() != '\\') candidate += '\\';
  return Accept(std::move(candidate), a);
}
