// SPDX-License-Identifier: MIT
#include "platform/media/host/posix/host_attributes.h"

#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "platform/base/os2_types.h"
#include "platform/base/host_errors.h"

namespace {

constexpr const char* kAttrName = "user.DOSATTRIB";
constexpr std::uint16_t kStoredBits = FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED;

struct DeviceFacts {
  bool vfat = false;
  std::atomic<bool> noXattr = false;
};

// What is known of a file system, probed once per device; a probe that
// failed is an error and is tried again next time. The look-ahead's
// threads ask too: the map is shared under a mutex, its entries stay where
// they are, and it is never destroyed (a thread may still ask at the exit).
DeviceFacts* FactsOf(dev_t device, const std::string& hostPath, std::uint16_t* rc) {
  static auto* facts = new std::unordered_map<dev_t, DeviceFacts>;
  static auto* guard = new std::mutex;
  {
    const std::lock_guard<std::mutex> held(*guard);
    if (const auto known = facts->find(device); known != facts->end()) return &known->second;
  }
  struct statfs fs {};
  if (statfs(hostPath.c_str(), &fs) != 0) {
    *rc = HostErrorToReturnCode(errno);
    return nullptr;
  }
  const std::lock_guard<std::mutex> held(*guard);
  const auto [added, inserted] = facts->try_emplace(device);
  if (inserted) added->second.vfat = fs.f_type == MSDOS_SUPER_MAGIC;
  return &added->second;
}

std::uint16_t XattrBits(const std::string& hostPath, DeviceFacts& facts, std::uint16_t* bits) {
  *bits = 0;
  if (facts.noXattr) return NO_ERROR;
  char value[64];
  const ssize_t n = getxattr(hostPath.c_str(), kAttrName, value, sizeof value - 1);
  if (n < 0) {
    if (errno == ENOTSUP) facts.noXattr = true;
    // ERANGE: a value too long for the hex form is none of ours.
    if (errno == ENODATA || errno == ENOTSUP || errno == ERANGE) return NO_ERROR;
    return HostErrorToReturnCode(errno);
  }
  value[n] = '\0';
  // The hex form: "0x" followed by the attribute bits.
  if (n < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return NO_ERROR;
  *bits = static_cast<std::uint16_t>(std::strtoul(value + 2, nullptr, 16)) & kStoredBits;
  return NO_ERROR;
}

std::uint16_t VfatBits(const std::string& hostPath, std::uint16_t* bits) {
  const int fd = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return HostErrorToReturnCode(errno);
  __u32 value = 0;
  const int error = ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &value) == 0 ? 0 : errno;
  close(fd);
  if (error != 0) return HostErrorToReturnCode(error);
  *bits = static_cast<std::uint16_t>(value) & kStoredBits;
  return NO_ERROR;
}

bool NameIsHidden(const std::string& hostPath) {
  const std::size_t slash = hostPath.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  return start < hostPath.size() && hostPath[start] == '.';
}

}  // namespace

std::uint16_t AttributesOf(const std::string& hostPath, const struct stat& st,
                           std::uint16_t* attributes) {
  std::uint16_t bits = 0;
  if (S_ISDIR(st.st_mode)) bits |= FILE_DIRECTORY;
  if ((st.st_mode & S_IWUSR) == 0) bits |= FILE_READONLY;
  if (NameIsHidden(hostPath)) bits |= FILE_HIDDEN;
  std::uint16_t rc = NO_ERROR;
  DeviceFacts* facts = FactsOf(st.st_dev, hostPath, &rc);
  if (facts == nullptr) return rc;
  std::uint16_t stored = 0;
  rc = facts->vfat ? VfatBits(hostPath, &stored) : XattrBits(hostPath, *facts, &stored);
  if (rc != NO_ERROR) return rc;
  *attributes = bits | stored;
  return NO_ERROR;
}

bool StoreAttributes(int fd, const std::string& hostPath, std::uint16_t attributes) {
  std::uint16_t bits = attributes & kStoredBits;
  if (NameIsHidden(hostPath)) bits &= ~FILE_HIDDEN;
  if (bits == 0) return true;
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  std::uint16_t rc = NO_ERROR;
  DeviceFacts* facts = FactsOf(st.st_dev, hostPath, &rc);
  if (facts == nullptr) return false;
  if (facts->vfat) {
    __u32 value = bits;
    return ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &value) == 0;
  }
  char text[16];
  const int n = std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(bits));
  if (fsetxattr(fd, kAttrName, text, static_cast<std::size_t>(n), 0) == 0) return true;
  if (errno == ENOTSUP) facts->noXattr = true;
  return false;
}
