// SPDX-License-Identifier: MIT
// Names on a Windows drive. Windows matches names without regard to case
// itself, so a component is looked up by its spelling as written and the
// directory's own spelling is kept. Names that code page 437 cannot spell,
// or longer than DOS names, go by the short name Windows keeps for them;
// without one they cannot be reached from a DOS path.
#include <algorithm>

#include "platform/base/find_entry.h"
#include "platform/media/host/host_names.h"
#include "platform/media/host/host_root.h"
#include "platform/base/win32/win32_host.h"
#include "platform/media/host/win32/host_names.h"

std::optional<std::string> DosNameOf(const WIN32_FIND_DATAW& data) {
  std::optional<std::string> own = DosFromWide(data.cFileName);
  if (own && own->size() <= kMaxNameLength && DosExpressible(*own)) return own;
  if (data.cAlternateFileName[0] == L'\0') return std::nullopt;
  std::optional<std::string> shortName = DosFromWide(data.cAlternateFileName);
  if (shortName && DosExpressible(*shortName)) return shortName;
  return std::nullopt;
}

std::wstring WidePathBelow(int drive, const std::string& rel) {
  std::wstring path = WideFromUtf8(HostTreePath(drive));
  if (rel.empty() || rel == ".") {
    if (path.size() == 2 && path[1] == L':') path += L'\\';  // "C:" alone is C's current directory
    return path;
  }
  if (path.empty() || (path.back() != L'\\' && path.back() != L'/')) path += L'\\';
  std::wstring below = WideFromDos(rel);
  std::replace(below.begin(), below.end(), L'/', L'\\');
  return path + below;
}

HostPlace FindHostPlace(int drive, const std::vector<std::string>& components) {
  HostPlace place;
  place.rel.assign(1, '.');
  place.type = kHostDirectory;
  for (std::size_t i = 0; i < components.size(); ++i) {
    const bool last = i + 1 == components.size();
    const std::string& part = components[i];
    // Names Windows would take for wildcards or devices' separators are no
    // names of files.
    if (!DosExpressible(part) || part.find_first_of("<>\"|:/") != std::string::npos) {
      place.error = last ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
      return place;
    }
    const std::string asWritten = JoinBelow(place.rel, part);
    WIN32_FIND_DATAW data{};
    const HANDLE h = FindFirstFileExW(WidePathBelow(drive, asWritten).c_str(), FindExInfoStandard,
                                      &data, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                           error == 123 || error == 267;
      if (!missing) {
        place.error = Win32ReturnCode(error);
        return place;
      }
      place.error = last ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
      if (last) {
        place.lastMissing = true;
        place.rel = asWritten;
        place.type = kHostUnknown;
      }
      return place;
    }
    FindClose(h);
    const std::optional<std::string> name = DosNameOf(data);
    const bool directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool device = (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0;
    if (!name || device || (!last && !directory)) {
      place.error = last ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
      return place;
    }
    place.rel = JoinBelow(place.rel, *name);
    place.type = directory ? kHostDirectory : kHostFile;
  }
  return place;
}
