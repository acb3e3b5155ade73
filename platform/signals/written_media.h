// SPDX-License-Identifier: MIT
// The descriptors of images and devices written since their last flush,
// kept where a signal handler can read them without touching anything the
// interrupted program may be changing: an end by a signal flushes them.
#pragma once

// Lists fd before a write to it; false when the list is full, and then the
// writer flushes fd itself once the write is done.
bool NoteMediumWritten(int fd);
// Takes fd off the list after its flush (before it is closed).
void NoteMediumFlushed(int fd);
// Flushes every listed descriptor. Async-signal-safe.
void FlushWrittenMediaNow();
// The host's flush of one descriptor (fsync on POSIX). Async-signal-safe.
void FlushDescriptorNow(int fd);
