// SPDX-License-Identifier: MIT
// The open host files that keep first bytes read ahead of them (handed
// over with an open made ahead): a write to one of them, by whatever name,
// leaves none of them holding first bytes of that file.
#pragma once

#include <cstdint>

#include "platform/media/host/host_medium.h"

// The file keeps first bytes (host_files.cpp); until its close.
void KeepHostHead(HostFile& file);
void DropHostHead(HostFile& file);
// The program wrote to the file of InodeKey inode.
void ForgetHostHeads(std::uint64_t inode);
