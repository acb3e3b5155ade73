// Linked into the programs only: the drive table is set up before main, so a
// working directory on no mapped drive is refused before anything happens.
#include "platform/drives.h"

namespace {

const DriveTable& kDrivesAtStart = Drives();

}  // namespace
