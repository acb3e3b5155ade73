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
#include "platform/media/host/host_medium.h"
#include "platform/media/host/look_ahead.h"

// Carries file calls over to the descriptor held in a MediumFile. Regular files are transferred
// with pread and pwrite at file.position, which then moves on by the bytes transferred, so the
// descriptor's own offset plays no part; pipes and devices use plain read and write. A transfer
// that fails before moving any bytes stops the look-ahead before it returns an error. The
// descriptor ends with CloseHostFile or DiscardHostFile, and the file must not be used after
// either.
std::uint16_t ReadHostFile(MediumFile& file, std::span<std::uint8_t> buffer,
                           std::size_t* gotOut) {
  const int fd = HostFileOf(file).fd;
  if (file.regular) NoteHostRead(fd, file.position, buffer.size());
  const std::size_t want = buffer.size();
  std::size_t got = 0;
  while (got < want) {
    if (!file.regular) WaitForInput(fd);
    const ssize_t n = file.regular
        ? pread(fd, buffer.data() + got, want - got, static_cast<off_t>(file.position + got))
        : read(fd, buffer.data() + got, want - got);
    if (n < 0 && errno == EINTR) {
      // A signal cut the read short: a pending break is delivered before the retry, not held back
      // until input arrives.
      DeliverPendingBreak();
      continue;
    }
    if (n < 0) {
      // Bytes already read are handed over as a success; the error is dropped here.
      if (got > 0) break;
      const int error = errno;
      StopLookAhead();  // before the failure is reported
      return HostErrorToReturnCode(error);
    }
    // End of input is no error: the caller sees a short count, or zero.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    if (!file.regular) break;  // a pipe or device gives what it has
  }
  // With position 100, 50 bytes wanted and a file of 120, the first pass gets 20, the second gets
  // 0, and position ends at 120.
  if (file.regular) file.position += got;
  // A file shorter than the program asked may be a failure it reports.
  if (file.regular && got < want) StopLookAhead();
  *gotOut = got;
  return NO_ERROR;
}

std::uint16_t WriteHostFile(MediumFile& file, std::span<const std::uint8_t> bytes,
                            std::size_t* putOut) {
  const HostFile& host = HostFileOf(file);
  std::size_t put = 0;
  int error = 0;
  while (put < bytes.size()) {
    const ssize_t n = file.regular
        ? pwrite(host.fd, bytes.data() + put, bytes.size() - put,
                 static_cast<off_t>(file.position + put))
        : write(host.fd, bytes.data() + put, bytes.size() - put);
    if (n < 0 && errno == EINTR) continue;
    // A failure after some bytes went out still ends as a success with the short count: 600 of
    // 1000 written before an error returns NO_ERROR and 600.
    if (n < 0) {
      // A full disk is not an error of the call: it writes what fits.
      if (put == 0 && errno != ENOSPC && errno != EDQUOT && errno != EFBIG) error = errno;
      break;
    }
    if (n == 0) break;
    put += static_cast<std::size_t>(n);
  }
  if (error != 0) {
    StopLookAhead();  // before the failure is reported
    return HostErrorToReturnCode(error);
  }
  if (file.regular) file.position += put;
  *putOut = put;
  return NO_ERROR;
}

std::uint16_t SeekHostStream(MediumFile& file, std::int32_t distance, std::uint16_t method,
                             std::uint32_t* newPosition) {
  // This moves the descriptor's own offset, not file.position. Any method other than FILE_BEGIN
  // and FILE_CURRENT counts from the end.
  const off_t at = lseek(HostFileOf(file).fd, distance,
                         method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR
                                                                                  : SEEK_END);
  if (at < 0) return HostErrorToReturnCode(errno);
  *newPosition = static_cast<std::uint32_t>(at);
  return NO_ERROR;
}

std::uint16_t HostFileSize(const MediumFile& file, std::uint64_t* size) {
  struct stat st {};
  if (fstat(HostFileOf(file).fd, &st) != 0) return HostErrorToReturnCode(errno);
  *size = static_cast<std::uint64_t>(st.st_size);
  return NO_ERROR;
}

std::uint16_t CloseHostFile(MediumFile& file) {
  const int rc = close(HostFileOf(file).fd);
  // On Linux the descriptor is already released when close reports EINTR, so this counts as
  // closed; a second close could hit a descriptor opened since.
  return rc == 0 || errno == EINTR ? NO_ERROR : HostErrorToReturnCode(errno);
}

void DiscardHostFile(MediumFile& file) {
  close(HostFileOf(file).fd);
}

std::uint16_t SetHostStamps(const MediumFile& file, const FILESTATUS& info) {
  // A stamp of zero date and zero time leaves that stamp as it is.
  auto toSpec = [](FDATE date, FTIME time) {
    struct timespec ts {};
    if (date == 0 && time == 0) {
      // futimens looks for this mark in tv_nsec and then ignores tv_sec.
      ts.tv_nsec = UTIME_OMIT;
    } else {
      ts.tv_sec = UnpackDosStamp({date, time});
    }
    return ts;
  };
  // futimens fixes the order: access time first, then modification time.
  const struct timespec times[2] = {toSpec(info.fdateLastAccess, info.ftimeLastAccess),
                                    toSpec(info.fdateLastWrite, info.ftimeLastWrite)};
  if (futimens(HostFileOf(file).fd, times) != 0) return HostErrorToReturnCode(errno);
  return NO_ERROR;
}
