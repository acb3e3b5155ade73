// SPDX-License-Identifier: MIT
// Keys from the terminal: bytes read one at a time until they make one key.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <vector>

#include "platform/signals/dos_signals.h"
#include "platform/console/key_decode.h"
#include "platform/console/posix/terminal.h"
#include "platform/console/terminal.h"
#include "platform/console/terminal_keys.h"

namespace {

// How long the rest of an escape sequence may take to follow its ESC
// before the ESC counts as the Esc key on its own.
constexpr int kSequenceGapMs = 40;

// Bytes read after the end of a key (an ESC that began the next one).
std::vector<std::uint8_t>& Leftover() {
  static std::vector<std::uint8_t> bytes;
  return bytes;
}

// Takes the decoded key's bytes off the front of bytes and returns its key.
KeyCode ConsumeKey(std::vector<std::uint8_t>& bytes, const DecodedKey& decoded) {
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(decoded.length));
  return decoded.key;
}

// Ctrl+C, a resize and a continue after a stop may come at any moment of a
// wait. They are held outside the poll and let through only while it waits,
// so that none can slip in between a check and the poll and leave the wait
// blind to it (a continue that came while the screen was being drawn would
// leave the terminal blank until the next key). A held SIGCONT still
// continues the process; only its handler waits for the poll.
struct HeldSignals {
  sigset_t held;
  sigset_t waiting;  // the mask of the caller, used while polling
};

void Hold(HeldSignals& s) {
  sigemptyset(&s.held);
  sigaddset(&s.held, SIGINT);
  sigaddset(&s.held, SIGWINCH);
  sigaddset(&s.held, SIGCONT);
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
        key = ConsumeKey(bytes, decoded);
        return true;
      }
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = ppoll(&p, 1, bytes.empty() ? nullptr : &gap, &signals.waiting);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return false;
    if (ready == 0) {
      // Nothing followed in time: what has come is one key.
      key = ConsumeKey(bytes, DecodeKey(bytes, utf8, false));
      return true;
    }
    std::uint8_t byte = 0;
    const ssize_t n = read(fd, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.push_back(byte);
  }
}

}  // namespace

bool ReadConsoleKey(KeyCode& key) {
  const int fd = TerminalFd();
  HeldSignals signals;
  Hold(signals);
  const bool ok = ReadKeyHeld(fd, key, signals);
  Release(signals);
  return ok;
}

