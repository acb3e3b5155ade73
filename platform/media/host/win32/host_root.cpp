// SPDX-License-Identifier: MIT
// Media on a Windows host: what a path is, and a directory's root.
#include "platform/media/host/host_root.h"

#include "platform/base/win32/win32_host.h"
#include "platform/media/host/host_medium.h"

HostMedium ProbeHostMedium(const std::string& root) {
  const DWORD bits = GetFileAttributesW(WideFromUtf8(root).c_str());
  if (bits == INVALID_FILE_ATTRIBUTES) return HostMedium::Missing;
  if (bits & FILE_ATTRIBUTE_DIRECTORY) return HostMedium::Directory;
  return (bits & FILE_ATTRIBUTE_DEVICE) != 0 ? HostMedium::Missing : HostMedium::Volume;
}

// Windows keeps no handle of the root: its identity is the volume's serial
// number and the root directory's file index.
bool TakeUpHostRoot(const std::string& root, HostRoot* taken) {
  const HANDLE h = CreateFileW(WideFromUtf8(root).c_str(), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  if (!ok) return false;
  taken->device = info.dwVolumeSerialNumber;
  taken->inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

void LetGoHostRoot(HostRoot&) {}
