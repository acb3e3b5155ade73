// SPDX-License-Identifier: MIT
// What --help says of the diskette images read: the same on both hosts,
// by whether the build linked libdsk (DEVARO_HAVE_LIBDSK).
#include "platform/base/host_help.h"

std::string_view ImagesHelp() {
#if DEVARO_HAVE_LIBDSK
  return "Images: raw (.IMG, .IMA, .VFD, cut short too), ImageDisk (.IMD), CopyQM, TeleDisk\n"
         "and the other formats libdsk reads; stamps are written back in their format.\n";
#else
  return "Images: raw (.IMG, .IMA, .VFD, cut short too); this build reads no other format.\n";
#endif
}
