// SPDX-License-Identifier: MIT
// Standard output (handle 1) and error (handle 2) as byte streams. Output is
// buffered unless it is a character device; error is written at once.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

void StreamWrite(std::uint16_t handle, std::string_view bytes);
void StreamFlush();
// Teletype bytes without a console: they join standard output as they
// are, in order with the prints and buffered as they are; the result is
// StreamFailure(1) so far. The buffer is written out before a key is read.
std::uint16_t StreamWriteTeletype(std::span<const std::uint8_t> bytes);
// NO_ERROR while every byte written to the stream (1 or 2) has gone out;
// else the return code of the write that failed (ERROR_DISK_FULL for one
// that took nothing, ERROR_BROKEN_PIPE for a closed pipe). From the first
// failure on, the stream takes no more bytes.
std::uint16_t StreamFailure(std::uint16_t handle);

// The host's part: true when the standard handle is a character device
// such as a terminal or the console.
bool StandardHandleIsDevice(std::uint16_t handle);
