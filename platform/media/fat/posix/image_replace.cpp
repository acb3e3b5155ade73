// SPDX-License-Identifier: MIT
#include "platform/media/fat/image_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace {

bool WriteAll(int fd, const unsigned char* at, std::size_t len) {
  while (len > 0) {
    const ssize_t n = write(fd, at, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

bool CopyBytes(int from, int to) {
  std::array<unsigned char, 65536> buffer{};
  while (true) {
    const ssize_t n = read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteAll(to, buffer.data(), static_cast<std::size_t>(n))) return false;
  }
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string TemporaryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return DirectoryOf(path) + "/." + name + ".writing";
}

bool HostImageIdentity(const std::string& path, std::uint64_t* device, std::uint64_t* inode,
                       bool* writable) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *device = st.st_dev;
  *inode = st.st_ino;
  *writable = (st.st_mode & S_IWUSR) != 0 && access(path.c_str(), W_OK) == 0;
  return true;
}

std::string HostCopyBeside(const std::string& path) {
  const int from = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st{};
  if (from < 0 || fstat(from, &st) != 0) {
    if (from >= 0) close(from);
    return "";
  }
  // One name an image: a leftover of a write-back that was killed is ours
  // to replace.
  const std::string temporary = TemporaryOf(path);
  unlink(temporary.c_str());
  const int to = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  const bool copied = to >= 0 && fchmod(to, st.st_mode & 07777) == 0 && CopyBytes(from, to);
  close(from);
  if (to >= 0) close(to);
  if (!copied) {
    if (to >= 0) unlink(temporary.c_str());
    return "";
  }
  return temporary;
}

bool HostPutInPlace(const std::string& temporary, const std::string& path) {
  const int fd = open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
  const bool flushed = fd >= 0 && fsync(fd) == 0;
  if (fd >= 0) close(fd);
  if (!flushed || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  const int directory = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    fsync(directory);
    close(directory);
  }
  return true;
}

void HostDropTemporary(const std::string& temporary) { unlink(temporary.c_str()); }
