// SPDX-License-Identifier: MIT
// The host's part of writing an image back as a replacement: a copy beside
// it with its mode, then, once the copy holds the new image, flushed and
// renamed over it, so that the image is the old one or the new one whole.
#pragma once

#include <cstdint>
#include <string>

// The file's identity and whether its owner may write it; false when it is
// not a regular file.
bool HostImageIdentity(const std::string& path, std::uint64_t* device, std::uint64_t* inode,
                       bool* writable);
// The temporary beside the image at path: ".NAME.writing".
std::string TemporaryOf(const std::string& path);
// A new file beside path (TemporaryOf) holding its bytes and mode: its
// path, or "" when it cannot be made.
std::string HostCopyBeside(const std::string& path);
// Flushes temporary and renames it over path (the directory flushed too);
// false, and temporary removed, when any step failed.
bool HostPutInPlace(const std::string& temporary, const std::string& path);
void HostDropTemporary(const std::string& temporary);
