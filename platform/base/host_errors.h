// SPDX-License-Identifier: MIT
// The one table from host errno values to OS/2 return codes.
#pragma once

#include <cstdint>

// Maps an errno value to the OS/2 return code the file services give.
// ENOENT becomes ERROR_FILE_NOT_FOUND; callers that know a middle
// component was missing use ERROR_PATH_NOT_FOUND themselves.
std::uint16_t HostErrorToReturnCode(int error);
