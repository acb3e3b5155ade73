// SPDX-License-Identifier: MIT
// The keyboard services of our OS/2 stand-in (keyboard handle 0). Keys
// come from the console's terminal; without a console each key is one byte
// of standard input, and the end of standard input is a Ctrl+C.
#pragma once

#include <cstdint>

using HKBD = std::uint16_t;

constexpr std::uint16_t IO_WAIT = 0;

// KBDINFO.fsMask bits.
constexpr std::uint16_t KEYBOARD_ECHO_ON = 0x0001;
constexpr std::uint16_t KEYBOARD_ECHO_OFF = 0x0002;
constexpr std::uint16_t KEYBOARD_BINARY_MODE = 0x0004;
constexpr std::uint16_t KEYBOARD_ASCII_MODE = 0x0008;

struct KBDKEYINFO {
  std::uint8_t chChar;     // character, or 0x00 / 0xE0 for a two-byte key
  std::uint8_t chScan;     // scan code
  std::uint8_t fbStatus;   // 0x40 once a key is in
  std::uint8_t bNlsShift;
  std::uint16_t fsState;
  std::uint32_t time;      // milliseconds
};

struct KBDINFO {
  std::uint16_t cb;
  std::uint16_t fsMask;
  std::uint16_t chTurnAround;
  std::uint16_t fsInterim;
  std::uint16_t fsState;
};

// Waits for one key (wait is always treated as IO_WAIT). An escape
// sequence is one key. In ASCII mode Ctrl+C is the break signal, not a
// key: the registered handler runs during the wait. In binary mode it is
// the key 0x03.
std::uint16_t KbdCharIn(KBDKEYINFO* info, std::uint16_t wait, HKBD kbd);
std::uint16_t KbdGetStatus(KBDINFO* info, HKBD kbd);
// Takes the binary or ASCII mode and the echo setting of fsMask.
std::uint16_t KbdSetStatus(const KBDINFO* info, HKBD kbd);
