// SPDX-License-Identifier: MIT
// The name caches of a POSIX host directory medium: names are matched
// without regard to ASCII case by the platform itself, from a cache of each
// directory's names (name_table.h). A cache is filled on the directory's
// first use (or by a search that reads the directory anyway), updated by our
// own creates, renames and deletes, and checked against the directory's
// status (one stat) before it is trusted, so that changes made behind the
// program's back are seen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/media/host/host_names.h"
#include "platform/media/host/name_table.h"

// The names of directory rel below the root when its cache still matches the
// directory; null when it has none or it no longer matches (then dropped),
// with *rc set when the directory could not be looked at.
const NameTable* FreshHostNames(int drive, const std::string& rel, std::uint16_t* rc);
// The names of directory rel, read again where the cache does not hold; null
// with *rc set when the directory cannot be read.
const NameTable* HostNamesOf(int drive, const std::string& rel, std::uint16_t* rc);

// The host directory that a DOS directory path (its components as written,
// joined by "/") was last found as; null for none. The host directory is
// remembered with RememberHostDirectory.
const std::string* KnownHostDirectory(int drive, const std::string& dosDir);
void RememberHostDirectory(int drive, const std::string& dosDir, const std::string& rel);

// A directory's names as read by a search: they become the cache of relDir,
// read through dirFd (the caller's own listing). A directory that cannot be
// looked at any more is an error.
std::uint16_t CacheHostListing(int drive, const std::string& relDir, int dirFd,
                               std::shared_ptr<NameTable> names);

// One of our own changes below the root: the cache of rel's directory takes
// the name in (present, with its type) or out, and the directory's new
// status; a directory that cannot be looked at any more loses its cache.
void NoteCachedName(int drive, const std::string& rel, bool present, unsigned char type);
// Our own changes of names below the root: the look-ahead stops, and the
// cache of the directory takes the name in (with its type) or out.
void NoteHostCreated(int drive, const std::string& rel, unsigned char type);
void NoteHostRemoved(int drive, const std::string& rel);
// Drops every cache of a root (the medium was changed).
void ForgetHostNames(int rootFd);
