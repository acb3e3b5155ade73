// SPDX-License-Identifier: MIT
// The durable copy on Windows: the new file is a named temporary
// "~DVCOPY.nnn" beside the destination, flushed (FlushFileBuffers), given the
// old file's attributes and renamed over it through its own handle; every
// end removes it while it has that name (platform/copy_temporary.h).
//
// A temporary is open, with deletion shared, for as long as its copy runs,
// so a "~DVCOPY.000" that can be opened alone is a leftover of a killed copy:
// it is removed and its name taken again.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/base/win32/win32_host.h"
#include "platform/media/host/win32/host_names.h"
#include "platform/media/host/host_file_io.h"
#include "platform/media/host/host_names.h"
#include "platform/media/host/replace_file.h"
#include "platform/signals/copy_temporary.h"
#include "platform/media/host/host_medium.h"

namespace {

constexpr int kTemporaryNames = 1000;
constexpr DWORD kDosBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                           FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

struct Replacement {
  int fd = -1;
  std::wstring target;     // the destination's host path
  std::wstring temporary;  // the temporary's, while it has that name
  std::uint16_t attribute = 0;
};

Replacement gReplacement;

std::wstring TemporaryName(int number) {
  wchar_t text[16];
  std::swprintf(text, 16, L"~DVCOPY.%03d", number);
  return text;
}

// Opening a file alone succeeds only when nobody has it open.
bool RemoveLeftover(const std::wstring& path) {
  const HANDLE h = CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

std::uint16_t CreateTemporary(Replacement& r, HANDLE* h) {
  const std::wstring directory = r.target.substr(0, r.target.find_last_of(L'\\') + 1);
  for (int number = 0; number < kTemporaryNames; ++number) {
    const std::wstring path = directory + TemporaryName(number);
    for (int attempt = 0; attempt < 2; ++attempt) {
      *h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                       FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
      if (*h != INVALID_HANDLE_VALUE) {
        r.temporary = path;
        SetCopyTemporary(Utf8FromWide(path));
        return NO_ERROR;
      }
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
        return Win32ReturnCode(error);
      }
      if (number != 0 || attempt > 0 || !RemoveLeftover(path)) break;
    }
  }
  return ERROR_OPEN_FAILED;
}

void RemoveTemporary(Replacement& r) {
  if (r.temporary.empty()) return;
  ClearCopyTemporary();
  DeleteFileW(r.temporary.c_str());
  r.temporary.clear();
}

void Forget(Replacement& r) {
  RemoveTemporary(r);
  r = Replacement{};
}

// Flushes the complete file, gives it the old file's attributes and renames
// it over the destination through its handle.
std::uint16_t PutInPlace(Replacement& r, HANDLE h) {
  if (!FlushFileBuffers(h)) return LastReturnCode();
  const DWORD now = GetFileAttributesW(r.target.c_str());
  if (now != INVALID_FILE_ATTRIBUTES &&
      (now & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    return ERROR_ACCESS_DENIED;  // made read-only (or a directory) while we copied
  }
  FILE_BASIC_INFO basic{};
  const DWORD bits = r.attribute & kDosBits;
  basic.FileAttributes = bits != 0 ? bits : FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic)) return LastReturnCode();
  const std::size_t nameBytes = r.target.size() * sizeof(wchar_t);
  std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(nameBytes);
  std::copy(r.target.begin(), r.target.end(), rename->FileName);
  if (!SetFileInformationByHandle(h, FileRenameInfo, rename, static_cast<DWORD>(buffer.size()))) {
    return LastReturnCode();
  }
  ClearCopyTemporary();
  r.temporary.clear();
  return NO_ERROR;
}

}  // namespace

std::uint16_t OpenHostReplacement(const Place& found, std::uint16_t attribute, int* fdOut) {
  Replacement r;
  r.attribute = attribute;
  r.target = WidePathBelow(found.drive, HostPlaceOf(found).rel);
  if (!found.lastMissing) {
    const DWORD old = GetFileAttributesW(r.target.c_str());
    if (old == INVALID_FILE_ATTRIBUTES) return LastReturnCode();
    if (old & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE)) {
      return ERROR_ACCESS_DENIED;
    }
  }
  HANDLE h = INVALID_HANDLE_VALUE;
  if (const std::uint16_t rc = CreateTemporary(r, &h); rc != NO_ERROR) return rc;
  r.fd = DescriptorOf(h, false);
  if (r.fd < 0) {
    Forget(r);
    return ERROR_TOO_MANY_OPEN_FILES;
  }
  *fdOut = r.fd;
  gReplacement = std::move(r);
  return NO_ERROR;
}

std::uint16_t CommitHostReplacement() {
  return PutInPlace(gReplacement, HandleOf(gReplacement.fd));
}

void DropHostReplacement() { Forget(gReplacement); }
