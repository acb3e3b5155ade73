// SPDX-License-Identifier: MIT
// Media on a POSIX host: what a path is, and a directory medium held
// through an O_PATH descriptor of its root.
#include "platform/media/host/host_root.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/media/host/host_medium.h"
#include "platform/media/host/posix/host_name_cache.h"
#include "platform/media/host/look_ahead.h"

HostMedium ProbeHostMedium(const std::string& root) {
  struct stat st {};
  if (stat(root.c_str(), &st) != 0) return HostMedium::Missing;
  if (S_ISDIR(st.st_mode)) return HostMedium::Directory;
  if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return HostMedium::Volume;
  return HostMedium::Missing;
}

bool TakeUpHostRoot(const std::string& root, HostRoot* taken) {
  const int fd = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    if (fd >= 0) close(fd);
    return false;
  }
  taken->fd = fd;
  taken->device = st.st_dev;
  taken->inode = st.st_ino;
  return true;
}

void LetGoHostRoot(HostRoot& root) {
  // Nothing fetched ahead is held across a key wait: the files opened ahead
  // would keep the medium busy (a mount point could not be unmounted).
  StopLookAhead();
  ForgetHostNames(root.fd);
  close(root.fd);
  root.fd = -1;
}
