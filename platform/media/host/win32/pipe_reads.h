// SPDX-License-Identifier: MIT
// Reads of a pipe that a Ctrl+C ends at once (pipe_reads.cpp).
#pragma once

#include "platform/base/win32/win32_host.h"

// ReadFile of a stream: on a pipe the read is made by a reader thread while
// the program's thread waits for it and for a break together, running the
// break's handler as it comes; the bytes of a read a handler came back from
// are given to the next read. Other streams are read by ReadFile itself.
BOOL ReadStream(HANDLE stream, void* into, DWORD want, DWORD* got);
