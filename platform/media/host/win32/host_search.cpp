// SPDX-License-Identifier: MIT
// Reading a Windows directory for a search: disk files and directories
// only, each by the name a DOS path uses for it (win32/host_names.h).
#include "platform/media/host/host_search.h"
#include "platform/base/wildcard.h"
#include "platform/base/win32/win32_host.h"
#include "platform/media/host/win32/host_files.h"
#include "platform/media/host/win32/host_names.h"
#include "platform/media/host/host_medium.h"

namespace {

// Asked both when listing and when an entry's status is read, so the two agree on what exists.
bool Offered(const WIN32_FIND_DATAW& data) {
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
}

}  // namespace

std::uint16_t ListHostDirectory(const Place& dir, std::string_view namePart,
                                std::uint16_t attribute, HostListing* l) {
  // Kept in the listing because HostEntryStatus builds each entry's path from it later.
  l->rel = HostPlaceOf(dir).rel;
  std::wstring pattern = WidePathBelow(dir.drive, l->rel);
  if (pattern.back() != L'\\') pattern += L'\\';
  // Everything is read and namePart is matched below against the DOS name. Windows' own matching
  // would go by the long names too, which a DOS path may not be able to spell.
  pattern += L'*';
  WIN32_FIND_DATAW data{};
  const HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoStandard, &data,
                                    FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return NO_ERROR;  // not even "." and ".."
    return error == ERROR_PATH_NOT_FOUND || error == 267 ? ERROR_PATH_NOT_FOUND
                                                         : Win32ReturnCode(error);
  }
  do {
    const std::wstring_view own = data.cFileName;
    // In this loop continue goes on to the FindNextFileW in the condition, so a skipped entry
    // still moves the search forward.
    if (own == L"." || own == L".." || !Offered(data)) continue;
    const bool directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Directories are listed only on request; hidden and system files are not filtered here.
    if ((attribute & FILE_DIRECTORY) == 0 && directory) continue;
    const std::optional<std::string> name = DosNameOf(data);
    if (name && WildcardMatch(namePart, *name)) AddListedName(l, *name);
  } while (FindNextFileW(h, &data));
  // Read before FindClose, which may change the last error. Anything but the normal end is
  // returned as a failure, though the names found so far stay in the listing.
  const DWORD error = GetLastError();
  FindClose(h);
  return error == ERROR_NO_MORE_FILES ? NO_ERROR : Win32ReturnCode(error);
}

std::uint16_t HostEntryStatus(HostListing& l, int drive, std::size_t i, FILESTATUS* status) {
  const std::string name(ListedName(l, i));
  // Only names were kept, so the entry is looked up afresh: its sizes and stamps are current, and
  // one deleted since the listing gives ERROR_FILE_NOT_FOUND.
  WIN32_FIND_DATAW data{};
  const HANDLE h = FindFirstFileExW(WidePathBelow(drive, JoinBelow(l.rel, name)).c_str(),
                                    FindExInfoStandard, &data, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
               ? ERROR_FILE_NOT_FOUND
               : Win32ReturnCode(error);
  }
  FindClose(h);
  if (!Offered(data)) return ERROR_FILE_NOT_FOUND;
  FillFindStatus(data, status);
  return NO_ERROR;
}

// Nothing is left to close, as ListHostDirectory ends its search handle before it returns.
void CloseHostListing(HostListing*) {}
