// SPDX-License-Identifier: MIT
#include "platform/fat/fat_host_io.h"

#include <unistd.h>

#include <cerrno>

// Moves whole ranges at explicit offsets, looping over partial transfers and leaving the
// descriptor's own file position unused.
bool HostReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t len) {
  auto* at = static_cast<unsigned char*>(buffer);
  while (len > 0) {
    const ssize_t n = pread(fd, at, len, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended before len bytes came; looping on would never finish.
    if (n <= 0) return false;
    at += n;
    offset += static_cast<std::uint64_t>(n);
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

bool HostWriteAt(int fd, std::uint64_t offset, const void* buffer, std::size_t len) {
  const auto* at = static_cast<const unsigned char*>(buffer);
  while (len > 0) {
    const ssize_t n = pwrite(fd, at, len, static_cast<off_t>(offset));
    // An interrupted call moved nothing, so it is repeated with the same arguments.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    offset += static_cast<std::uint64_t>(n);
    len -= static_cast<std::size_t>(n);
  }
  return true;
}
