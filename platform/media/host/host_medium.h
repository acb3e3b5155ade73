// SPDX-License-Identifier: MIT
// A host directory tree as a medium: its table of operations
// (host_medium.cpp) and the state it keeps behind a medium, a place, an
// open file and a search. The operations themselves are the host's own
// (posix/ and win32/, behind the neutral headers beside this one).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/media/host/host_names.h"
#include "platform/media/host/host_search.h"
#include "platform/media/medium_types.h"

extern const MediumOperations kHostTreeOperations;

// A host directory taken up: its root's handle where the host keeps one
// (-1 while let go), and its identity, the root's file system and number,
// by which a directory taken up again is known to be the same.
struct HostRoot {
  int drive = -1;  // the drive it was taken up on
  int fd = -1;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// An open host file: its descriptor (on Windows the C runtime's, over the
// file's handle) and host path (empty for a stream or a replacement).
struct HostFile {
  int fd = -1;
  std::string hostPath;
  std::uint64_t sizeAtOpen = 0;  // a host file's size when opened as it was, else 0
};

// The host's state behind a medium, place, file or search of the host tree.
inline HostPlace& HostPlaceOf(const Place& place) { return KindStateOf<HostPlace>(place.state); }
inline HostFile& HostFileOf(const MediumFile& file) { return KindStateOf<HostFile>(file.state); }
inline HostListing& HostListingOf(const MediumListing& listing) {
  return KindStateOf<HostListing>(listing.state);
}

// A search of a host directory (host_listing.cpp): the names read once,
// handed out one by one with their status.
std::uint16_t ListHostSearch(const Place& dir, std::string_view namePart, MediumListing* listing);
std::uint16_t NextHostEntry(MediumListing& listing, FILEFINDBUF* buffer);

// Finds the place's names in the tree: fills its lastMissing and state and
// returns its error.
std::uint16_t FindOnHostTree(Place* place);

// An open file of the host tree: a regular file (read and written at its
// position) opened on drive, or a stream of the process (drive -1).
MediumFile HostRegularFile(int fd, std::string hostPath, int drive);
MediumFile HostStreamFile(int fd);
