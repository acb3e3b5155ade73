#include "platform/terminal.h"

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

#include "platform/cell_screen.h"
#include "platform/screen_render.h"

namespace {

enum class State { Unknown, Absent, Found, Engaged };

struct Terminal {
  State state = State::Unknown;
  int fd = -1;
  bool utf8 = false;
  bool outIsConsole = false;
  bool errIsConsole = false;
  termios screenModes{};  // the modes while the console is taken over
  ShownScreen shown;
};

Terminal& Tty() {
  static Terminal terminal;
  return terminal;
}

// Read by the signal path, so plain values set before the handlers exist.
termios gFoundModes{};
volatile std::sig_atomic_t gRestoreFd = -1;
// CAN ends any escape sequence cut off by the signal; then default colours
// and a visible cursor.
constexpr std::string_view kRestore = "\x18\x1b[0m\x1b[?25h";

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

extern "C" void RestoreAndEnd(int sig) {
  const int fd = gRestoreFd;
  if (fd >= 0) {
    const ssize_t ignored = write(fd, kRestore.data(), kRestore.size());
    (void)ignored;
    tcsetattr(fd, TCSANOW, &gFoundModes);
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);  // delivered when the handler returns: the process ends by the signal
}

extern "C" void NoteResize(int) {}

// Signals that would end the process with the terminal as the screen has
// it; SIGINT among them while no Ctrl+C handler is registered. A signal the
// process was told to ignore (nohup) stays ignored.
void CatchEndingSignals() {
  struct sigaction sa {};
  sa.sa_handler = RestoreAndEnd;
  sigfillset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_DFL) sigaction(sig, &sa, nullptr);
  }
  // A resize only interrupts a key wait, which then draws the screen again.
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

bool ConsoleAvailable() {
  Terminal& t = Tty();
  if (t.state == State::Unknown) {
    t.state = State::Absent;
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
  Terminal& t = Tty();
  if (t.state == State::Engaged) return true;
  if (!ConsoleAvailable()) return false;
  t.outIsConsole = IsOurTerminal(1);
  t.errIsConsole = IsOurTerminal(2);
  t.utf8 = LocaleIsUtf8();
  ForgetShown(t.shown);
  // Keys typed while no wait is on would be echoed where the terminal's
  // cursor stands, which the cell screen would not know about, and edited
  // as a line; they are kept as typed for the next wait instead. Ctrl+Z
  // would stop the program with the terminal taken over.
  t.screenModes = gFoundModes;
  t.screenModes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON);
  t.screenModes.c_cc[VMIN] = 1;
  t.screenModes.c_cc[VTIME] = 0;
  t.screenModes.c_cc[VSUSP] = _POSIX_VDISABLE;
  gRestoreFd = t.fd;
  CatchEndingSignals();
  tcsetattr(t.fd, TCSANOW, &t.screenModes);
  t.state = State::Engaged;
  return true;
}

bool ConsoleEngaged() { return Tty().state == State::Engaged; }

bool HandleIsConsole(std::uint16_t handle) {
  const Terminal& t = Tty();
  if (t.state != State::Engaged) return false;
  return handle == 1 ? t.outIsConsole : handle == 2 ? t.errIsConsole : false;
}

void PresentScreen() {
  Terminal& t = Tty();
  if (t.state != State::Engaged) return;
  int rows = 0;
  int columns = 0;
  TerminalSize(t.fd, rows, columns);
  CellScreen& screen = Screen();
  std::string out = RenderChanges(t.shown, screen, rows, columns, t.utf8);
  out.append(static_cast<std::size_t>(screen.bells), '\a');
  screen.bells = 0;
  WriteAll(t.fd, out);
}

void EnterKeyMode(bool signals) {
  const Terminal& t = Tty();
  termios raw = t.screenModes;
  raw.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);
  if (!signals) raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
  tcsetattr(t.fd, TCSANOW, &raw);
}

void LeaveKeyMode() {
  const Terminal& t = Tty();
  tcsetattr(t.fd, TCSANOW, &t.screenModes);
}

int TerminalFd() { return Tty().fd; }

bool TerminalUtf8() { return Tty().utf8; }

void ReleaseTerminal() {
  Terminal& t = Tty();
  if (t.state == State::Engaged) {
    // The cursor ends where the program left it, visible.
    CellScreen& screen = Screen();
    screen.cursor.attr = 0;
    PresentScreen();
    WriteAll(t.fd, "\x1b[0m\x1b[?25h");
    tcsetattr(t.fd, TCSANOW, &gFoundModes);
    gRestoreFd = -1;
  }
  if (t.fd >= 0) close(t.fd);
  t.fd = -1;
  t.state = State::Absent;
}
