// SPDX-License-Identifier: MIT
// The drive table: each letter maps to a list of media (host directories,
// FAT image files or block devices), holds one of them at a time and keeps
// its own current directory. DOS paths are parsed against it here.
//
// Nothing of a medium is held across a key wait, when a person may change
// the disk behind the same path: the drive lets go of it (descriptors
// closed, writes flushed, host name caches dropped) and the next look-up
// takes it up again, keeping what was learnt of it only when it is the
// same medium as before.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct DriveState {
  bool mapped = false;
  std::vector<std::string> media;    // host directories, image files or devices, in their order
  std::size_t medium = 0;            // the one in the drive (its medium: MediumOf)
  // Names on the medium of the current directory (CurrentDirectory), and
  // the medium's count of replacements they were taken on.
  std::vector<std::string> current;
  std::uint32_t currentReplacements = 0;
};

struct DriveTable {
  std::array<DriveState, 26> drives;
  int current = -1;  // 0 = A
};

// The table, set up on first use from OS2_DRIVE_A..Z (C defaults to "/").
// A working directory under no mapped root ends the process with a message.
DriveTable& Drives();

// Refuses the start, as a working directory on no drive is, when a drive
// the program cannot do without is unmapped: the line names its variable.
void RequireMappedDrive(int drive);

// Takes up the drive's current medium when not done yet: NO_ERROR, or
// ERROR_NOT_READY when it is missing, a drive without a diskette, or not a
// directory, regular file or block device, or the volume's own disk error.
// Another medium than the one last taken up drops every cache of the drive
// and puts its current directory at the root.
std::uint16_t ReadyMedium(int drive);

// The drive's current directory: the root again once its medium was found
// to be another one.
std::vector<std::string>& CurrentDirectory(int drive);

// Called when the program waits for a key: every drive lets go of its
// medium, and every drive with several media whose most recent look-up
// found nothing takes the next medium of its list (the first again after
// the last), with its current directory at the root.
void ReleaseMediaForKeyWait();

// Makes what was written to every image and device reach it (at the ends).
void FlushMedia();

// A DOS path taken apart: its drive and the components from the drive's
// root, with "." and ".." applied (never above the root).
struct DosPath {
  int drive = -1;
  std::vector<std::string> components;
};

// Parses a path; returns NO_ERROR or ERROR_INVALID_DRIVE.
std::uint16_t ParseDosPath(std::string_view path, DosPath* out);

// Splits "dir\name" patterns: the directory part (with its drive) and the
// last component.
void SplitLastComponent(std::string_view path, std::string_view* dir, std::string_view* name);
