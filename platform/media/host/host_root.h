// SPDX-License-Identifier: MIT
// What a medium's host path is, and a host directory medium's root taken up
// and let go.
#pragma once

#include <cstdint>
#include <string>

struct HostRoot;  // host_medium.h

enum class HostMedium { Missing, Directory, Volume };
// What a medium's path is on the host: a directory, an image file or block
// device (a FAT volume), or nothing that can be a medium.
HostMedium ProbeHostMedium(const std::string& root);
// Takes up a directory medium: its root handle opened where the host keeps
// one, and its identity (the file system and the root's own number), by
// which a medium taken up again is known to be the same. False when the
// directory cannot be opened.
bool TakeUpHostRoot(const std::string& root, HostRoot* taken);
// Gives up a directory medium: its handle and the names learnt of it.
void LetGoHostRoot(HostRoot& root);
