// SPDX-License-Identifier: MIT
// What the programs' --help says of the host they are built for: how its
// drives are given, how drive A is given a list of disks, and how an
// argument ending in a backslash is typed at its shell. Lines end in "\n".
#pragma once

#include <string_view>

std::string_view DrivesHelp();
std::string_view DriveAHelp();
// The image formats the build reads, the same on both hosts.
std::string_view ImagesHelp();
std::string_view TrailingBackslashHelp();
