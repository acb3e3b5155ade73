// SPDX-License-Identifier: MIT
#include "platform/console/terminal.h"
#include "platform/console/posix/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/console/cell_screen.h"
#include "platform/signals/fatal_signals.h"
#include "platform/signals/posix/fatal_signals.h"
#include "platform/console/screen_render.h"

namespace {

enum class State { Unknown, Absent, Found, Engaged };

struct Terminal {
  State state = State::Unknown;
  int fd = -1;
  bool utf8 = false;
  bool outIsConsole = false;
  bool errIsConsole = false;
  ShownScreen shown;
};

Terminal& ControllingTerminal() {
  static Terminal terminal;
  return terminal;
}

// Read by the signal path, so plain values set before the handlers exist.
termios gFoundModes{};
termios gScreenModes{};
termios gKeyModes{};
volatile std::sig_atomic_t gTakenFd = -1;
volatile std::sig_atomic_t gInKeyMode = 0;
volatile std::sig_atomic_t gRedrawAll = 0;

// A terminal may reflow or lose its cells when resized, even back to a size
// it had: every resize draws the whole screen again.
extern "C" void NoteResize(int) { gRedrawAll = 1; }

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void SetModes(int fd, const termios& modes) {
  while (tcsetattr(fd, TCSANOW, &modes) != 0 && errno == EINTR) {
  }
}

// A stop from outside (SIGTSTP) gives the terminal back first; the shell
// then finds it as it left it.
extern "C" void StopWithTerminalGiven(int) {
  const int saved = errno;
  RestoreTerminalNow();
  raise(SIGSTOP);
  errno = saved;
}

// Continued: the terminal is taken over again, if we are in the foreground
// (a background process would be stopped by the attempt), and the next
// picture draws every cell, since the terminal may show anything by now.
extern "C" void TakeTerminalAgain(int) {
  const int saved = errno;
  const int fd = gTakenFd;
  if (fd >= 0 && tcgetpgrp(fd) == getpgrp()) SetModes(fd, gInKeyMode != 0 ? gKeyModes : gScreenModes);
  gRedrawAll = 1;
  errno = saved;
}

void CatchStopAndResize() {
  struct sigaction stop {};
  stop.sa_handler = StopWithTerminalGiven;
  stop.sa_flags = SA_RESTART;
  sigfillset(&stop.sa_mask);
  struct sigaction old {};
  sigaction(SIGTSTP, nullptr, &old);
  if (old.sa_handler == SIG_DFL) sigaction(SIGTSTP, &stop, nullptr);
  // SIGCONT and a resize interrupt a key wait (a poll is never restarted),
  // which then draws the screen again.
  struct sigaction cont {};
  cont.sa_handler = TakeTerminalAgain;
  cont.sa_flags = SA_RESTART;
  sigfillset(&cont.sa_mask);
  sigaction(SIGCONT, &cont, nullptr);
  struct sigaction resize {};
  resize.sa_handler = NoteResize;
  resize.sa_flags = SA_RESTART;
  sigemptyset(&resize.sa_mask);
  sigaction(SIGWINCH, &resize, nullptr);
}

bool LocaleIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string v;
    for (const char* c = value; *c != '\0'; ++c) {
      if (*c != '-') v += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    return v.find("utf8") != std::string::npos;
  }
  return false;
}

// A terminal that is the controlling terminal of our own session is the
// one /dev/tty opens (whose own device number is only the generic one).
bool IsOurTerminal(int fd) {
  pid_t session = 0;
  return isatty(fd) == 1 && ioctl(fd, TIOCGSID, &session) == 0 && session == getsid(0);
}

void TerminalSize(int fd, int& rows, int& columns) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows = ws.ws_row;
    columns = ws.ws_col;
  } else {
    rows = kScreenRows;
    columns = kScreenColumns;
  }
}

}  // namespace

// The console is the controlling terminal only when standard input is that
// terminal: with keys piped in, a program typed at a terminal runs as it
// does in a script.
bool ConsoleAvailable() {
  Terminal& t = ControllingTerminal();
  if (t.state == State::Unknown) {
    t.state = State::Absent;
    if (!IsOurTerminal(0)) return false;
    t.fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (t.fd >= 0 && tcgetattr(t.fd, &gFoundModes) == 0) {
      t.state = State::Found;
    } else if (t.fd >= 0) {
      close(t.fd);
      t.fd = -1;
    }
  }
  return t.state == State::Found || t.state == State::Engaged;
}

bool ConsoleEngage() {
  Terminal& t = ControllingTerminal();
  if (t.state == State::Engaged) return true;
  if (!ConsoleAvailable()) return false;
  t.outIsConsole = IsOurTerminal(1);
  t.errIsConsole = IsOurTerminal(2);
  t.utf8 = LocaleIsUtf8();
  ForgetShown(t.shown);
  // Keys typed while no wait is on would be echoed where the terminal's
  // cursor stands, which the cell screen would not know about, and edited
  // as a line; they are kept as typed for the next wait instead. Ctrl+Z
  // stays the suspend key: the stop gives the terminal back first.
  gScreenModes = gFoundModes;
  gScreenModes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON);
  gScreenModes.c_cc[VMIN] = 1;
  gScreenModes.c_cc[VTIME] = 0;
  gInKeyMode = 0;
  gTakenFd = t.fd;
  SetTerminalToRestore(t.fd, gFoundModes);
  CatchStopAndResize();
  SetModes(t.fd, gScreenModes);
  t.state = State::Engaged;
  return true;
}

bool HandleIsConsole(std::uint16_t handle) {
  const Terminal& t = ControllingTerminal();
  if (t.state != State::Engaged) return false;
  return handle == 1 ? t.outIsConsole : handle == 2 ? t.errIsConsole : false;
}

namespace {

// While the program runs, a terminal smaller than the screen says so on its
// last line; the last picture, at the end, shows the screen's cells there.
void Present(bool whileRunning) {
  Terminal& t = ControllingTerminal();
  if (t.state != State::Engaged) return;
  int rows = 0;
  int columns = 0;
  TerminalSize(t.fd, rows, columns);
  CellScreen& screen = Screen();
  if (gRedrawAll != 0) {
    gRedrawAll = 0;
    ForgetShown(t.shown);
  }
  std::string out = RenderChanges(t.shown, screen, rows, columns, t.utf8, whileRunning);
  out.append(static_cast<std::size_t>(screen.bells), '\a');
  screen.bells = 0;
  WriteAll(t.fd, out);
}

}  // namespace

void PresentScreen() { Present(true); }

void EnterKeyMode(bool signals) {
  termios raw = gScreenModes;
  raw.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);
  if (!signals) raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
  gInKeyMode = 0;
  gKeyModes = raw;
  gInKeyMode = 1;
  SetModes(ControllingTerminal().fd, gKeyModes);
}

void LeaveKeyMode() {
  gInKeyMode = 0;
  SetModes(ControllingTerminal().fd, gScreenModes);
}

int TerminalFd() { return ControllingTerminal().fd; }

bool TerminalUtf8() { return ControllingTerminal().utf8; }

void ReleaseTerminal() {
  Terminal& t = ControllingTerminal();
  if (t.state == State::Engaged) {
    // The cursor ends where the program left it, visible.
    CellScreen& screen = Screen();
    screen.cursor.attr = 0;
    Present(false);
    WriteAll(t.fd, "\x1b[0m\x1b[?25h");
    gTakenFd = -1;
    ForgetTerminalToRestore();
    SetModes(t.fd, gFoundModes);
  }
  if (t.fd >= 0) close(t.fd);
  t.fd = -1;
  t.state = State::Absent;
}
