// SPDX-License-Identifier: MIT
#include "platform/kbd_calls.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <span>
#include <vector>

#include "platform/dos_files.h"
#include "platform/dos_signals.h"
#include "platform/drives.h"
#include "platform/key_decode.h"
#include "platform/std_streams.h"
#include "platform/terminal.h"

namespace {

std::uint16_t gMode = KEYBOARD_ECHO_ON | KEYBOARD_ASCII_MODE;

// How long the rest of an escape sequence may take to follow its ESC
// before the ESC counts as the Esc key on its own.
constexpr int kSequenceGapMs = 40;

std::uint32_t Milliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

void Fill(KBDKEYINFO* info, KeyCode key) {
  *info = KBDKEYINFO{key.ch, key.scan, 0x40, 0, 0, Milliseconds()};
}

// Without a console: one byte of standard input; its end is a break. What
// standard output holds (the prompt) is written out first.
std::uint16_t CharFromInput(KBDKEYINFO* info) {
  StreamFlush();
  std::uint8_t byte = 0;
  std::uint16_t got = 0;
  const std::uint16_t rc = DosRead(0, std::span(&byte, 1), &got);
  if (rc == NO_ERROR && got == 1) {
    Fill(info, KeyCode{byte, 0});
    return NO_ERROR;
  }
  RaiseBreak();
  return rc != NO_ERROR ? rc : ERROR_BROKEN_PIPE;
}

// Bytes read after the end of a key (an ESC that began the next one).
std::vector<std::uint8_t>& Leftover() {
  static std::vector<std::uint8_t> bytes;
  return bytes;
}

KeyCode Take(std::vector<std::uint8_t>& bytes, const DecodedKey& decoded) {
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(decoded.length));
  return decoded.key;
}

// Ctrl+C and a resize may come at any moment of a wait. They are held
// outside the poll and let through only while it waits, so that neither
// can slip in between a check and the poll and leave the wait blind to it.
struct HeldSignals {
  sigset_t held;
  sigset_t waiting;  // the mask of the caller, used while polling
};

void Hold(HeldSignals& s) {
  sigemptyset(&s.held);
  sigaddset(&s.held, SIGINT);
  sigaddset(&s.held, SIGWINCH);
  sigprocmask(SIG_BLOCK, &s.held, &s.waiting);
}

void Release(const HeldSignals& s) { sigprocmask(SIG_SETMASK, &s.waiting, nullptr); }

// Runs the Ctrl+C handler, with signals as the caller had them, if a break
// came; the handler of the installers never returns.
void TakeBreak(HeldSignals& s) {
  if (!BreakPending()) return;
  Release(s);
  DeliverPendingBreak();
  sigprocmask(SIG_BLOCK, &s.held, nullptr);
}

// Reads bytes one at a time, so that keys typed ahead stay in the terminal
// for later waits, until they make one key. False when the terminal is gone.
bool ReadKeyHeld(int fd, KeyCode& key, HeldSignals& signals) {
  const bool utf8 = TerminalUtf8();
  std::vector<std::uint8_t>& bytes = Leftover();
  const timespec gap{0, kSequenceGapMs * 1000000L};
  for (;;) {
    TakeBreak(signals);
    PresentScreen();  // after a resize the terminal is drawn again
    if (!bytes.empty()) {
      const DecodedKey decoded = DecodeKey(bytes, utf8, true);
      if (decoded.complete) {
        key = Take(bytes, decoded);
        return true;
      }
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = ppoll(&p, 1, bytes.empty() ? nullptr : &gap, &signals.waiting);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return false;
    if (ready == 0) {
      // Nothing followed in time: what has come is one key.
      key = Take(bytes, DecodeKey(bytes, utf8, false));
      return true;
    }
    std::uint8_t byte = 0;
    const ssize_t n = read(fd, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.push_back(byte);
  }
}

bool ReadKey(int fd, KeyCode& key) {
  HeldSignals signals;
  Hold(signals);
  const bool ok = ReadKeyHeld(fd, key, signals);
  Release(signals);
  return ok;
}

}  // namespace

std::uint16_t KbdCharIn(KBDKEYINFO* info, std::uint16_t, HKBD) {
  DeliverPendingBreak();
  ReleaseMediaForKeyWait();  // a person may change the diskette while a key is awaited
  if (!ConsoleEngage()) return CharFromInput(info);
  EnterKeyMode((gMode & KEYBOARD_BINARY_MODE) == 0);
  KeyCode key;
  const bool ok = ReadKey(TerminalFd(), key);
  LeaveKeyMode();
  if (!ok) {
    // The terminal hung up: nobody is left to press a key.
    RaiseBreak();
    return ERROR_BROKEN_PIPE;
  }
  Fill(info, key);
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
