// SPDX-License-Identifier: MIT
// Opening a path below a drive's root on a POSIX host: links that stay below
// the root are followed, links that lead out (by "..", or by an absolute
// target somewhere else) are not found.
#pragma once

#include <sys/types.h>

#include <string>

// The descriptor of the drive's root directory.
int RootFd(int drive);

// Opens rel below the root descriptor, following only links that stay below
// it. Returns the descriptor, or -errno (-EXDEV for a link leading out).
int OpenBeneath(int drive, const std::string& rel, int flags, mode_t mode = 0);
// Tests: walk component by component as where the kernel lacks openat2.
void UseOpenat2(bool use);

// Whether a look at a place below the root failed for a reason other than
// the place's absence.
bool FailedToLook(int error);
