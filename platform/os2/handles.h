// SPDX-License-Identifier: MIT
// The platform's table of open files. Handles 0, 1 and 2 are the standard
// streams; new files take the lowest free handle from 3 on.
#pragma once

#include <cstdint>

#include "platform/base/os2_types.h"
#include "platform/media/medium_files.h"

constexpr std::size_t kMaxHandles = 255;

MediumFile* EntryOf(HFILE handle);
// Takes the lowest free handle for the file; false when the table is full.
// The file is taken only when a handle is free.
bool AddEntry(MediumFile&& file, HFILE* handle);
void RemoveEntry(HFILE handle);
