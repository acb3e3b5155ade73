// SPDX-License-Identifier: MIT
// Names on a host directory medium. Every path stays below the drive's
// root. A component is found by its exact spelling first, then without
// regard to case; where several host names fold alike, the exact spelling
// wins, otherwise the smallest name. (posix/host_name_cache.h and
// win32/host_names.cpp tell how each host does it.)
#pragma once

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

struct Place;
// The host path of a place on a host directory, and of rel below the root
// of a drive's host directory.
std::string HostPathOf(const Place& place);
std::string HostPathBelow(int drive, const std::string& rel);

// Finds components (as written, from the root) on the drive's host medium.
HostPlace FindHostPlace(int drive, const std::vector<std::string>& components);
