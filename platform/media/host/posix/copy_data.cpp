// SPDX-License-Identifier: MIT
#include "platform/media/host/copy_data.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/signals/dos_signals.h"
#include "platform/media/host/host_medium.h"

namespace {

// Each step after the first asks for what the step before moved in
// kStepTime at its rate, so a pending Ctrl+C waits about that long for the
// next check; a step grows to at most twice the one before and stays
// between kSmallestStep and kLargestStep (multiples of kSmallestStep).
constexpr std::uint64_t kStepTime = 25'000'000;  // nanoseconds
constexpr std::uint64_t kSmallestStep = 256u << 10;
constexpr std::uint64_t kLargestStep = 1u << 30;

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

// Nanoseconds on a clock that never goes back; read without a system call.
std::uint64_t Now() {
  timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u +
         static_cast<std::uint64_t>(now.tv_nsec);
}

// The step that follows one that moved moved bytes in took nanoseconds.
std::uint64_t NextStep(std::uint64_t step, std::uint64_t moved, std::uint64_t took) {
  const std::uint64_t fits = took == 0 ? 2 * step : moved * kStepTime / took;
  const std::uint64_t next = std::min(fits, 2 * step) / kSmallestStep * kSmallestStep;
  return std::clamp(next, kSmallestStep, kLargestStep);
}

// On ext4, which never shares blocks between files, the blocks of the rest
// are taken in one piece before the copy, so the write-back has them ready.
// Elsewhere the kernel's copy may share blocks (nothing to take then), and
// tmpfs would fill and clear every page first. A refusal changes nothing:
// the copy meets the full disk itself.
void TakeBlocksAhead(const MediumFile& in, const MediumFile& out) {
  const std::uint64_t inSize = HostFileOf(in).sizeAtOpen;
  const int outFd = HostFileOf(out).fd;
  if (inSize <= in.position) return;
  struct statfs where {};
  if (fstatfs(outFd, &where) != 0 || where.f_type != EXT4_SUPER_MAGIC) return;
  fallocate(outFd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(out.position),
            static_cast<off_t>(inSize - in.position));
}

}  // namespace

KernelCopy CopyRestBetweenHostFiles(MediumFile& in, MediumFile& out, std::uint32_t redoUnit) {
  const int inFd = HostFileOf(in).fd;
  const int outFd = HostFileOf(out).fd;
  std::uint64_t copied = 0;
  std::uint64_t step = kKernelCopyStep;
  TakeBlocksAhead(in, out);
  for (;;) {
    DeliverPendingBreak();
    loff_t inAt = static_cast<loff_t>(in.position);
    loff_t outAt = static_cast<loff_t>(out.position);
    const std::uint64_t start = Now();
    const ssize_t n = copy_file_range(inFd, &inAt, outFd, &outAt, step, 0);
    if (n > 0) {
      // The destination is flushed once complete: its write-back starts
      // behind the copy, and the flush waits only for the last of it.
      sync_file_range(outFd, static_cast<off_t>(out.position), n, SYNC_FILE_RANGE_WRITE);
      in.position += static_cast<std::uint64_t>(n);
      out.position += static_cast<std::uint64_t>(n);
      copied += static_cast<std::uint64_t>(n);
      step = NextStep(step, static_cast<std::uint64_t>(n), Now() - start);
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
