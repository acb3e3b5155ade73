// SPDX-License-Identifier: MIT
// The DOS name of a Windows directory entry (host_names.cpp), for the host
// medium and the drive table's working directory.
#pragma once

#include <optional>
#include <string>

#include "platform/base/win32/win32_host.h"

// The name a DOS path uses for a directory entry: its own name when it is
// one DOS can hold (code page 437, at most 12 bytes), else the short name
// Windows keeps for it, else none (the entry is passed over).
std::optional<std::string> DosNameOf(const WIN32_FIND_DATAW& data);
