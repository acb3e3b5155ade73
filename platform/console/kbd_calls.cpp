// SPDX-License-Identifier: MIT
#include "platform/console/kbd_calls.h"

#include <chrono>
#include <span>

#include "platform/os2/dos_files.h"
#include "platform/signals/dos_signals.h"
#include "platform/drives/drives.h"
#include "platform/console/key_decode.h"
#include "platform/process/std_streams.h"
#include "platform/console/terminal.h"
#include "platform/console/terminal_keys.h"

namespace {

std::uint16_t gMode = KEYBOARD_ECHO_ON | KEYBOARD_ASCII_MODE;
// The last key from standard input was a CR: a LF right after it is the
// same key (a line of a keys file written on Windows).
bool gAfterReturn = false;

std::uint32_t Milliseconds() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// The status bit (bit 6) of a key that is a final character, as every key
// read here is: none is an interim character of one being composed.
constexpr std::uint8_t kFinalCharIn = 0x40;

// Stores key in info as KbdCharIn returns it, stamped with the time it came.
void StoreKeyInfo(KBDKEYINFO* info, KeyCode key) {
  *info = KBDKEYINFO{key.ch, key.scan, kFinalCharIn, 0, 0, Milliseconds()};
}

// Without a console: one byte of standard input, a CR LF being one key;
// its end is a break. What standard output holds (the prompt) is written
// out first. The LF of a CR LF is passed over when the next key is read, so
// the CR's key never waits for the byte after it.
std::uint16_t CharFromInput(KBDKEYINFO* info) {
  StreamFlush();
  std::uint8_t byte = 0;
  std::uint16_t got = 0;
  std::uint16_t rc = DosRead(0, std::span(&byte, 1), &got);
  if (rc == NO_ERROR && got == 1 && gAfterReturn && byte == '\n') {
    rc = DosRead(0, std::span(&byte, 1), &got);
  }
  gAfterReturn = false;
  if (rc == NO_ERROR && got == 1) {
    gAfterReturn = byte == '\r';
    StoreKeyInfo(info, KeyCode{byte, 0});
    return NO_ERROR;
  }
  RaiseBreak();
  return rc != NO_ERROR ? rc : ERROR_BROKEN_PIPE;
}

}  // namespace

std::uint16_t KbdCharIn(KBDKEYINFO* info, std::uint16_t, HKBD) {
  DeliverPendingBreak();
  ReleaseMediaForKeyWait();  // a person may change the diskette while a key is awaited
  if (!ConsoleEngage()) return CharFromInput(info);
  EnterKeyMode((gMode & KEYBOARD_BINARY_MODE) == 0);
  KeyCode key;
  const bool ok = ReadConsoleKey(key);
  LeaveKeyMode();
  if (!ok) {
    // The terminal hung up: nobody is left to press a key.
    RaiseBreak();
    return ERROR_BROKEN_PIPE;
  }
  StoreKeyInfo(info, key);
  return NO_ERROR;
}

std::uint16_t KbdGetStatus(KBDINFO* info, HKBD) {
  *info = KBDINFO{sizeof(KBDINFO), gMode, 0x0D, 0, 0};
  return NO_ERROR;
}

std::uint16_t KbdSetStatus(const KBDINFO* info, HKBD) {
  const std::uint16_t mask = info->fsMask;
  const std::uint16_t modes = mask & (KEYBOARD_BINARY_MODE | KEYBOARD_ASCII_MODE);
  const std::uint16_t echo = mask & (KEYBOARD_ECHO_ON | KEYBOARD_ECHO_OFF);
  if (modes == (KEYBOARD_BINARY_MODE | KEYBOARD_ASCII_MODE) ||
      echo == (KEYBOARD_ECHO_ON | KEYBOARD_ECHO_OFF)) {
    return ERROR_INVALID_PARAMETER;
  }
  if (modes != 0) gMode = static_cast<std::uint16_t>((gMode & ~0x000C) | modes);
  if (echo != 0) gMode = static_cast<std::uint16_t>((gMode & ~0x0003) | echo);
  return NO_ERROR;
}
