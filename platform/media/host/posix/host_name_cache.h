// SPDX-License-Identifier: MIT
// Names on a POSIX host directory medium: links that stay below the drive's
// root are followed, links that lead out are not found; names are matched
// without regard to ASCII case by the platform itself.
//
// Each directory looked into keeps a cache of its names (name_table.h),
// filled on its first use (or by a search that reads the directory anyway),
// updated by our own creates, renames and deletes, and checked against the
// directory's inode and modification time (one stat) before it is trusted,
// so that changes made behind the program's back are seen.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/media/host/host_names.h"
#include "platform/media/host/name_table.h"

// Opens rel below the root descriptor, following only links that stay below
// it. Returns the descriptor, or -errno (-EXDEV for a link leading out).
int OpenBeneath(int drive, const std::string& rel, int flags, mode_t mode = 0);
// Tests: walk component by component as where the kernel lacks openat2.
void UseOpenat2(bool use);

// A directory's names as read by a search: they become the cache of relDir,
// read through dirFd (the caller's own listing). A directory that cannot be
// looked at any more is an error.
std::uint16_t CacheHostListing(int drive, const std::string& relDir, int dirFd,
                               std::shared_ptr<NameTable> names);

// Our own changes: the directory's cache takes the name in or out and the
// directory's new modification time.
void NoteHostCreated(int drive, const std::string& rel, unsigned char type);
void NoteHostRemoved(int drive, const std::string& rel);
// The host name that stands for name in the cache of relDir as it is, not
// checked against the directory (a guess for the look-ahead); empty for none.
std::string CachedHostName(int drive, const std::string& relDir, std::string_view name);
// Drops every cache of a root (the medium was changed).
void ForgetHostNames(int rootFd);
