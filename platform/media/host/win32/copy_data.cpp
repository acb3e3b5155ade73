// SPDX-License-Identifier: MIT
// Windows has no copy between two files inside the kernel that keeps the
// caller's positions: every copy is left to DosRead and DosWrite.
#include "platform/media/host/copy_data.h"

KernelCopy CopyRestBetweenHostFiles(MediumFile&, MediumFile&, std::uint32_t) {
  return KernelCopy::Unsupported;
}
