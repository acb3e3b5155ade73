// SPDX-License-Identifier: MIT
// What the Windows host medium's files share: stamps, attributes and the
// status of a directory entry (host_files.cpp).
#pragma once

#include <cstdint>

#include "platform/base/win32/win32_host.h"

// Stamps: a file time (UTC) as the local DOS date and time, and back.
void DosStampOf(const FILETIME& time, FDATE* date, FTIME* dosTime);
bool FileTimeOf(FDATE date, FTIME dosTime, FILETIME* time);
// The OS/2 attribute bits of Windows attributes (the same bits).
std::uint16_t DosAttributes(DWORD attributes);
// The stamps, sizes and attributes of a directory entry.
void FillFindStatus(const WIN32_FIND_DATAW& data, FILESTATUS* status);
