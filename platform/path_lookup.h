// Finding the host file of a DOS path without regard to ASCII case.
//
// Callers try the path exactly as written first (one system call); only on
// a miss is it walked component by component. Each directory walked keeps a
// cache from folded names to host names, filled on its first miss, dropped
// by our own creates, renames and deletes, and checked against the
// directory's modification time (one stat) before it is trusted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/drives.h"

struct Lookup {
  std::uint16_t error = 0;  // NO_ERROR or an OS/2 return code
  std::string host;         // the host path found; when only the last component
                            // is missing, its parent joined with the name as written
  bool lastMissing = false; // error is ERROR_FILE_NOT_FOUND and host is usable to create
  DosPath parsed;
};

// Parses the path and gives its host path spelled exactly as written.
// Fails with ERROR_INVALID_DRIVE, or with ERROR_FILE_NOT_FOUND (last
// component) or ERROR_PATH_NOT_FOUND (middle one) for a wildcard, which
// never names a file.
Lookup ExactLookup(std::string_view path);

// Walks a parsed path without regard to case, after the exact spelling
// missed (so an exact last component is not looked for again). A missing last component gives
// ERROR_FILE_NOT_FOUND with lastMissing set; a missing or non-directory
// middle one ERROR_PATH_NOT_FOUND; a drive whose root is gone ERROR_NOT_READY.
void CaselessLookup(Lookup* lookup);

// Both: the exact spelling when it exists, else the caseless walk.
Lookup LookUpPath(std::string_view path);

// Forgets what is cached about the directory holding hostPath.
void ForgetParentOf(const std::string& hostPath);
