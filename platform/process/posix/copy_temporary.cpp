// SPDX-License-Identifier: MIT
#include "platform/process/copy_temporary.h"

#include <unistd.h>

// Deletes the file at once and ignores any failure, such as a file already gone.
void RemoveHostFileNow(const char* hostPath) { unlink(hostPath); }
