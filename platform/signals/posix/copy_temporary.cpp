// SPDX-License-Identifier: MIT
#include "platform/signals/copy_temporary.h"

#include <unistd.h>

// unlink is async-signal-safe, as RemoveCopyTemporary needs; a failure goes unreported.
void RemoveHostFileNow(const char* hostPath) { unlink(hostPath); }
