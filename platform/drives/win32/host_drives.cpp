// SPDX-License-Identifier: MIT
// The drive table on Windows: every drive letter the host has is that
// drive (A: the real A:, C: the real C:) unless OS2_DRIVE_<letter> maps it
// to a directory, an image or a list of media separated by ";" as in PATH,
// an entry quoted as PATH quotes one.
// The current drive is the one whose root holds the working directory.
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "platform/drives/host_drives.h"
#include "platform/base/win32/win32_host.h"
#include "platform/media/host/win32/host_names.h"

namespace {

std::wstring CanonicalRoot(const std::wstring& value) {
  std::wstring root(MAX_PATH, L'\0');
  DWORD n = GetFullPathNameW(value.c_str(), static_cast<DWORD>(root.size()), root.data(), nullptr);
  if (n > root.size()) {
    root.resize(n);
    n = GetFullPathNameW(value.c_str(), n, root.data(), nullptr);
  }
  root = n == 0 ? value : root.substr(0, n);
  while (root.size() > 3 && (root.back() == L'\\' || root.back() == L'/')) root.pop_back();
  return root;
}

bool SameText(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() &&
         CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Length of root when it is a whole-component prefix of dir, else -1.
long RootPrefix(const std::wstring& root, const std::wstring& dir) {
  if (dir.size() < root.size() || !SameText(root, std::wstring_view(dir).substr(0, root.size()))) {
    return -1;
  }
  if (dir.size() != root.size() && root.back() != L'\\' && dir[root.size()] != L'\\') return -1;
  return static_cast<long>(root.size());
}

// The working directory's components below the root, each as a DOS path
// names it (its short name where its own does not fit).
std::vector<std::string> DosComponents(const std::wstring& root, std::wstring_view rest) {
  std::vector<std::string> parts;
  std::wstring at = root;
  std::size_t i = 0;
  while (i < rest.size()) {
    std::size_t j = rest.find(L'\\', i);
    if (j == std::wstring_view::npos) j = rest.size();
    if (j > i) {
      if (at.back() != L'\\') at += L'\\';
      at += rest.substr(i, j - i);
      WIN32_FIND_DATAW data{};
      const HANDLE h = FindFirstFileExW(at.c_str(), FindExInfoStandard, &data,
                                        FindExSearchNameMatch, nullptr, 0);
      std::optional<std::string> name;
      if (h != INVALID_HANDLE_VALUE) {
        FindClose(h);
        name = DosNameOf(data);
      }
      parts.push_back(name ? *name : Utf8FromWide(rest.substr(i, j - i)));
    }
    i = j + 1;
  }
  return parts;
}

// The entries of a list as PATH reads them: ";" ends an entry outside
// double quotes; the quotes themselves are no part of a name. Empty entries
// are passed over.
std::vector<std::wstring> ListEntries(std::wstring_view list) {
  std::vector<std::wstring> entries;
  std::wstring entry;
  bool quoted = false;
  for (const wchar_t c : list) {
    if (c == L'"') {
      quoted = !quoted;
    } else if (c != L';' || quoted) {
      entry += c;
    } else if (!entry.empty()) {
      entries.push_back(std::move(entry));
      entry.clear();
    }
  }
  if (!entry.empty()) entries.push_back(std::move(entry));
  return entries;
}

std::string ExecutableName() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring name = path;
  name = name.substr(name.find_last_of(L"\\/") + 1);
  if (name.size() > 4 && SameText(std::wstring_view(name).substr(name.size() - 4), L".exe")) {
    name.resize(name.size() - 4);
  }
  return Utf8FromWide(name);
}

std::string NoDriveHolds(const DriveTable& table, const std::string& cwd) {
  const std::string head = "the working directory " + cwd + " is on no drive: ";
  for (int d = 0; d < 26; ++d) {
    const DriveState& drive = table.drives[d];
    if (drive.mapped &&
        GetFileAttributesW(WideFromUtf8(drive.media.front()).c_str()) == INVALID_FILE_ATTRIBUTES) {
      return head + "OS2_DRIVE_" + static_cast<char>('A' + d) + " is " + drive.media.front() +
             ", which does not exist";
    }
  }
  return head + "no OS2_DRIVE_<letter> names a directory that holds it";
}

}  // namespace

// A start refused before main has a status of its own, used by no other end.
constexpr int kStartRefused = 125;

void RefuseStart(const std::string& why) {
  std::fprintf(stderr, "%s: %s\r\n", ExecutableName().c_str(), why.c_str());
  std::fflush(stderr);
  std::_Exit(kStartRefused);
}

DriveTable ReadDriveTable() {
  DriveTable table;
  const DWORD hostDrives = GetLogicalDrives();
  for (int d = 0; d < 26; ++d) {
    const std::wstring name = std::wstring(L"OS2_DRIVE_") + static_cast<wchar_t>(L'A' + d);
    const wchar_t* value = _wgetenv(name.c_str());
    std::wstring own;
    if (value == nullptr && (hostDrives & (1u << d)) != 0) {
      own = std::wstring(1, static_cast<wchar_t>(L'A' + d)) + L":\\";
      value = own.c_str();
    }
    if (value == nullptr || *value == L'\0') continue;
    DriveState& drive = table.drives[d];
    for (const std::wstring& item : ListEntries(value)) {
      drive.media.push_back(Utf8FromWide(CanonicalRoot(item)));
    }
    if (drive.media.empty()) continue;
    drive.mapped = true;
  }

  std::wstring cwd(MAX_PATH, L'\0');
  DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data());
  if (n > cwd.size()) {
    cwd.resize(n);
    n = GetCurrentDirectoryW(n, cwd.data());
  }
  if (n == 0) RefuseStart("cannot read the working directory");
  cwd.resize(n);
  long best = -1;
  std::wstring bestRoot;
  for (int d = 0; d < 26; ++d) {
    const DriveState& drive = table.drives[d];
    if (!drive.mapped) continue;
    const std::wstring root = WideFromUtf8(drive.media.front());
    const long len = RootPrefix(root, cwd);
    // The longest root wins; among equal roots drive C, then the lowest letter.
    if (len > best || (len == best && len >= 0 && d == 2)) {
      best = len;
      bestRoot = root;
      table.current = d;
    }
  }
  if (table.current < 0) RefuseStart(NoDriveHolds(table, Utf8FromWide(cwd)));
  table.drives[table.current].current =
      DosComponents(bestRoot, std::wstring_view(cwd).substr(static_cast<std::size_t>(best)));
  return table;
}
