// SPDX-License-Identifier: MIT
// DOS date and time stamps in local time, two-second resolution.
#pragma once

#include <ctime>

#include "platform/base/os2_types.h"

struct DosStamp {
  FDATE date;
  FTIME time;
};

// Calendar seconds to a packed stamp; before 1980 gives 1980-01-01 00:00,
// after 2107 the last representable stamp.
DosStamp PackDosStamp(std::time_t seconds);
// A packed stamp to calendar seconds (local time).
std::time_t UnpackDosStamp(DosStamp stamp);
