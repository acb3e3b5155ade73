// SPDX-License-Identifier: MIT
// Names on a host directory medium. Every path stays below the drive's
// root: links that stay inside it are followed, links that lead out are not
// found. A component is found by its exact spelling first, then without
// regard to ASCII case; where several host names fold alike, the exact
// spelling wins, otherwise the smallest name.
//
// Each directory looked into keeps a cache from folded names to host names,
// filled on its first use (or by a search that reads the directory anyway),
// updated by our own creates, renames and deletes, and checked against the
// directory's inode and modification time (one stat) before it is trusted,
// so that changes made behind the program's back are seen.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Whether a DOS path can hold the name: no "\" and no control byte.
bool DosExpressible(std::string_view name);

// Joins a path below the root with a name ("." is the root itself).
std::string JoinBelow(const std::string& rel, const std::string& name);
// A host path's components, split at "/" (empty ones dropped).
std::vector<std::string> SplitHostPath(std::string_view path);

// Opens rel below the root descriptor, following only links that stay below
// it. Returns the descriptor, or -errno (-EXDEV for a link leading out).
int OpenBeneath(int drive, const std::string& rel, int flags, mode_t mode = 0);
// Tests: walk component by component as where the kernel lacks openat2.
void UseOpenat2(bool use);

// The kinds of a place's last component (the numbers of dirent's DT_* on
// Linux).
constexpr unsigned char kHostUnknown = 0;
constexpr unsigned char kHostDirectory = 4;
constexpr unsigned char kHostFile = 8;

struct HostPlace {
  std::uint16_t error = 0;   // NO_ERROR, or an OS/2 code
  bool lastMissing = false;  // only the last component is missing; rel names it as written
  std::string rel;           // below the root, as the host spells it; "." for the root
  unsigned char type = 0;    // kHost* (DT_*) of the last component when known
};

// Finds components (as written, from the root) on the drive's host medium.
HostPlace FindHostPlace(int drive, const std::vector<std::string>& components);

// A directory's names as read by a search: fills the cache of relDir from
// names and types read through dirFd (the caller's own listing).
struct HostName {
  std::string name;
  unsigned char type = 0;
};
// A directory that cannot be looked at any more is an error.
std::uint16_t CacheHostListing(int drive, const std::string& relDir, int dirFd,
                               const std::vector<HostName>& names);

// Our own changes: the directory's cache takes the name in or out and the
// directory's new modification time.
void NoteHostCreated(int drive, const std::string& rel, unsigned char type);
void NoteHostRemoved(int drive, const std::string& rel);
// Drops every cache of a root (the medium was changed).
void ForgetHostNames(int rootFd);
