// SPDX-License-Identifier: MIT
// Reads, writes, positions, stamps and closes of open host files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/signals/dos_signals.h"
#include "platform/base/dos_stamps.h"
#include "platform/media/host/host_file_io.h"
#include "platform/base/host_errors.h"
#include "platform/media/host/posix/look_ahead.h"

namespace {

// A read of a host file inside the first bytes read ahead (or of a file
// that ended inside them) is served from them, with the failure that read
// met. False: the read makes its own call.
bool ReadFromHead(MediumFile& e, std::span<std::uint8_t> buffer, std::size_t* gotOut,
                  std::uint16_t* rc) {
  if (e.headError != 0) {
    if (e.position >= kAheadHead) return false;
    *rc = HostErrorToReturnCode(e.headError);
    return true;
  }
  const std::uint64_t size = e.head.size();
  if (size == kAheadHead && e.position + buffer.size() > size) return false;
  const std::size_t got = e.position >= size ? 0
      : static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - e.position));
  std::copy_n(e.head.begin() + static_cast<std::ptrdiff_t>(e.position), got, buffer.begin());
  e.position += got;
  *gotOut = got;
  *rc = NO_ERROR;
  return true;
}

}  // namespace

std::uint16_t ReadHostFile(MediumFile& e, std::span<std::uint8_t> buffer, std::size_t* gotOut) {
  if (e.headKnown) {
    std::uint16_t rc = NO_ERROR;
    if (ReadFromHead(e, buffer, gotOut, &rc)) return rc;
  }
  const std::size_t want = buffer.size();
  std::size_t got = 0;
  while (got < want) {
    if (!e.regular) WaitForInput(e.fd);
    const ssize_t n = e.regular
        ? pread(e.fd, buffer.data() + got, want - got, static_cast<off_t>(e.position + got))
        : read(e.fd, buffer.data() + got, want - got);
    if (n < 0 && errno == EINTR) {
      DeliverPendingBreak();
      continue;
    }
    if (n < 0) {
      if (got > 0) break;
      return HostErrorToReturnCode(errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    if (!e.regular) break;  // a pipe or device gives what it has
  }
  if (e.regular) e.position += got;
  *gotOut = got;
  return NO_ERROR;
}

std::uint16_t WriteHostFile(MediumFile& e, std::span<const std::uint8_t> bytes,
                            std::size_t* putOut) {
  std::size_t put = 0;
  int error = 0;
  while (put < bytes.size()) {
    const ssize_t n = e.regular
        ? pwrite(e.fd, bytes.data() + put, bytes.size() - put,
                 static_cast<off_t>(e.position + put))
        : write(e.fd, bytes.data() + put, bytes.size() - put);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // A full disk is not an error of the call: it writes what fits.
      if (put == 0 && errno != ENOSPC && errno != EDQUOT && errno != EFBIG) error = errno;
      break;
    }
    if (n == 0) break;
    put += static_cast<std::size_t>(n);
  }
  if (e.inode != 0) {
    // What was read ahead of this file no longer holds. Told after the
    // write: a read ahead that began before it is marked here, and one that
    // begins later reads what was written.
    NoteHostWrite(e.inode);
  }
  if (error != 0) return HostErrorToReturnCode(error);
  if (e.regular) e.position += put;
  *putOut = put;
  return NO_ERROR;
}

std::uint16_t SeekHostStream(MediumFile& e, std::int32_t distance, std::uint16_t method,
                             std::uint32_t* newPosition) {
  const off_t at = lseek(e.fd, distance, method == FILE_BEGIN ? SEEK_SET
                                         : method == FILE_CURRENT ? SEEK_CUR : SEEK_END);
  if (at < 0) return HostErrorToReturnCode(errno);
  *newPosition = static_cast<std::uint32_t>(at);
  return NO_ERROR;
}

std::uint16_t HostFileSize(const MediumFile& e, std::uint64_t* size) {
  struct stat st {};
  if (fstat(e.fd, &st) != 0) return HostErrorToReturnCode(errno);
  *size = static_cast<std::uint64_t>(st.st_size);
  return NO_ERROR;
}

std::uint16_t CloseHostFile(MediumFile& e) {
  const int rc = close(e.fd);
  return rc == 0 || errno == EINTR ? NO_ERROR : HostErrorToReturnCode(errno);
}

void DiscardHostDescriptor(int fd) { close(fd); }

std::uint16_t SetHostStamps(const MediumFile& e, const FILESTATUS& info) {
  // A stamp of zero date and zero time leaves that stamp as it is.
  auto toSpec = [](FDATE date, FTIME time) {
    struct timespec ts {};
    if (date == 0 && time == 0) {
      ts.tv_nsec = UTIME_OMIT;
    } else {
      ts.tv_sec = UnpackDosStamp({date, time});
    }
    return ts;
  };
  const struct timespec times[2] = {toSpec(info.fdateLastAccess, info.ftimeLastAccess),
                                    toSpec(info.fdateLastWrite, info.ftimeLastWrite)};
  if (futimens(e.fd, times) != 0) return HostErrorToReturnCode(errno);
  return NO_ERROR;
}
