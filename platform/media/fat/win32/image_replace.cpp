// SPDX-License-Identifier: MIT
// The write-back of an image on Windows: CopyFileW beside it (its
// attributes kept), then the copy flushed and moved over the image with
// MoveFileExW, which replaces it whole.
#include "platform/media/fat/image_replace.h"

#include "platform/base/win32/win32_host.h"

namespace {

// Either separator may end the directory part. For C:\a.img this gives C: without its backslash,
// which TemporaryOf puts back; a bare a.img gives ".", so its copy is named .\.a.img.writing.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

// The copy has to sit in the image's own directory: HostPutInPlace moves it without
// MOVEFILE_COPY_ALLOWED, which fails across volumes. The name depends on the path alone, so a copy
// left by an earlier run is found again.
std::string TemporaryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return DirectoryOf(path) + "\\." + name + ".writing";
}

bool HostImageIdentity(const std::string& path, std::uint64_t* device, std::uint64_t* inode,
                       bool* writable) {
  const std::wstring wide = WideFromUtf8(path);
  // Access 0 asks for the file's metadata only, and sharing everything lets this open succeed
  // beside handles that read or write the image.
  const HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  // The three results are set only on success; a caller that gets false finds them as they were.
  if (!known || (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
    return false;
  }
  *device = info.dwVolumeSerialNumber;
  *inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  *writable = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
  return true;
}

std::string HostCopyBeside(const std::string& path) {
  const std::string temporary = TemporaryOf(path);
  const std::wstring wide = WideFromUtf8(temporary);
  // CopyFileW carries the read-only attribute over, and DeleteFileW refuses a read-only file, so a
  // leftover copy is made normal first. Both results are ignored because usually there is nothing
  // to remove.
  SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(wide.c_str());
  // TRUE makes the copy fail where the temporary still exists, so a leftover that could not be
  // deleted ends here with an empty name.
  if (!CopyFileW(WideFromUtf8(path).c_str(), wide.c_str(), TRUE)) return "";
  return temporary;
}

bool HostPutInPlace(const std::string& temporary, const std::string& path) {
  const std::wstring wide = WideFromUtf8(temporary);
  // FlushFileBuffers needs a handle with write access. Sharing nothing makes this fail while the
  // copy is still open for writing elsewhere, so its writer must close it first.
  const HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool flushed = h != INVALID_HANDLE_VALUE && FlushFileBuffers(h) != 0;
  // Closed before the move, which this unshared handle would block.
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!flushed || !MoveFileExW(wide.c_str(), WideFromUtf8(path).c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // The image has not been replaced here, so dropping the copy loses only the new contents.
    DeleteFileW(wide.c_str());
    return false;
  }
  return true;
}

void HostDropTemporary(const std::string& temporary) { DeleteFileW(WideFromUtf8(temporary).c_str()); }
