// SPDX-License-Identifier: MIT
// The reader's only contact with the image file: whole positioned reads and
// writes. Kept apart so that a checking build can watch every access.
#pragma once

#include <cstddef>
#include <cstdint>

// True when all len bytes moved.
bool HostReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t len);
bool HostWriteAt(int fd, std::uint64_t offset, const void* buffer, std::size_t len);
