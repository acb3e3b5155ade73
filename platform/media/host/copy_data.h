// SPDX-License-Identifier: MIT
// Copying between two open host files inside the kernel (copy_file_range),
// without the bytes passing through the program.
#pragma once

#include <cstdint>

#include "platform/base/os2_types.h"

enum class KernelCopy {
  Done,         // everything up to the source's end is copied
  Unsupported,  // the kernel cannot copy between these two handles
  StepFailed,   // a step failed, and the kernel does not say on which side
  NoRoom,       // the destination took no more (full disk, quota, size limit)
};

// Bytes asked of the kernel at a time; a pending Ctrl+C runs between steps.
constexpr std::uint32_t kKernelCopyStep = 8u << 20;

// Copies the rest of from (from its position to its end) to to, at to's
// position, moving both positions on. Unsupported (not two regular host
// files, other file systems, no such call): the positions stand where the
// kernel stopped, and DosRead/DosWrite must copy the rest. StepFailed: both
// positions are set back by the same count, so that from's is the last
// multiple of redoUnit at or before the failed step; redoing from there with
// DosRead/DosWrite, redoUnit bytes at a time, meets the failure as they
// would have met it, on the side it belongs to. NoRoom: an error that names
// the destination, its write failure as it stands.
KernelCopy DosCopyRest(HFILE from, HFILE to, std::uint32_t redoUnit);
