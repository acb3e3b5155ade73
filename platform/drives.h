// The drive table: each letter maps to a host directory, its root, and keeps
// its own current directory. DOS paths are parsed against it here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct DriveState {
  bool mapped = false;
  std::string root;                  // host directory, no trailing "/" unless "/"
  std::vector<std::string> current;  // host names of the current directory below the root
};

struct DriveTable {
  std::array<DriveState, 26> drives;
  int current = -1;  // 0 = A
};

// The table, set up on first use from OS2_DRIVE_A..Z (C defaults to "/").
// A working directory under no mapped root ends the process with a message.
DriveTable& Drives();

// A DOS path taken apart: its drive and the components from the drive's
// root, with "." and ".." applied (never above the root).
struct DosPath {
  int drive = -1;
  std::vector<std::string> components;
};

// Parses a path; returns NO_ERROR or ERROR_INVALID_DRIVE.
std::uint16_t ParseDosPath(std::string_view path, DosPath* out);

// The host path of components (as spelled) below a drive's root.
std::string HostPathOf(int drive, const std::vector<std::string>& components);
std::string HostPathOf(const DosPath& path);

// Splits "dir\name" patterns: the directory part (with its drive) and the
// last component.
void SplitLastComponent(std::string_view path, std::string_view* dir, std::string_view* name);
