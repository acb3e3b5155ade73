// SPDX-License-Identifier: MIT
#include "tests/terminal/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/base/cp437.h"
#include "tests/support/process_watch.h"
#include "tests/support/start_report.h"

namespace {

// The user pointer is the PtyTerminal registered in StartOnPty. Returning 1 tells libvterm that
// the property was handled.
int OnTermProp(VTermProp prop, VTermValue* value, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<PtyTerminal*>(user)->cursorVisible = value->boolean;
  return 1;
}

const VTermScreenCallbacks kCallbacks = {nullptr, nullptr, nullptr, OnTermProp,
                                         nullptr, nullptr, nullptr, nullptr};

// Programs can query a terminal, for example for its cursor position. The emulator queues its
// replies, and writing them to the master delivers them to the program as input.
void AnswerTerminal(PtyTerminal& term) {
  char buffer[256];
  for (;;) {
    const size_t n = vterm_output_read(term.vt, buffer, sizeof buffer);
    if (n == 0) return;
    const ssize_t ignored = write(term.master, buffer, n);
    (void)ignored;
  }
}

// Reaps the program at most once without blocking; after that the pid must not be waited for or
// signalled again. A death by SIGTERM (15) is stored as 143, as a shell reports it.
void NoteEnd(PtyTerminal& term) {
  if (term.ended) return;
  int status = 0;
  if (waitpid(term.pid, &status, WNOHANG) != term.pid) return;
  term.ended = true;
  term.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

void OnPty::SetUp() {
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    GTEST_SKIP() << "needs a pseudo-terminal: openpty failed (" << std::strerror(errno)
                 << "); is /dev/pts mounted?";
  }
  close(master);
  close(slave);
  if (access("/proc/self/syscall", R_OK) != 0) {
    GTEST_SKIP() << "needs /proc/PID/syscall to see a program wait for a key: "
                 << std::strerror(errno);
  }
}

void StartOnPty(PtyTerminal& term, const std::string& program, const PtyOptions& options) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  if (openpty(&term.master, &term.slave, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error(std::string("openpty failed: ") + std::strerror(errno));
  }
  fcntl(term.master, F_SETFD, FD_CLOEXEC);
  fcntl(term.slave, F_SETFD, FD_CLOEXEC);
  tcgetattr(term.slave, &term.modesBefore);
  term.byteAtATime = options.byteAtATime;
  std::vector<std::string> args{program};
  args.insert(args.end(), options.args.begin(), options.args.end());
  int input[2] = {-1, -1};
  if (options.inputPipe && pipe2(input, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("cannot make the input pipe: ") + std::strerror(errno));
  }

  StartReport report = OpenStartReport();
  term.pid = fork();
  if (term.pid == 0) {
    setsid();
    ioctl(term.slave, TIOCSCTTY, 0);
    for (int fd = 0; fd < 3; ++fd) dup2(term.slave, fd);
    if (input[0] >= 0) dup2(input[0], 0);
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", options.locale.c_str(), 1);
    if (!options.env.empty()) {
      std::vector<std::string> inherited;
      for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "OS2_", 4) == 0) inherited.emplace_back(*e, std::strchr(*e, '=') - *e);
      }
      for (const std::string& name : inherited) unsetenv(name.c_str());
      for (const auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
    }
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) ChildCannotStart(report, "chdir");
    if (options.output == "closed pipe") {
      int ends[2];
      if (pipe(ends) != 0) ChildCannotStart(report, "pipe");
      close(ends[0]);
      dup2(ends[1], 1);
      close(ends[1]);
    } else if (!options.output.empty()) {
      const int file = open(options.output.c_str(), O_WRONLY);
      if (file < 0) ChildCannotStart(report, "open of the output file");
      dup2(file, 1);
      close(file);
    }
    if (options.pipeInput) {
      int ends[2];
      if (pipe(ends) != 0) ChildCannotStart(report, "pipe");
      // Small enough for the pipe to hold it all before the program reads.
      if (write(ends[1], options.input.data(), options.input.size()) !=
          static_cast<ssize_t>(options.input.size())) {
        ChildCannotStart(report, "write of the input");
      }
      close(ends[1]);
      dup2(ends[0], 0);
      close(ends[0]);
    }
    // As a terminal's shell starts a command in the foreground, whatever
    // the test was started with (a script's background job ignores both).
    for (const int sig : {SIGPIPE, SIGINT, SIGQUIT}) signal(sig, SIG_DFL);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    ChildCannotStart(report, "execv");
  }
  try {
    ExpectStarted(report, term.pid, program);
  } catch (...) {
    term.pid = -1;  // reaped: nothing of ours to end
    throw;
  }
  if (input[0] >= 0) close(input[0]);
  term.input = input[1];
  fcntl(term.master, F_SETFL, fcntl(term.master, F_GETFL) | O_NONBLOCK);
  term.vt = vterm_new(options.rows, options.columns);
  vterm_set_utf8(term.vt, 1);
  term.screen = vterm_obtain_screen(term.vt);
  vterm_screen_set_callbacks(term.screen, &kCallbacks, &term);
  vterm_screen_reset(term.screen, 1);
}

void ClosePty(PtyTerminal& term) {
  if (!term.ended && term.pid > 0) {
    kill(term.pid, SIGKILL);
    waitpid(term.pid, nullptr, 0);
  }
  if (term.vt != nullptr) vterm_free(term.vt);
  if (term.master >= 0) close(term.master);
  if (term.slave >= 0) close(term.slave);
  if (term.input >= 0) close(term.input);
  term = PtyTerminal{};
}

bool PumpOnce(PtyTerminal& term, int waitMs) {
  if (!term.unfed.empty()) {
    vterm_input_write(term.vt, term.unfed.data(), 1);
    term.unfed.erase(0, 1);
    AnswerTerminal(term);
    return true;
  }
  NoteEnd(term);
  const bool endedBefore = term.ended;
  pollfd p{term.master, POLLIN, 0};
  // Once the program has ended, everything it wrote is already waiting.
  const int ready = poll(&p, 1, endedBefore ? 0 : waitMs);
  if (ready > 0) {
    char buffer[4096];
    const ssize_t n = read(term.master, buffer, sizeof buffer);
    if (n > 0) {
      const std::size_t fed = term.byteAtATime ? 1 : static_cast<std::size_t>(n);
      term.unfed.assign(buffer + fed, static_cast<std::size_t>(n) - fed);
      vterm_input_write(term.vt, buffer, fed);
      AnswerTerminal(term);
      return true;
    }
  }
  return !endedBefore;
}

bool WaitForText(PtyTerminal& term, int row, int column, const std::string& text) {
  const int count = static_cast<int>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
  return PumpUntil(term, [&](const PtyTerminal& t) {
    return CellsText(t, row, column, count) == text;
  });
}

bool WaitForEnd(PtyTerminal& term) {
  // The condition never holds, so no screen content stops the pumping early, and term.ended
  // decides the answer.
  return PumpUntil(term, [](const PtyTerminal&) { return false; }) || term.ended;
}

bool WaitForKeyWait(PtyTerminal& term) {
  // Being inside ppoll is taken as the sign that the program waits for a key; a prompt on the
  // screen alone can come before that.
  return PumpUntil(term, [](const PtyTerminal& t) { return InSystemCall(t.pid, SYS_ppoll); });
}

bool WaitForStop(PtyTerminal& term) {
  return PumpUntil(term, [](const PtyTerminal& t) { return StoppedNow(t.pid); });
}

void SendKeys(PtyTerminal& term, const std::string& bytes) {
  const ssize_t ignored = write(term.master, bytes.data(), bytes.size());
  (void)ignored;
}

void ResizePty(PtyTerminal& term, int rows, int columns) {
  // The emulator changes size first, so that what the program redraws after the SIGWINCH from
  // TIOCSWINSZ lands in a grid of the new size.
  vterm_set_size(term.vt, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(term.master, TIOCSWINSZ, &size);
}

VTermScreenCell CellOf(const PtyTerminal& term, int row, int column) {
  VTermScreenCell cell{};
  vterm_screen_get_cell(term.screen, VTermPos{row, column}, &cell);
  return cell;
}

std::string CellsText(const PtyTerminal& term, int row, int column, int count) {
  std::string text;
  for (int c = column; c < column + count; ++c) {
    const std::uint32_t ch = CellOf(term, row, c).chars[0];
    // A cell never written holds 0 and reads as a space, so blank and erased cells compare alike.
    // Only the first code point of a cell is used, without combining marks.
    AppendUtf8(text, ch == 0 ? U' ' : static_cast<char32_t>(ch));
  }
  return text;
}

VTermPos CursorOf(const PtyTerminal& term) {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(term.vt), &pos);
  return pos;
}

termios ModesNow(const PtyTerminal& term) {
  termios now{};
  // The test's own slave descriptor stays open after the program exits, so the modes it left
  // behind can still be read.
  tcgetattr(term.slave, &now);
  return now;
}

bool SameModes(const termios& a, const termios& b) {
  // Comparing by field keeps any padding bytes in the structure out of the result.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}
