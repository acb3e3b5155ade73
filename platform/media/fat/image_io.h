// SPDX-License-Identifier: MIT
// The reader's only contact with the image file or device: opening it,
// whole positioned reads and writes, the flush. Kept apart so that a
// checking build can watch every access, and so that each host has its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/media/fat/fat_volume.h"

// True when all len bytes moved.
bool HostReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t len);
bool HostWriteAt(int fd, std::uint64_t offset, const void* buffer, std::size_t len);

// Opens an image file or a block device (a diskette drive): for writing
// only when the host lets the owner write it (a protected diskette, for an
// administrator too); fills the volume's writable, imageSize, ioBlock (a
// device's sector) and the identity (device, inode). Returns the
// descriptor, or -1 (missing, not a file or device, no diskette).
int HostOpenImage(const std::string& path, FatVolume* volume);
void HostCloseImage(int fd);
// Makes what was written reach the image or diskette; true when it did (or
// there is nothing to flush).
bool HostFlushImage(int fd);

// What the last failed transfer met.
enum class ImageFailure { NoDiskette, WriteProtected, Other };
ImageFailure LastImageFailure();
