// SPDX-License-Identifier: MIT
// Copying between two open regular host files inside the kernel
// (copy_file_range), without the bytes passing through the program. Windows
// has no such copy that keeps the caller's positions: there it is always
// Unsupported.
#pragma once

#include <cstdint>

#include "platform/media/medium_types.h"

KernelCopy CopyRestBetweenHostFiles(MediumFile& from, MediumFile& to, std::uint32_t redoUnit);
