// SPDX-License-Identifier: MIT
#include "platform/base/dos_stamps.h"

DosStamp PackDosStamp(std::time_t seconds) {
  std::tm t{};
  if (localtime_r(&seconds, &t) == nullptr || t.tm_year < 80) {
    return {static_cast<FDATE>((0 << 9) | (1 << 5) | 1), 0};
  }
  if (t.tm_year > 207) {
    return {static_cast<FDATE>((127 << 9) | (12 << 5) | 31),
            static_cast<FTIME>((23 << 11) | (59 << 5) | 29)};
  }
  const unsigned date = ((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday;
  const unsigned time = (t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2);
  return {static_cast<FDATE>(date), static_cast<FTIME>(time)};
}

std::time_t UnpackDosStamp(DosStamp stamp) {
  std::tm t{};
  t.tm_year = (stamp.date >> 9) + 80;
  t.tm_mon = ((stamp.date >> 5) & 0x0F) - 1;
  t.tm_mday = stamp.date & 0x1F;
  t.tm_hour = stamp.time >> 11;
  t.tm_min = (stamp.time >> 5) & 0x3F;
  t.tm_sec = (stamp.time & 0x1F) * 2;
  t.tm_isdst = -1;
  return std::mktime(&t);
}
