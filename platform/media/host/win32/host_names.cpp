// SPDX-License-Identifier: MIT
// Names on a Windows drive. Windows matches names without regard to case
// itself, so a component is looked up by its spelling as written and the
// directory's own spelling is kept. Names that code page 437 cannot spell,
// or longer than DOS names, go by the short name Windows keeps for them;
// without one they cannot be reached from a DOS path.
#include <algorithm>
#include <array>

#include "platform/base/cp437.h"
#include "platform/base/find_entry.h"
#include "platform/media/host/host_names.h"
#include "platform/media/medium.h"
#include "platform/base/win32/win32_host.h"

namespace {

struct ErrorMapping {
  DWORD error;
  std::uint16_t code;
};

// Win32 errors with a number of their own that mean one the Parts know.
constexpr std::array kSynonyms{
    ErrorMapping{80, ERROR_ACCESS_DENIED},    // the file exists
    ErrorMapping{183, ERROR_ACCESS_DENIED},   // it already exists
    ErrorMapping{145, ERROR_ACCESS_DENIED},   // a directory not empty
    ErrorMapping{39, ERROR_DISK_FULL},        // the disk is full
    ErrorMapping{267, ERROR_PATH_NOT_FOUND},  // not a directory
    ErrorMapping{161, ERROR_PATH_NOT_FOUND},  // a bad path name
    ErrorMapping{33, ERROR_SHARING_VIOLATION},
    ErrorMapping{232, ERROR_BROKEN_PIPE},     // the pipe is being closed
    ErrorMapping{233, ERROR_BROKEN_PIPE},     // nobody at the other end
    ErrorMapping{1392, ERROR_READ_FAULT},     // the file is damaged
    ErrorMapping{23, ERROR_READ_FAULT},       // a data error (CRC)
    ErrorMapping{1117, ERROR_READ_FAULT},     // an I/O device error
};

bool SameAsOs2(DWORD error) {
  switch (error) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 8: case 15: case 16: case 17:
    case 18: case 19: case 21: case 29: case 30: case 32: case 34: case 87: case 109: case 110: case 111:
    case 112: case 123: case 131: case 206:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::uint16_t Win32ReturnCode(DWORD error) {
  if (error == 0) return NO_ERROR;
  if (SameAsOs2(error)) return static_cast<std::uint16_t>(error);
  for (const ErrorMapping& m : kSynonyms) {
    if (m.error == error) return m.code;
  }
  return ERROR_INVALID_FUNCTION;
}

std::wstring WideFromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

// Code page 437 through the platform's own table; the printable ASCII
// range is ASCII itself.
std::wstring WideFromDos(std::string_view name) {
  std::wstring out;
  out.reserve(name.size());
  for (const char c : name) {
    const auto b = static_cast<std::uint8_t>(c);
    out += b < 0x80 ? static_cast<wchar_t>(b) : static_cast<wchar_t>(Cp437ToUnicode(b));
  }
  return out;
}

std::optional<std::string> DosFromWide(std::wstring_view name) {
  std::string out;
  out.reserve(name.size());
  for (const wchar_t w : name) {
    if (w < 0x80) {
      out += static_cast<char>(w);
      continue;
    }
    const std::optional<std::uint8_t> b = UnicodeToCp437(static_cast<char32_t>(w));
    if (!b || *b < 0x80) return std::nullopt;
    out += static_cast<char>(*b);
  }
  return out;
}

std::optional<std::string> DosNameOf(const WIN32_FIND_DATAW& data) {
  std::optional<std::string> own = DosFromWide(data.cFileName);
  if (own && own->size() <= kMaxNameLength && DosExpressible(*own)) return own;
  if (data.cAlternateFileName[0] == L'\0') return std::nullopt;
  std::optional<std::string> shortName = DosFromWide(data.cAlternateFileName);
  if (shortName && DosExpressible(*shortName)) return shortName;
  return std::nullopt;
}

std::wstring WidePathBelow(int drive, const std::string& rel) {
  std::wstring path = WideFromUtf8(MediumOf(drive).root);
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
