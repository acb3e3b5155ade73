// SPDX-License-Identifier: MIT
// The DOS name of a Windows directory entry and the wide host paths of the
// host medium (host_names.cpp).
#pragma once

#include <optional>
#include <string>

#include "platform/base/win32/win32_host.h"

// The name a DOS path uses for a directory entry: its own name when it is
// one DOS can hold (code page 437, at most 12 bytes), else the short name
// Windows keeps for it, else none (the entry is passed over).
std::optional<std::string> DosNameOf(const WIN32_FIND_DATAW& data);

// The wide host path of rel ("/"-separated, "." for the root) below a
// drive's root.
std::wstring WidePathBelow(int drive, const std::string& rel);
