// SPDX-License-Identifier: MIT
#include "platform/signals/copy_temporary.h"

#include "platform/base/win32/win32_host.h"

// Windows runs control handlers on an ordinary thread, so building the wide path may allocate.
void RemoveHostFileNow(const char* hostPath) { DeleteFileW(WideFromUtf8(hostPath).c_str()); }
