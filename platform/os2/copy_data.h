// SPDX-License-Identifier: MIT
// Copying between two open files inside the kernel (copy_file_range on
// Linux), without the bytes passing through the program.
#pragma once

#include <cstdint>

#include "platform/base/os2_types.h"
#include "platform/media/medium_files.h"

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
