// SPDX-License-Identifier: MIT
// The PC key a key event of the Windows console stands for
// (terminal_keys.cpp).
#pragma once

#include "platform/base/win32/win32_host.h"

struct KeyCode;

// The character byte and scan code a PC keyboard gives for the event: the
// code page 437 byte of its character, or 0x00 and the scan code (0xE0 for
// the grey keys). False for a key release, a modifier or lock key alone,
// and a character outside the code page.
bool KeyFromEvent(const KEY_EVENT_RECORD& e, KeyCode* key);
