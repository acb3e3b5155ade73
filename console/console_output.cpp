// SPDX-License-Identifier: MIT
#include "console/console_output.h"

#include <cstdint>
#include <span>

#include "platform/console/kbd_calls.h"
#include "platform/console/vio_calls.h"

namespace {

// One key, in ASCII mode so that Ctrl+C stays the break signal.
void WaitForKey() {
  KBDINFO status{};
  status.cb = sizeof status;
  KbdGetStatus(&status, 0);
  const bool binary = (status.fsMask & KEYBOARD_BINARY_MODE) != 0;
  if (binary) {
    // Changes a copy, so that status still holds the mode to restore after the key.
    KBDINFO ascii = status;
    ascii.fsMask = static_cast<std::uint16_t>((status.fsMask & ~KEYBOARD_BINARY_MODE) |
                                              KEYBOARD_ASCII_MODE);
    KbdSetStatus(&ascii, 0);
  }
  KBDKEYINFO key{};
  KbdCharIn(&key, IO_WAIT, 0);
  // Puts binary mode back only if it was switched off above; otherwise nothing was changed.
  if (binary) KbdSetStatus(&status, 0);
}

}  // namespace

int ConsoleWrite(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    // Written byte by byte, so a failure returns at once and leaves the earlier characters on the
    // screen.
    if (VioWrtTTY(std::span(&byte, 1), 0) != 0) return -1;
  }
  return 0;
}

int PressAnyKey(std::string_view message) {
  // An empty message drops its line break too, leaving just the key prompt.
  if (!message.empty()) {
    ConsoleWrite(message);
    ConsoleWrite("\r\n");
  }
  // The results of these writes are ignored, so the key is awaited even if the prompt could not be
  // shown.
  ConsoleWrite("Press any key to continue....");
  WaitForKey();
  ConsoleWrite("\r\n");
  return 0;
}
