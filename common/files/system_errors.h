// SPDX-License-Identifier: MIT
// The number of the last failed system operation, its texts, and the
// failure message that ends in them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// 0 at start; set by every failing operation, never cleared by a success.
extern std::int16_t LastSystemError;

// The numbers that operations store by name rather than by mapping a code.
constexpr std::int16_t kErrorNoSuchFile = 2;       // "No such file or directory"
constexpr std::int16_t kErrorBadFileNumber = 9;    // "Bad file number"
constexpr std::int16_t kErrorFileExists = 17;      // "File exists"
constexpr std::int16_t kErrorNoSpace = 28;         // "No space left on device"
constexpr std::int16_t kErrorBrokenPipe = 32;      // (no text)
constexpr std::int16_t kErrorResultTooLarge = 34;  // "Result too large"

// The text shown after a failure for an error number ("" for some numbers;
// numbers outside 0..36 show the text of 37).
std::string_view SystemErrorText(int number);
// The error number an OS/2 return code stands for.
std::int16_t ErrorNumberOf(std::uint16_t returnCode);
// LastSystemError := ErrorNumberOf(returnCode).
void StoreSystemError(std::uint16_t returnCode);

// Writes text and ": " (when text is not empty), the text of LastSystemError
// and a line end to the error output, at once.
void PrintSystemError(std::string_view text);
