// SPDX-License-Identifier: MIT
#include "platform/media/host/copy_data.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/process/dos_signals.h"

namespace {

// Errors that say the kernel cannot copy between the two files at all.
bool Refused(int error) {
  switch (error) {
    case EXDEV: case EINVAL: case ENOSYS: case EOPNOTSUPP: case EBADF: case EPERM:
    case ETXTBSY: case EISDIR:
      return true;
    default:
      return false;
  }
}

}  // namespace

KernelCopy CopyRestBetweenHostFiles(MediumFile& in, MediumFile& out, std::uint32_t redoUnit) {
  std::uint64_t copied = 0;
  for (;;) {
    DeliverPendingBreak();
    loff_t inAt = static_cast<loff_t>(in.position);
    loff_t outAt = static_cast<loff_t>(out.position);
    const ssize_t n = copy_file_range(in.fd, &inAt, out.fd, &outAt, kKernelCopyStep, 0);
    if (n > 0) {
      in.position += static_cast<std::uint64_t>(n);
      out.position += static_cast<std::uint64_t>(n);
      copied += static_cast<std::uint64_t>(n);
      continue;
    }
    // Nothing at all from the first step may be a file whose size the
    // kernel does not know (as in /proc): reading it tells.
    if (n == 0) return copied == 0 ? KernelCopy::Unsupported : KernelCopy::Done;
    if (errno == EINTR) continue;
    if (Refused(errno)) return KernelCopy::Unsupported;
    if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return KernelCopy::NoRoom;
    const std::uint64_t back = std::min(in.position % redoUnit, out.position);
    in.position -= back;
    out.position -= back;
    return KernelCopy::StepFailed;
  }
}
