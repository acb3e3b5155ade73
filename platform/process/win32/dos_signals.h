// SPDX-License-Identifier: MIT
// What the Windows console and the process's breaks share.
#pragma once

#include "platform/base/win32/win32_host.h"

// Set by the console's Ctrl+C event while a handler takes breaks, so that a
// key wait wakes for it.
HANDLE BreakEvent();
